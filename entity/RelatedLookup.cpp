/*
 * Keeps a lookup's candidates in step with the record its parent lookup points at. Validating a
 * field and reading a description both go through locateParent, which binds the parents from the
 * top of the chain down and copies the parent record's values into this lookup's query parameters
 * before the base class does its own work. In the other direction, a hook placed in the parent's
 * FOnValidate runs this lookup's validation again after the parent's. The boolean members stop
 * re-entry, as when lookups depend on each other in a circle.
 */
#include "entity/RelatedLookup.h"

#include "entity/DataEntity.h"
#include "entity/RelatedDataEntity.h"
#include "platform/data/DataError.h"

using namespace tolvana;
using data::Field;

namespace {

// What a dependent lookup puts in its parent's FOnValidate; recognisable by its type.
struct ParentHook
{
    // Weak, so a hook that stays in a parent's chain after the lookup has released its handle does
    // nothing.
    std::weak_ptr<TEntityLookup *> self;
    void operator()(Field &field) const
    {
        if (const std::shared_ptr<TEntityLookup *> lookup = self.lock())
            static_cast<TRelatedLookup *>(*lookup)->AfterParentValidate(field);
    }
};

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    return isNull(a) || isNull(b) ? isNull(a) && isNull(b) : a == b;
}

struct Flag
{
    // Test the flag before building this: the destructor sets it to false, not to its earlier
    // value, so a nested guard would lift the outer one too soon. It is cleared on an exception
    // too.
    explicit Flag(bool &flag) : flag(flag) { flag = true; }
    ~Flag() { flag = false; }
    bool &flag;
};

} // namespace

TRelatedLookup::TRelatedLookup(TDataEntity *Entity) : TEntityLookup(Entity) {}

TRelatedLookup::~TRelatedLookup()
{
    unchain();
}

TRelatedLookup *TRelatedLookup::GetParent() const
{
    TDataEntity *owner = FEntities[lmMain];
    if (FDependsOn < 0 || !owner)
        return nullptr;
    TEntityLookup *parent = owner->getLData(FDependsOn);
    return parent == this ? nullptr : dynamic_cast<TRelatedLookup *>(parent);
}

TDataEntity *TRelatedLookup::getParentEntity()
{
    TRelatedLookup *parent = GetParent();
    return parent ? parent->getEntity(lmChild) : nullptr;
}

void TRelatedLookup::describe(int Index)
{
    TDataEntity *owner = FEntities[lmMain];
    if (!owner || !safeIs(owner, &TRelatedDataEntity::staticMetaObject)) {
        TEntityLookup::describe(Index);
        FDependsOn = -1;
        return;
    }
    Field *code = nullptr;
    Field *description = nullptr;
    QString clase, key, name;
    int dependsOn = -1;
    static_cast<TRelatedDataEntity *>(owner)->LookupData(Index, code, description, clase, key, name,
                                                         dependsOn);
    assign(code, description, clase, key, name);
    // The hook still sits in the former parent, which would otherwise go on triggering this
    // lookup.
    if (dependsOn != FDependsOn)
        unchain();
    FDependsOn = dependsOn == Index ? -1 : dependsOn;
}

// ---------------------------------------------------------------- the parent

void TRelatedLookup::chainToParent()
{
    TRelatedLookup *parent = GetParent();
    if (!parent) {
        unchain();
        return;
    }
    // Hooking twice would save this lookup's own hook as the old handler, and AfterParentValidate
    // would then call itself without end.
    if (FChainedTo.lock() == parent->FSelf)
        return;
    unchain();
    FOldParentValidate = parent->FOnValidate;
    parent->FOnValidate = ParentHook{FSelf};
    FChainedTo = parent->FSelf;
}

void TRelatedLookup::unchain()
{
    const std::shared_ptr<TEntityLookup *> chained = FChainedTo.lock();
    FChainedTo.reset();
    if (chained) {
        auto *parent = static_cast<TRelatedLookup *>(*chained);
        const ParentHook *hook = parent->FOnValidate.target<ParentHook>();
        // The saved handler goes back only while this lookup's hook is the outermost one. If
        // another lookup chained itself later, overwriting the handler would drop that one's hook.
        if (hook && hook->self.lock() == FSelf)
            parent->FOnValidate = FOldParentValidate;
    }
    FOldParentValidate = nullptr;
}

TDataEntity *TRelatedLookup::getEntity(TLookupMember Member)
{
    if (Member != lmChild || FEntities[lmChild] || FLookupEntityClass.isEmpty() || !GetParent())
        return TEntityLookup::getEntity(Member);
    // Parents that depend on each other give nothing rather than asking round for ever.
    if (FTaking)
        return nullptr;
    // With A and B depending on each other, A sets its flag and asks B, B asks A, A answers
    // nullptr, and so both give nullptr.
    Flag asking(FTaking);
    TDataEntity *parentEntity = getParentEntity();
    if (!parentEntity)
        return nullptr;
    chainToParent();
    FEntities[lmChild] = takeFromBroker(parentEntity);
    FFromBroker = FEntities[lmChild] != nullptr;
    return FEntities[lmChild];
}

