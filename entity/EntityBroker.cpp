/*
 * Keeps a registry of entity classes by name and lends out pooled instances of them. A request
 * runs from getEntity to takeInstance, which shares, reuses or creates an instance; releaseEntity
 * counts its uses down and parks it on a free list of its class. The records also tie parents to
 * children, and freeRecord follows those ties, so freeing one instance can free others.
 * SetDataBase tries to open an instance of each registered class and drops the classes that fail
 * twice. The lists have no locks and belong to the GUI thread, so newUnpooledEntity looks the
 * class up there and builds a worker's instance outside the pool.
 */
#include "entity/EntityBroker.h"

#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/WorkerEntities.h"
#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"

#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>

namespace {

// askAndRun replaces %1 in both texts with the entity's nombre(false).
const QString kCreateTable = QStringLiteral(
    "La base de datos no posee la estructura requerida por %1. ¿Desea modificar la estructura?");
const QString kAlterTable = QStringLiteral(
    "La base de datos posee una estructura diferente de la requerida por %1. ¿Desea modificar la "
    "estructura?");

// Read by workers too (newUnpooledEntity's callers), while the host swaps brokers as it loads
// modules.
std::atomic<TEntityBroker *> g_current{nullptr};

// The holder is built on the first call, so EntityBroker() works even when static initialisation
// in another source file calls it first.
std::unique_ptr<TEntityBroker> &defaultBroker()
{
    static std::unique_ptr<TEntityBroker> broker;
    return broker;
}

// Inside a catch block: the failure swallowed there goes to the log; an Abort has nothing to say.
void logSwallowed(const QString &context)
{
    const tolvana::data::Refusal failure = tolvana::data::currentRefusal();
    if (!failure.silent)
        tolvana::sys::logFailure(context, failure.message);
}

// The pool's lists take no locks: a call from another thread is the caller's fault, caught here in
// debug builds before it corrupts them.
void checkThread()
{
    Q_ASSERT_X(IsBrokerThread(), "TEntityBroker", "used off the GUI thread");
}

} // namespace

TEntityBroker *EntityBroker()
{
    // A null current pointer makes a new default broker. The assignment deletes any earlier
    // default together with its pool, so after SetEntityBroker(nullptr) the next call here starts
    // from an empty registry.
    if (!g_current.load()) {
        defaultBroker() = std::make_unique<TEntityBroker>();
        g_current = defaultBroker().get();
    }
    return g_current.load();
}

TEntityBroker *CurrentEntityBroker()
{
    return g_current.load();
}

void SetEntityBroker(TEntityBroker *Broker)
{
    // Swaps the pointer and nothing else: the caller keeps ownership, and the previous broker
    // keeps its classes and instances.
    g_current = Broker;
}

// Versions are compared as whole tenths, so floating-point noise cannot make equal versions
// differ. Anything finer is rounded: 1.1 and 1.14 both give 11 and count as the same version.
int TDataEntityClass::versionTenths(double version)
{
    return qRound(version * 10);
}

TDataEntityClass::~TDataEntityClass() = default;

// ---------------------------------------------------------------- records

TEntityUseData::TEntityUseData(TBrokerData *Owner, TDataEntity *Entity, TEntityType EntityType)
    : FOwner(Owner), FEntity(Entity), FEntityType(EntityType)
{}

TEntityUseData::~TEntityUseData() = default;

bool TEntityUseData::esClasePadre(const QString &Clase) const
{
    // takeInstance writes a parent only when it creates the instance; later sharers are not added.
    // An instance created without a parent therefore matches any class here.
    return FParents.isEmpty() || FParents.first()->clase() == Clase;
}

bool TEntityUseData::FormaCiclo(TDataEntity *Entity, TEntityType) const
{
    // The set starts empty for each question and stops the walk from going round a ring of
    // children for ever.
    QSet<const TEntityUseData *> visited;
    return FOwner->FBroker->formsCycle(this, Entity, visited);
}

TBrokerData::TBrokerData(TEntityBroker *Broker, const TDataEntityClass *Clase)
    : FBroker(Broker), FClase(Clase)
{}

TBrokerData::~TBrokerData()
{
    // freeRecord can take further records out of these same lists, so each one is detached first
    // and the list is read again on every turn. FBroker must still be alive here.
    for (int role = 0; role < EntityTypeCount; ++role) {
        while (!FUsadas[role].isEmpty())
            FBroker->freeRecord(FUsadas[role].takeLast());
        while (!FLibres[role].isEmpty())
            FBroker->freeRecord(FLibres[role].takeLast());
    }
}

