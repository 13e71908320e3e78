/*
 * Ties a code field and a description field of one entity to the key and description fields of a
 * lookup entity, so that a change in either writes the other. assign stores the pairing,
 * PrepararValidacion hooks both fields, and a validated change then reaches FieldValidate, which
 * searches the lookup entity and writes the partner. The lookup entity is borrowed from the broker
 * on first need and given back when the class changes, another instance is set or the lookup is
 * destroyed. In the field, name and handler arrays, index 0 is the code side and index 1 the
 * description side.
 */
#include "entity/EntityLookup.h"

#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "platform/data/DataError.h"
#include "platform/data/FormatValues.h"
#include "platform/sys/LogHook.h"

#include <cmath>

using namespace tolvana;
using data::Field;

namespace {

// The validation handler a lookup puts on its fields; recognisable by its type, so a field that
// already validates through this lookup is not hooked twice.
struct ValidateHook
{
    std::weak_ptr<TEntityLookup *> self;
    void operator()(Field &field) const
    {
        // The shared pointer owns a cell with the lookup's address, not the lookup itself, so
        // locking it here does not prolong the lookup's life.
        if (const std::shared_ptr<TEntityLookup *> lookup = self.lock())
            (*lookup)->FieldValidate(field);
    }
};

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Null, or a text of no characters: nothing to look for.
bool isEmpty(const QVariant &v)
{
    return isNull(v) || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
}

struct Flag
{
    // In the body flag is the parameter, which hides the member; both refer to the same bool.
    // saved is read before the body overwrites it, so a nested use puts back true and leaves the
    // outer one in force.
    explicit Flag(bool &flag) : flag(flag), saved(flag) { flag = true; }
    ~Flag() { flag = saved; }
    bool &flag;
    bool saved;
};

// Whether a cell holds the wanted value: exactly, or (partial) a text beginning with it in either
// case.
bool sameValue(const Field *field, const QVariant &cell, QVariant wanted, bool partial)
{
    // A wanted null matches a null cell only, so the text and number comparisons below have a
    // value on both sides.
    if (isNull(wanted))
        return isNull(cell);
    if (isNull(cell))
        return false;
    if (field->isText()) {
        const QString text = cell.toString();
        const QString key = wanted.toString();
        // With the key "mad", the cell "Madrid" passes the partial test but not the exact one,
        // which also tells upper from lower case.
        return partial ? text.startsWith(key, Qt::CaseInsensitive) : text == key;
    }
    if (wanted.metaType().id() == QMetaType::QString)
        wanted = field->textToValue(wanted.toString());
    // Compared as doubles, so that an integer 5 and a double 5.0 count as the same value although
    // their variants differ in type.
    if (field->isNumeric())
        return cell.toDouble() == wanted.toDouble();
    // compare answers Unordered for types it cannot order; plain equality then still gets its
    // chance.
    return QVariant::compare(cell, wanted) == QPartialOrdering::Equivalent || cell == wanted;
}

} // namespace

TEntityLookup::TEntityLookup(TDataEntity *Entity) : FSelf(std::make_shared<TEntityLookup *>(this))
{
    // The child slot stays null until getEntity borrows an instance or setEntity supplies one.
    FEntities[lmMain] = Entity;
}

// The order matters: unhook recognises its own handlers by comparing them with FSelf, so FSelf has
// to go last. From then on a handler left on a field can no longer lock its reference.
TEntityLookup::~TEntityLookup()
{
    unhook();
    releaseLookupEntity();
    FSelf.reset();
}

// ---------------------------------------------------------------- members

TDataEntity *TEntityLookup::getEntity(TLookupMember Member)
{
    if (Member == lmMain)
        return FEntities[lmMain];
    // The slot is a QPointer, so it also reads null after the lookup entity was destroyed
    // elsewhere, and the next call then borrows a new one. Without a class name nothing is asked
    // of the broker.
    if (!FEntities[lmChild] && !FLookupEntityClass.isEmpty()) {
        FEntities[lmChild] = takeFromBroker(nullptr);
        FFromBroker = FEntities[lmChild] != nullptr;
    }
    return FEntities[lmChild];
}

void TEntityLookup::setEntity(TLookupMember Member, TDataEntity *Entity)
{
    // Setting the same instance again must change nothing: going on would give a borrowed instance
    // back to the broker and then keep using it.
    if (Member != lmChild || FEntities[lmChild] == Entity)
        return;
    releaseLookupEntity();
    // Someone else's instance (a window's): it is not ours to give back.
    FEntities[lmChild] = Entity;
    FFromBroker = false;
}