void TRelatedLookup::PrepararValidacion()
{
    TEntityLookup::PrepararValidacion();
    if (isHooked(FFields[0]) || isHooked(FFields[1]))
        chainToParent();
    else
        unchain();
}

void TRelatedLookup::bindToParent(const QVariant &ParentCode)
{
    TRelatedLookup *parent = GetParent();
    TDataEntity *source = getEntity(lmChild);
    TDataEntity *parentEntity = getParentEntity();
    // An instance that follows a parent of its own (a window's) keeps following it.
    if (!parent || !source || !parentEntity || source->Query->masterSource())
        return;
    QStringList names;
    for (const QString &name : source->Query->parameterNames())
        if (parentEntity->Query->findField(name))
            names << name;
    if (names.isEmpty())
        return;
    // Null means no parent record. It stays when the code is empty, the key field is missing or
    // the search fails, so a former parent's values do not linger.
    QVariantList values;
    for (qsizetype i = 0; i < names.size(); ++i)
        values << QVariant();
    if (!isNull(ParentCode)) {
        if (!parentEntity->Active())
            parentEntity->Open();
        if (Field *key = parentEntity->Query->findField(parent->FLookupEntityFields[0])) {
            if (FparLoc.Count() == 0)
                FparLoc.Add(key, ParentCode);
            FparLoc.setField(0, key);
            FparLoc.setValue(0, ParentCode);
            TFieldMatchList matches = FparLoc;
            TFieldMatchList results;
            // Results are added in the order of names, so result i belongs to names[i] and
            // values[i].
            for (const QString &name : std::as_const(names))
                results.Add(name, QVariant());
            if (parentEntity->Lookup(matches, results))
                for (int i = 0; i < results.Count(); ++i)
                    values[i] = results.getValue(i);
        }
    }
    // Reloading is kept for a real change: validating again under the same parent record leaves an
    // open query as it is.
    bool changed = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (sameValue(source->Query->parameter(names[i]), values[i]))
            continue;
        source->Query->setParameter(names[i], values[i]);
        changed = true;
    }
    if (changed && source->Query->isActive())
        source->Query->reload();
}

void TRelatedLookup::locateParent(Field *, bool Validating)
{
    TRelatedLookup *parent = GetParent();
    if (!parent || FLocating)
        return;
    Flag locating(FLocating);
    Field *parentCode = parent->getField(lmMain, 0);
    if (!parentCode || parentCode->isNull()) {
        // Only validation may empty the code; a caller that merely reads passes false and leaves
        // the field as it is.
        if (Validating && FFields[0] && !FFields[0]->isNull())
            FFields[0]->clear();
        bindToParent(QVariant());
        return;
    }
    // A parent that depends on another has its own candidates bound first.
    parent->locateParent(nullptr, false);
    bindToParent(parentCode->value());
}

// ---------------------------------------------------------------- validation

void TRelatedLookup::FieldValidate(Field &Sender)
{
    if (FInValidate)
        return;
    Flag running(FInValidate);
    // The parent is bound first, so that the base validation searches among the candidates of the
    // parent's current record.
    locateParent(&Sender, true);
    TEntityLookup::FieldValidate(Sender);
    if (FOnValidate) {
        // A copy is run because a dependent lookup may chain or unchain itself meanwhile, which
        // assigns to FOnValidate while it is being called.
        const Field::ValidateHandler after = FOnValidate;
        after(Sender);
    }
}

void TRelatedLookup::AfterParentValidate(Field &Field)
{
    // The earlier handler runs before the re-entry test, so other lookups in the chain are told
    // even when this one has nothing to do.
    if (FOldParentValidate) {
        const data::Field::ValidateHandler old = FOldParentValidate;
        old(Field);
    }
    if (FInParentValidate || !FFields[0])
        return;
    Flag again(FInParentValidate);
    try {
        // If the parent goes from service 1 to 2, the candidates are bound to 2 first; a schedule
        // of service 1 that the base validation then refuses with Abort is cleared. Other
        // exceptions reach the parent's validation.
        FieldValidate(*FFields[0]);
    } catch (const data::Abort &) {
        // The code belongs to another parent: it goes, and the parent's new value stands.
        FFields[0]->clear();
    }
}

QVariant TRelatedLookup::lookupDescription()
{
    locateParent(nullptr, false);
    return TEntityLookup::lookupDescription();
}