// ---------------------------------------------------------------- broker

TEntityBroker::TEntityBroker() = default;

TEntityBroker::~TEntityBroker()
{
    const QList<TBrokerData *> records = FInstanciables;
    // With the registry emptied first, releaseChild and releaseParent find nothing to walk while
    // the records go, so they cannot reach a TBrokerData that was already deleted. The local copy
    // keeps the list to delete.
    FInstanciables.clear();
    for (TBrokerData *data : records) {
        try {
            delete data;
        } catch (const std::exception &) {
            logSwallowed(QStringLiteral("TEntityBroker"));
        }
    }
    FAbstractas.clear();
    FDataBase = nullptr;
    EntityDataBase = nullptr;
    TEntityBroker *self = this;
    // Clears the global pointer only if it still names this broker; another one installed
    // meanwhile stays current.
    g_current.compare_exchange_strong(self, nullptr);
}

// Abstract classes are kept in a separate list, so getEntity and EntityExists treat their names as
// unknown.
TBrokerData *TEntityBroker::recordFor(const QString &Clase) const
{
    for (TBrokerData *data : FInstanciables)
        if (data->FClase->Clase() == Clase)
            return data;
    return nullptr;
}

// Abstract classes are told apart by name and version, instantiable ones by name alone, where the
// highest version wins: with 1.2 registered, 1.3 (13 against 12) replaces it, while 1.1 or a
// second 1.2 is ignored. The address of Class is stored, so the object must outlive its
// registration.
void TEntityBroker::addClass(const TDataEntityClass &Class)
{
    checkThread();
    if (Class.Abstracta()) {
        for (const TDataEntityClass *c : FAbstractas)
            if (c->Clase() == Class.Clase() && TDataEntityClass::versionTenths(c->Version()) ==
                                                   TDataEntityClass::versionTenths(Class.Version()))
                return;
        FAbstractas.append(&Class);
        return;
    }
    if (TBrokerData *data = recordFor(Class.Clase())) {
        if (TDataEntityClass::versionTenths(Class.Version()) >
            TDataEntityClass::versionTenths(data->FClase->Version()))
            data->FClase = &Class;
        return;
    }
    FInstanciables.append(new TBrokerData(this, &Class));
}

// Needs the version that is registered now: once 1.3 has replaced 1.2, removing 1.2 does nothing.
// A match also frees the instances of the class, lent ones included.
void TEntityBroker::removeClass(const TDataEntityClass &Class)
{
    checkThread();
    const int version = TDataEntityClass::versionTenths(Class.Version());
    if (Class.Abstracta()) {
        for (int i = 0; i < FAbstractas.size(); ++i)
            if (FAbstractas[i]->Clase() == Class.Clase() &&
                TDataEntityClass::versionTenths(FAbstractas[i]->Version()) == version) {
                FAbstractas.removeAt(i);
                return;
            }
        return;
    }
    TBrokerData *data = recordFor(Class.Clase());
    if (!data || TDataEntityClass::versionTenths(data->FClase->Version()) != version)
        return;
    // Off the registry before the delete, so the unlinking done in freeRecord walks the other
    // classes and not the lists being torn down.
    FInstanciables.removeOne(data);
    delete data;
}

const TDataEntityClass *TEntityBroker::GetClass(int Index) const
{
    if (Index < 0 || Index >= FInstanciables.size())
        return nullptr;
    return FInstanciables[Index]->FClase;
}

bool TEntityBroker::EntityExists(const QString &Clase) const
{
    return recordFor(Clase) != nullptr;
}

bool TEntityBroker::isEntity(const TDataEntity *Entity, const QString &Clase) const
{
    TBrokerData *data = recordFor(Clase);
    return data && safeIs(Entity, data->FClase->metaObject());
}

// ---------------------------------------------------------------- pool

TEntityUseData *TEntityBroker::findInUse(TBrokerData *Data, TEntityType Role, TDataEntity *Entity,
                                         bool FromEnd) const
{
    // takeInstance appends lent records, so a search from the end meets the latest hand-outs
    // first. Entities are matched by address.
    const QList<TEntityUseData *> &list = Data->FUsadas[Role];
    if (FromEnd) {
        for (qsizetype i = list.size(); i-- > 0;)
            if (list[i]->FEntity == Entity)
                return list[i];
    } else {
        for (TEntityUseData *r : list)
            if (r->FEntity == Entity)
                return r;
    }
    return nullptr;
}