QString TEntityLookup::getClase(TLookupMember Member) const
{
    if (Member == lmChild)
        return FLookupEntityClass;
    return FEntities[lmMain] ? FEntities[lmMain]->clase() : QString();
}

Field *TEntityLookup::getField(TLookupMember Member, int Index)
{
    if (Index < 0 || Index > 1)
        return nullptr;
    if (Member == lmMain)
        return FFields[Index];
    // Asking for a child field goes through getEntity and may therefore borrow an instance;
    // getFieldName answers from the stored names and borrows none.
    TDataEntity *entity = getEntity(lmChild);
    return entity ? entity->Query->findField(FLookupEntityFields[Index]) : nullptr;
}

QString TEntityLookup::getFieldName(TLookupMember Member, int Index) const
{
    if (Index < 0 || Index > 1)
        return QString();
    if (Member == lmChild)
        return FLookupEntityFields[Index];
    return FFields[Index] ? FFields[Index]->fieldName() : QString();
}

data::Dataset *TEntityLookup::shownDataset(TDataEntity *Entity)
{
    data::Dataset *shown = Entity->Source->dataset();
    return shown ? shown : Entity->Query;
}

// Tries one candidate after another, naming the last refused one as the point to go on from, until
// one suits or the broker has no more. Refused instances stay borrowed during the loop and go back
// together at the end.
TDataEntity *TEntityLookup::takeFromBroker(TDataEntity *Parent)
{
    TEntityBroker *broker = EntityBroker();
    QList<TDataEntity *> refused;
    TDataEntity *taken = nullptr;
    TDataEntity *after = nullptr;
    for (;;) {
        TDataEntity *entity = broker->getEntity(FLookupEntityClass, etLookup, Parent, after);
        if (!entity)
            break;
        // The broker has come round to an instance already refused. This second loan is returned
        // at once and the first with the others below, so that each loan has its own release.
        if (refused.contains(entity)) {
            broker->releaseEntity(entity);
            break;
        }
        // An instance made for a parent holds that parent's rows only; one shared with others
        // must not be bound to this lookup's parent.
        const TEntityUseData *record = broker->findRecord(entity);
        // With a parent, the record must show a single use and list that parent; a count of 2
        // means that somebody else holds the instance too. Without one, an instance suits when it
        // has no record or its record lists no parents.
        const bool suitable =
            Parent ? record && record->FUses == 1 && record->FParents.contains(Parent)
                   : !record || record->FParents.isEmpty();
        if (suitable) {
            taken = entity;
            break;
        }
        refused.append(entity);
        after = entity;
    }
    for (TDataEntity *entity : std::as_const(refused))
        broker->releaseEntity(entity);
    return taken;
}

void TEntityLookup::releaseLookupEntity()
{
    // Slot and loan mark are emptied before the broker is called, so a call back into this lookup
    // during the release finds nothing to give back a second time.
    TDataEntity *entity = FEntities[lmChild];
    FEntities[lmChild] = nullptr;
    const bool lent = FFromBroker;
    FFromBroker = false;
    if (!entity || !lent)
        return;
    if (TEntityBroker *broker = CurrentEntityBroker())
        broker->releaseEntity(entity);
}

// ---------------------------------------------------------------- wiring

void TEntityLookup::describe(int Index)
{
    // The locals start empty, so when the owner is gone the lookup ends up with null fields and
    // empty names instead of keeping the previous ones.
    Field *code = nullptr;
    Field *description = nullptr;
    QString clase, key, name;
    if (FEntities[lmMain])
        FEntities[lmMain]->LookupData(Index, code, description, clase, key, name);
    assign(code, description, clase, key, name);
}

void TEntityLookup::assign(Field *CodeField, Field *DescriptionField, const QString &LookupClase,
                           const QString &LookupKeyName, const QString &LookupDescriptionName)
{
    // Compared before the name is overwritten below. Another pairing on the same class keeps the
    // instance already borrowed.
    if (LookupClase != FLookupEntityClass)
        releaseLookupEntity();
    // Hooks are not moved here: FHooked goes on naming the fields hooked earlier until unhook
    // runs.
    FFields[0] = CodeField;
    FFields[1] = DescriptionField;
    FLookupEntityClass = LookupClase;
    FLookupEntityFields[0] = LookupKeyName;
    FLookupEntityFields[1] = LookupDescriptionName;
}

bool TEntityLookup::isHooked(const Field *Field) const
{
    // target gives the handler only when its stored type is exactly ValidateHook; the comparison
    // with FSelf then tells this lookup's hook from that of another lookup.
    const ValidateHook *hook = Field ? Field->onValidate.target<ValidateHook>() : nullptr;
    return hook && hook->self.lock() == FSelf;
}