TEntityUseData *TEntityBroker::findRecord(const TDataEntity *Entity) const
{
    checkThread();
    if (!Entity)
        return nullptr;
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (TEntityUseData *r : data->FUsadas[role])
                if (r->FEntity == Entity)
                    return r;
            for (TEntityUseData *r : data->FLibres[role])
                if (r->FEntity == Entity)
                    return r;
        }
    return nullptr;
}

TDataEntity *TEntityBroker::getEntity(const QString &Clase, TEntityType Role)
{
    return getEntity(Clase, Role, nullptr, nullptr);
}

TDataEntity *TEntityBroker::getEntity(const QString &Clase, TEntityType Role, TDataEntity *Parent,
                                      TDataEntity *After)
{
    checkThread();
    TBrokerData *data = recordFor(Clase);
    if (!data)
        return nullptr;
    // Declared outside the try so that the code after the catch can give the instance back; it is
    // still null when takeInstance itself failed.
    TDataEntity *entity = nullptr;
    try {
        entity = takeInstance(data, Role, Parent, After);
        giveHandlers(entity);
        // An instance that already has a database keeps it, which includes a reused one that was
        // given a database earlier.
        if (!entity->hasDataBase() && FDataBase)
            entity->SetDataBase(FDataBase, FTransaction);
        // The tie is stored in the parent's record, where formsCycle and freeRecord read it. A
        // parent that is not lent by this broker has no such record, and the instance is handed
        // out without a tie.
        if (Parent) {
            if (TBrokerData *parentData = recordFor(Parent->clase()))
                for (int role = 0; role < EntityTypeCount; ++role)
                    if (TEntityUseData *r =
                            findInUse(parentData, TEntityType(role), Parent, false)) {
                        r->FChilds.append(entity);
                        break;
                    }
        }
        return entity;
    } catch (...) {
        logSwallowed(QStringLiteral("getEntity ") + Clase);
    }
    // The hand-out did not complete: it is given back, so the pool does not count a holder that
    // never got the instance.
    if (entity)
        releaseEntity(entity);
    return nullptr;
}

// Tries three sources in order: an instance in use, a free one, a new one. Only the lookup and
// child roles share; other roles start at the free list. After works as a cursor: if it sits at
// index 1 of three, only index 2 is considered. If it is not in the list at all, that list offers
// nothing, so an After that is still in use also rules out the free instances of its role.
TDataEntity *TEntityBroker::takeInstance(TBrokerData *Data, TEntityType Role, TDataEntity *Parent,
                                         TDataEntity *After)
{
    // A. Share an instance in use.
    if (Role == etLookup || Role == etChild) {
        const QList<TEntityUseData *> inUse = Data->FUsadas[Role];
        qsizetype start = 0;
        if (After) {
            start = inUse.size();
            for (qsizetype i = 0; i < inUse.size(); ++i)
                if (inUse[i]->FEntity == After) {
                    start = i + 1;
                    break;
                }
        }
        for (qsizetype i = start; i < inUse.size(); ++i) {
            TEntityUseData *r = inUse[i];
            // With a parent given, the first parent of the candidate must be of the same class. A
            // lookup made for this very parent is refused, and so is a child already reachable
            // below the parent, which would close a loop.
            if (Parent) {
                if (!r->esClasePadre(Parent->clase()))
                    continue;
                if (Role == etLookup && r->esPadre(Parent))
                    continue;
                if (Role == etChild && verifyLoop(r->FEntity, Parent, etChild))
                    continue;
            }
            if (Role == etLookup && r->FEntity->calcCleaned())
                continue;
            // Sharing raises the count but adds no parent, so FParentHolds still speaks only of
            // the parent the instance was created for.
            ++r->FUses;
            return r->FEntity;
        }
    }
    // B. Reuse a free instance.
    {
        // A reference, unlike the copy used for sharing, because the chosen record is taken out of
        // the list.
        QList<TEntityUseData *> &free = Data->FLibres[Role];
        qsizetype start = 0;
        if (After) {
            start = free.size();
            for (qsizetype i = 0; i < free.size(); ++i)
                if (free[i]->FEntity == After) {
                    start = i + 1;
                    break;
                }
        }
        for (qsizetype i = start; i < free.size(); ++i) {
            TEntityUseData *r = free[i];
            if (Role == etLookup && r->FEntity->calcCleaned())
                continue;
            // The record moves to the in-use list with a fresh count of 1. Its FParents are left
            // as they were, and the new parent is neither compared nor added.
            free.removeAt(i);
            Data->FUsadas[Role].append(r);
            r->FUses = 1;
            return r->FEntity;
        }
    }
    // C. Make a new one. A failure on the way undoes its record, so nobody gets a half-built
    // instance.
    TDataEntity *entity = Data->FClase->Create(nullptr);
    auto *record = new TEntityUseData(Data, entity, Role);
    if (Parent)
        record->FParents.append(Parent);
    record->FUses = 1;
    record->FParentHolds = Parent != nullptr;
    // Listed as in use before the set-up below runs, so that code called from there can already
    // find this instance, for example when it asks getEntity for a child and names it as parent.
    Data->FUsadas[Role].append(record);
    auto forget = qScopeGuard([&] {
        Data->FUsadas[Role].removeOne(record);
        freeRecord(record);
    });
    // The other and child roles start with their calculated fields cleaned; the remaining roles
    // get their lookup data instead. The lookup search above relies on this when it passes over
    // instances that report calcCleaned.
    if (Role == etOther || Role == etChild)
        entity->CleanCalculatedFields();
    else
        entity->SetLookupData();
    NewBrokeredInstance(entity, Role);
    forget.dismiss();
    return entity;
}