void TEntityLookup::unhook()
{
    // Walks FHooked and not FFields, because assign may have put other fields there since the
    // hooks were placed.
    for (int i = 0; i < 2; ++i) {
        Field *field = FHooked[i];
        FHooked[i] = nullptr;
        // A handler put on top of ours since then stays where it is.
        if (field && isHooked(field))
            field->onValidate = FOldValidate[i];
        FOldValidate[i] = nullptr;
    }
}

void TEntityLookup::PrepararValidacion()
{
    // Makes the call repeatable: the earlier handlers are back on the fields before they are saved
    // again below, so our own hook is not taken for the old handler.
    unhook();
    if (!EntityBroker()->EntityExists(FLookupEntityClass)) {
        for (Field *field : FFields)
            if (field)
                field->setVisible(false);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        Field *field = FFields[i];
        // When both slots name the same field, the second round finds it hooked and skips it;
        // otherwise the hook would be stored as its own predecessor.
        if (!field || isHooked(field))
            continue;
        FOldValidate[i] = field->onValidate;
        field->onValidate = ValidateHook{FSelf};
        FHooked[i] = field;
    }
}

// ---------------------------------------------------------------- validation

void TEntityLookup::mirrorCode()
{
    Field *code = FFields[0];
    Field *description = FFields[1];
    // A closed lookup query has nothing to show the code in: it reads it when it opens.
    if (!code || !description || !description->dataset() || !description->dataset()->isActive())
        return;
    try {
        // Only the first of several key fields is used: "ID;YEAR" gives "ID".
        const QString key = description->keyFields().split(';').value(0).trimmed();
        if (Field *target = key.isEmpty() ? nullptr : description->dataset()->findField(key))
            target->setValue(code->value());
    } catch (const std::exception &e) {
        // The lookup query only shows the description; the code itself is in place.
        sys::logFailure(getClase(lmMain), QString::fromUtf8(e.what()));
    }
}

void TEntityLookup::FieldValidate(Field &Sender)
{
    // Writing the partner below validates it in turn, which leads back here. The flag ends that
    // inner call before it looks up in the opposite direction.
    if (FInValidate)
        return;
    Flag running(FInValidate);
    // A hook may still sit on a field that assign has since replaced; such a sender matches
    // neither slot and is left alone.
    const int changed = &Sender == FFields[0] ? 0 : &Sender == FFields[1] ? 1 : -1;
    if (changed < 0)
        return;
    const int partner = 1 - changed;
    if (FOldValidate[changed]) {
        // Called through a copy, so the handler stays alive even if it rewires this lookup and its
        // slot is cleared meanwhile.
        const Field::ValidateHandler old = FOldValidate[changed];
        old(Sender);
    }
    TDataEntity *owner = FEntities[lmMain];
    // The field's earlier handler has run by now in any case. Here the partner stays as it is and
    // the value is accepted without a search.
    if (!owner || owner->Buscando())
        return;
    // True when the description belongs to another dataset than the code. A code change is then
    // copied there before the search, a description change only after its code has been found and
    // written.
    const bool apart = FFields[0] && FFields[1] && FFields[0]->dataset() != FFields[1]->dataset();
    if (apart && changed == 0)
        mirrorCode();

    Flag searching(owner->FInLookup);
    const QVariant value = Sender.value();
    QVariant found;
    // An empty value skips the search and leaves found null, so the partner is cleared below and
    // nothing is refused.
    if (!isEmpty(value)) {
        TDataEntity *source = getEntity(lmChild);
        if (source && !source->Active())
            source->Open();
        Field *key = source ? source->Query->findField(FLookupEntityFields[changed]) : nullptr;
        if (key) {
            // The changed side is the condition and the other side the result. For a typed code,
            // changed is 0 and partner is 1: the key field is matched and the description is
            // returned.
            TFieldMatchList matches, results;
            matches.Add(key, value);
            results.Add(FLookupEntityFields[partner], QVariant());
            if (source->Lookup(matches, results))
                found = results.getValue(0);
            // A description is no key: when several records have it, none of them is meant.
            if (changed == 1 && !isNull(found)) {
                data::Dataset *shown = shownDataset(source);
                if (Field *k = shown->findField(FLookupEntityFields[changed])) {
                    int matching = 0;
                    // Counting stops at 2, which is enough to know that the description is shared.
                    // If "Ana" stands in two rows, found becomes null and the value is refused
                    // below.
                    for (int row = 0; row < shown->recordCount() && matching < 2; ++row)
                        if (sameValue(k, shown->rowValue(row, k), value, false))
                            ++matching;
                    if (matching > 1)
                        found = QVariant();
                }
            }
        }
    }
    Field *other = FFields[partner];
    // A description in a closed lookup query (the entity shows no lookups now) takes nothing.
    if (other && partner == 1 && other->dataset() && other->dataset() != Sender.dataset() &&
        !other->dataset()->isActive())
        other = nullptr;
    if (other) {
        try {
            other->setValue(isNull(found) ? QVariant() : found);
        } catch (const data::DataError &e) {
            // A description in the lookup query while it does not follow Query: the code decides.
            if (partner == 0)
                throw;
            sys::logFailure(getClase(lmMain), e.message());
        }
    }
    // Comes after the partner was written, so a refused value also empties its partner. Typing a
    // code 7 that the lookup entity lacks sets the description to null and then aborts the change.
    if (isNull(found) && !isEmpty(value))
        throw data::Abort();
    if (apart && changed == 1)
        mirrorCode();
}