void TEntityBroker::giveHandlers(TDataEntity *Entity)
{
    Entity->OnCreateTable = FOnCreate;
    Entity->OnAlterTable = FOnAlter;
}

// Gives back one hand-out. With two holders of a shared lookup, the first call takes FUses from 2
// to 1 and leaves it in use; the second reaches 0 and moves the record to the free list. The
// instance itself is kept for takeInstance to reuse.
void TEntityBroker::releaseEntity(TDataEntity *Entity)
{
    // Give-backs that arrive while the application is being destroyed are dropped before the pool
    // is touched.
    if (!Entity || tolvana::ui::Application::isBeingDestroyed())
        return;
    checkThread();
    TBrokerData *data = recordFor(Entity->clase());
    if (!data)
        return;
    for (int role = 0; role < EntityTypeCount; ++role) {
        if (TEntityUseData *r = findInUse(data, TEntityType(role), Entity, true)) {
            r->FParentHolds = false; // whose give-back this is, nobody can tell
            if (--r->FUses > 0)
                return; // another holder still uses it
            r->FUses = 0;
            data->FUsadas[role].removeOne(r);
            data->FLibres[role].append(r);
            return;
        }
    }
    // Not lent (already given back, or from another broker): nothing to do.
}

// The instance that made the change is left out of the refresh while it is lent, as it already has
// the new state; classChanged passes null and leaves nobody out.
void TEntityBroker::EntityChanged(TDataEntity *Entity)
{
    checkThread();
    if (!Entity)
        return;
    if (TBrokerData *data = recordFor(Entity->clase()))
        refreshCopies(data, Entity);
}

void TEntityBroker::classChanged(const QString &Clase)
{
    checkThread();
    if (TBrokerData *data = recordFor(Clase))
        refreshCopies(data, nullptr);
}

void TEntityBroker::refreshCopies(TBrokerData *Data, TDataEntity *Except)
{
    // A reload may change the pool; work on a snapshot and skip instances that went meanwhile.
    QList<QPointer<TDataEntity>> others;
    for (int role = 0; role < EntityTypeCount; ++role) {
        for (TEntityUseData *r : Data->FLibres[role])
            others.append(r->FEntity);
        for (TEntityUseData *r : Data->FUsadas[role])
            if (r->FEntity != Except)
                others.append(r->FEntity);
    }
    // QPointer turns null when its object is deleted, which is how an instance freed by an earlier
    // reload is noticed.
    for (const QPointer<TDataEntity> &other : others) {
        if (!other)
            continue;
        // A copy that fails to reload is logged, and the remaining ones still get their turn.
        try {
            other->EntityChanged();
        } catch (const std::exception &) {
            logSwallowed(QStringLiteral("EntityChanged ") + other->clase());
        }
    }
}