// ---------------------------------------------------------------- descriptions

void TEntityLookup::SetLookupResult(const QVariant &Value, Field *Field)
{
    if (!Field)
        return;
    // A found value is written without further checks; only clearing asks whether the dataset has
    // a row.
    if (!isNull(Value))
        Field->setValue(Value);
    else if (Field->dataset() && !Field->dataset()->isEmpty())
        Field->clear();
}

QVariant TEntityLookup::lookupDescription()
{
    Field *code = FFields[0];
    if (!code || code->isNull())
        return QVariant();
    TDataEntity *source = getEntity(lmChild);
    if (!source)
        return QVariant();
    if (!source->Active())
        source->Open();
    Field *key = source->Query->findField(FLookupEntityFields[0]);
    if (!key)
        return QVariant();
    TFieldMatchList matches, results;
    matches.Add(key, code->value());
    results.Add(FLookupEntityFields[1], QVariant());
    return source->Lookup(matches, results) ? results.getValue(0) : QVariant();
}

void TEntityLookup::LookupChild()
{
    Field *code = FFields[0];
    Field *description = FFields[1];
    if (!code || !description)
        return;
    // A failure is logged and goes no further, so the caller can carry on when the description
    // cannot be fetched.
    try {
        if (code->isNull()) {
            if (code->dataset() && !code->dataset()->isEmpty())
                description->clear();
            return;
        }
        SetLookupResult(lookupDescription(), description);
    } catch (const std::exception &e) {
        sys::logFailure(getClase(lmMain), QString::fromUtf8(e.what()));
    }
}

QString TEntityLookup::lookupText()
{
    return FFields[1] ? FFields[1]->valueText(lookupDescription(), true) : QString();
}

QVariant TEntityLookup::keyForDescription(const QVariant &Description)
{
    TDataEntity *source = getEntity(lmChild);
    if (!source)
        return QVariant();
    if (!source->Active())
        source->Open();
    Field *description = source->Query->findField(FLookupEntityFields[1]);
    if (!description)
        return QVariant();
    TFieldMatchList matches, results;
    matches.Add(description, Description);
    results.Add(FLookupEntityFields[0], QVariant());
    // The lookup entity's own search decides first; the row by row scan below is reached only when
    // it finds nothing.
    if (source->Lookup(matches, results))
        return results.getValue(0);
    // As a locate would find it (where the lookup entity's searches may use the field), but
    // without moving an instance others may be showing.
    if (isEmpty(Description) || (source->forceInSort() && source->FieldInSort(description) == 0))
        return QVariant();
    data::Dataset *shown = shownDataset(source);
    Field *text = shown->findField(FLookupEntityFields[1]);
    Field *key = shown->findField(FLookupEntityFields[0]);
    if (!text || !key)
        return QVariant();
    // Takes the first match in the order shown, not the closest: for "Mad" and the rows "Malaga",
    // "Madrid", "Madeira" it returns the key of "Madrid".
    for (int row = 0; row < shown->recordCount(); ++row)
        if (sameValue(text, shown->rowValue(row, text), Description, true))
            return shown->rowValue(row, key);
    return QVariant();
}

// ---------------------------------------------------------------- calculation guard

TLookupCalculation::TLookupCalculation(TDataEntity *Entity) : m_entity(Entity)
{
    if (m_entity)
        m_entity->setCalcularLookups(true);
}

TLookupCalculation::~TLookupCalculation()
{
    // The pointer reads null if the entity was destroyed during the guard's life, and there is
    // then nothing to switch off.
    if (m_entity)
        m_entity->setCalcularLookups(false);
}