void TEntityBroker::NewBrokeredInstance(TDataEntity *Entity, TEntityType Role)
{
    const QString clase = Entity->clase();
    // Walks a copy, so a class hook that registers or removes classes does not disturb the loop.
    // The entity's own class is not told.
    const QList<TBrokerData *> records = FInstanciables;
    for (TBrokerData *data : records)
        if (data->FClase->Clase() != clase)
            data->FClase->NewBrokeredInstance(Entity, Role);
}

// Depth-first search for Entity below Record. If A lent B, and B as a lookup lent C, then asking
// for C under A misses among A's children, goes on to B's record and finds it there. Only children
// in use as lookups are followed further. A record seen before answers false, which ends a ring.
bool TEntityBroker::formsCycle(const TEntityUseData *Record, TDataEntity *Entity,
                               QSet<const TEntityUseData *> &Visited) const
{
    if (Visited.contains(Record))
        return false;
    Visited.insert(Record);
    if (Record->FChilds.contains(Entity))
        return true;
    for (TDataEntity *child : Record->FChilds) {
        TBrokerData *data = child ? recordFor(child->clase()) : nullptr;
        if (!data)
            continue;
        const TEntityUseData *r = findInUse(data, etLookup, child, true);
        if (r && formsCycle(r, Entity, Visited))
            return true;
    }
    return false;
}

// Role chooses the in-use list in which Parent is looked up. Without a parent, or when it has no
// record in that role, there is nothing to walk and the answer is false.
bool TEntityBroker::verifyLoop(TDataEntity *Entity, TDataEntity *Parent, TEntityType Role)
{
    if (!Parent)
        return false;
    TBrokerData *data = recordFor(Parent->clase());
    if (!data)
        return false;
    const TEntityUseData *r = findInUse(data, Role, Parent, true);
    if (!r)
        return false;
    QSet<const TEntityUseData *> visited;
    return formsCycle(r, Entity, visited);
}

// Cuts ties only: no instance is freed here and no use count changes.
void TEntityBroker::releaseChild(TDataEntity *Child)
{
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (TEntityUseData *r : data->FUsadas[role])
                if (r->FEntity != Child)
                    r->FChilds.removeAll(Child);
            for (TEntityUseData *r : data->FLibres[role])
                if (r->FEntity != Child)
                    r->FChilds.removeAll(Child);
        }
}

// Cuts the ties to a parent that is going and frees the children that nobody else holds. A child
// with FUses 1 and FParentHolds set drops to 0 and is freed; with FUses 2 it drops to 1 and stays.
// Once any hand-out has been given back the flag is off, so the count is left alone and the child
// stays in use.
void TEntityBroker::releaseParent(TDataEntity *Parent)
{
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            QList<TEntityUseData *> &inUse = data->FUsadas[role];
            qsizetype i = inUse.size();
            while (i-- > 0) {
                if (i >= inUse.size())
                    i = inUse.size() - 1;
                if (i < 0)
                    break;
                TEntityUseData *r = inUse[i];
                if (r->FEntity == Parent || !r->FParents.contains(Parent))
                    continue;
                r->FParents.removeAll(Parent);
                // The parent's own hold goes with it, when it surely still had one; any other
                // holder keeps the instance alive.
                if (r->FParentHolds) {
                    r->FParentHolds = false;
                    --r->FUses;
                }
                if (r->FParents.isEmpty() && r->FUses <= 0) {
                    // Out of the list before it is freed, because freeRecord deletes the record
                    // and may come back into this method for the child's own children.
                    inUse.removeAt(i);
                    freeRecord(r);
                    i = inUse.size(); // the list may have changed: start again from the end
                }
            }
            // Free instances have no holders to count, so they lose the tie and remain available
            // for reuse.
            for (TEntityUseData *r : data->FLibres[role])
                r->FParents.removeAll(Parent);
        }
}

// Frees a record and its instance. The caller must have taken the record out of its list, since it
// is deleted at the end. FFreeing makes a nested call for the same record return at once when ties
// form a ring.
void TEntityBroker::freeRecord(TEntityUseData *Record)
{
    if (!Record || FFreeing.contains(Record))
        return;
    FFreeing.insert(Record);
    TDataEntity *entity = Record->FEntity;
    releaseChild(entity);
    if (!Record->FChilds.isEmpty())
        releaseParent(entity);
    // The ties and the instance pointer are cleared before CleanUp and the delete run, so a search
    // by address made from inside them no longer matches this record.
    Record->FParents.clear();
    Record->FChilds.clear();
    Record->FEntity = nullptr;
    if (entity) {
        // A failing CleanUp is logged and the instance is deleted all the same.
        try {
            entity->CleanUp();
        } catch (const std::exception &) {
            logSwallowed(QStringLiteral("CleanUp"));
        }
        delete entity;
    }
    FFreeing.remove(Record);
    delete Record;
}

// Removes the records of an instance that is deleted elsewhere, along with its ties in other
// records. Its children are not freed and their use counts stay as they are.
void TEntityBroker::forgetEntity(TDataEntity *Entity)
{
    checkThread();
    if (!Entity)
        return;
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (auto *list : {&data->FUsadas[role], &data->FLibres[role]}) {
                // Counting down keeps the indices still to be visited valid after removeAt.
                for (qsizetype i = list->size(); i-- > 0;) {
                    TEntityUseData *r = (*list)[i];
                    if (r->FEntity == Entity) {
                        // Freed by other hands: the record goes without freeing the instance again.
                        list->removeAt(i);
                        r->FEntity = nullptr;
                        delete r;
                        continue;
                    }
                    r->FParents.removeAll(Entity);
                    r->FChilds.removeAll(Entity);
                }
            }
        }
}

// Instances go even while lent, so pointers still held outside must not be used afterwards.
void TEntityBroker::freeInstances()
{
    checkThread();
    // Freeing one instance may free its children of other classes: each list is read again
    // after every step.
    for (TBrokerData *data : std::as_const(FInstanciables))
        for (int role = 0; role < EntityTypeCount; ++role) {
            while (!data->FUsadas[role].isEmpty())
                freeRecord(data->FUsadas[role].takeLast());
            while (!data->FLibres[role].isEmpty())
                freeRecord(data->FLibres[role].takeLast());
        }
}

// Everything is first moved to the free lists with no uses. releaseParent then only cuts ties
// among these records instead of freeing them, which leaves each one to the second loop.
void TEntityBroker::cleanAway(TBrokerData *Data)
{
    for (int role = 0; role < EntityTypeCount; ++role)
        while (!Data->FUsadas[role].isEmpty()) {
            TEntityUseData *r = Data->FUsadas[role].takeFirst();
            r->FUses = 0;
            Data->FLibres[role].append(r);
        }
    for (int role = 0; role < EntityTypeCount; ++role)
        while (!Data->FLibres[role].isEmpty())
            freeRecord(Data->FLibres[role].takeLast());
}

std::unique_ptr<TDataEntity> TEntityBroker::newUnpooledEntity(const QString &Clase,
                                                              tolvana::db::Database *Database,
                                                              tolvana::db::Transaction *Transaction)
{
    // The registry is read on the GUI thread; the instance is made here, so that a worker's
    // instance, its datasets and its actions belong to the worker's thread and never to the GUI's.
    const TDataEntityClass *clase = nullptr;
    const bool looked = tolvana::ui::Application::runOnGuiThread([&] {
        if (TBrokerData *data = recordFor(Clase))
            clase = data->FClase;
    });
    // False from runOnGuiThread means the lookup did not take place; a null class means the name
    // is not registered. Both give an empty result.
    if (!looked || !clase)
        return nullptr;
    // Made without a record or the create and alter handlers, so releaseEntity has no effect on it
    // and the returned pointer is what frees it.
    std::unique_ptr<TDataEntity> entity(clase->Create(nullptr));
    entity->CleanCalculatedFields();
    entity->SetDataBase(Database, Transaction);
    return entity;
}

// ---------------------------------------------------------------- tables

void TEntityBroker::askAndRun(TDataEntity *Entity, bool Create)
{
    if (FNoCreateAlter || !Entity)
        return;
    // Creating and altering remember their answers separately. After mrYesToAll or mrNoToAll no
    // more questions are asked until resetAnswers; mrYes, mrNo and mrCancel count for one table,
    // and the next one asks again. In silent mode the initial result 0 matches neither yes, so no
    // table is touched.
    int &answer = Create ? FLastCreateTableAnswer : FLastAlterTableAnswer;
    if (answer != mrNoToAll && answer != mrYesToAll)
        answer = MessageDlg((Create ? kCreateTable : kAlterTable).arg(Entity->nombre(false)),
                            mtConfirmation, mbYes | mbYesToAll | mbNoToAll | mbNo);
    if (answer == mrYes || answer == mrYesToAll) {
        if (Create)
            Entity->CreateTable();
        else
            Entity->AlterTable();
    }
}

void TEntityBroker::CreateTable(TDataEntity *Entity)
{
    askAndRun(Entity, true);
}

void TEntityBroker::AlterTable(TDataEntity *Entity)
{
    askAndRun(Entity, false);
}

void TEntityBroker::resetAnswers()
{
    // 0 is mrNone, which is neither of the two lasting answers, so the next table asks again.
    FLastCreateTableAnswer = 0;
    FLastAlterTableAnswer = 0;
}

// Each instance holds its own copy of the handler, so a change has to be pushed into the pooled
// ones; later hand-outs receive it through giveHandlers.
void TEntityBroker::setOnCreate(TBrokerNotify Handler)
{
    FOnCreate = std::move(Handler);
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (TEntityUseData *r : data->FLibres[role])
                r->FEntity->OnCreateTable = FOnCreate;
            for (TEntityUseData *r : data->FUsadas[role])
                r->FEntity->OnCreateTable = FOnCreate;
        }
}

void TEntityBroker::setOnAlter(TBrokerNotify Handler)
{
    FOnAlter = std::move(Handler);
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (TEntityUseData *r : data->FLibres[role])
                r->FEntity->OnAlterTable = FOnAlter;
            for (TEntityUseData *r : data->FUsadas[role])
                r->FEntity->OnAlterTable = FOnAlter;
        }
}

// ---------------------------------------------------------------- validation

void TEntityBroker::SetDataBase(tolvana::db::Database *DataBase,
                                tolvana::db::Transaction *Transaction)
{
    // Both are stored before validating, because validateOnce hands them to the instances it
    // opens. A null database is stored too, but then no validation follows.
    FDataBase = DataBase;
    FTransaction = Transaction;
    ValidateClasses();
}

// Opens and closes one main instance as a trial. On success it stays on the free list for the next
// request. On failure every pooled instance of the class is freed, lent ones included.
bool TEntityBroker::validateOnce(TBrokerData *Data)
{
    TDataEntity *entity = nullptr;
    try {
        entity = takeInstance(Data, etMain, nullptr, nullptr);
        giveHandlers(entity);
        if (!entity->hasDataBase())
            entity->SetDataBase(FDataBase, FTransaction);
        entity->Open();
        entity->Close();
        releaseEntity(entity);
        return true;
    } catch (...) {
        logSwallowed(QStringLiteral("ValidateClasses ") + Data->FClase->Clase());
    }
    cleanAway(Data);
    return false;
}

// Two passes. In the first, opening an entity may lead to questions about creating or altering
// tables. Classes that failed are tried again once the others have had their turn, with such
// changes blocked. One that fails then too leaves the registry, and getEntity answers null for it
// from then on.
void TEntityBroker::ValidateClasses()
{
    if (!FDataBase)
        return;
    QList<TBrokerData *> failed;
    const QList<TBrokerData *> records = FInstanciables;
    for (TBrokerData *data : records)
        if (!validateOnce(data))
            failed.append(data);

    {
        const bool saved = FNoCreateAlter;
        FNoCreateAlter = true;
        // The guard puts the earlier value back however the block is left, so table changes do not
        // stay blocked.
        const auto restore = qScopeGuard([this, saved] { FNoCreateAlter = saved; });
        for (qsizetype i = 0; i < failed.size();) {
            // No step forward after a removal: the next class has moved into index i.
            if (validateOnce(failed[i]))
                failed.removeAt(i);
            else
                ++i;
        }
    }

    for (qsizetype i = failed.size(); i-- > 0;) {
        FInstanciables.removeOne(failed[i]);
        delete failed[i];
    }
    // Instances pooled before there was a database receive it now; those that already have one
    // keep theirs.
    for (TBrokerData *data : FInstanciables)
        for (int role = 0; role < EntityTypeCount; ++role) {
            for (TEntityUseData *r : data->FUsadas[role])
                if (!r->FEntity->hasDataBase())
                    r->FEntity->SetDataBase(FDataBase, FTransaction);
            for (TEntityUseData *r : data->FLibres[role])
                if (!r->FEntity->hasDataBase())
                    r->FEntity->SetDataBase(FDataBase, FTransaction);
        }
}
