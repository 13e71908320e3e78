#pragma once

#include "entity/DataEntityClass.h"
#include "entity/EntityTypes.h"
#include "entity/quorel_global.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

class TDataEntity;
class TBrokerData;
class TEntityBroker;
class TEntityDataBase;
using TBrokerNotify = std::function<void(TDataEntity *Sender)>;

// One pooled instance: its class record, the instance (owned), its role, the instance that asked
// for it when it was made, and every instance handed out naming this one as parent.
class QUOREL_EXPORT TEntityUseData
{
public:
    TEntityUseData(TBrokerData *Owner, TDataEntity *Entity, TEntityType EntityType);
    ~TEntityUseData();
    TEntityUseData(const TEntityUseData &) = delete;
    TEntityUseData &operator=(const TEntityUseData &) = delete;

    TDataEntity *Entidad() const { return FEntity; }
    TEntityType Uso() const { return FEntityType; }
    // True when the record has no parents or its first parent is of that class.
    bool esClasePadre(const QString &Clase) const;
    bool esPadre(TDataEntity *Entity) const { return FParents.contains(Entity); }
    bool FormaCiclo(TDataEntity *Entity, TEntityType EntityType) const;

    TBrokerData *FOwner;
    TDataEntity *FEntity;
    TEntityType FEntityType;
    QList<TDataEntity *> FParents;
    QList<TDataEntity *> FChilds;
    // Hand-outs not yet given back. A shared instance goes back to the free list only when every
    // holder gave it back, and is never freed while another holder still uses it.
    int FUses = 0;
    // The hand-out made for the parent is certainly among FUses: none has been given back since.
    // Give-backs do not say whose they are, so after the first one the parent's going takes no
    // hold away (an instance kept in use is safe; one freed under a holder is not).
    bool FParentHolds = false;
};

// One registered instantiable class with its free and in-use instances per role.
class QUOREL_EXPORT TBrokerData
{
public:
    TBrokerData(TEntityBroker *Broker, const TDataEntityClass *Clase);
    ~TBrokerData();
    TBrokerData(const TBrokerData &) = delete;
    TBrokerData &operator=(const TBrokerData &) = delete;

    TEntityBroker *FBroker;
    const TDataEntityClass *FClase;
    QList<TEntityUseData *> FLibres[EntityTypeCount];
    QList<TEntityUseData *> FUsadas[EntityTypeCount];
};

// The process-wide registry of entity classes and the pool of their instances. GUI thread only
// (see WorkerEntities.h for what workers use instead); only newUnpooledEntity may be called from a
// worker.
class QUOREL_EXPORT TEntityBroker
{
public:
    TEntityBroker();
    ~TEntityBroker();
    TEntityBroker(const TEntityBroker &) = delete;
    TEntityBroker &operator=(const TEntityBroker &) = delete;

    // ---- Registry
    void addClass(const TDataEntityClass &Class);
    void removeClass(const TDataEntityClass &Class);
    int ClassCount() const { return FInstanciables.size(); }
    const TDataEntityClass *GetClass(int Index) const;
    bool EntityExists(const QString &Clase) const;
    bool isEntity(const TDataEntity *Entity, const QString &Clase) const;
    // The registered abstract classes.
    QList<const TDataEntityClass *> abstractClasses() const { return FAbstractas; }

    // ---- Pool
    TDataEntity *getEntity(const QString &Clase, TEntityType Role);
    TDataEntity *getEntity(const QString &Clase, TEntityType Role, TDataEntity *Parent,
                           TDataEntity *After);
    void releaseEntity(TDataEntity *Entity);
    void EntityChanged(TDataEntity *Entity);
    // Every pooled instance of the class refreshes: another attachment (a worker's) changed its
    // rows.
    void classChanged(const QString &Clase);
    void NewBrokeredInstance(TDataEntity *Entity, TEntityType Role);
    bool verifyLoop(TDataEntity *Entity, TDataEntity *Parent, TEntityType Role);
    void releaseChild(TDataEntity *Child);
    void releaseParent(TDataEntity *Parent);
    // The record of a pooled instance, or nullptr.
    TEntityUseData *findRecord(const TDataEntity *Entity) const;
    // An entity going away by other hands leaves no trace in the pool.
    void forgetEntity(TDataEntity *Entity);
    // Frees every pooled instance, in use or not; the classes stay registered. The program's end
    // calls it while the preference store and the connection the instances save into still exist.
    void freeInstances();

    // An instance for a worker thread: not pooled, with the worker's own attachment; no lookups
    // computed and no children bound. The caller owns it. Callable from the worker, which then
    // owns every part of the instance: the class is looked up on the GUI thread and the instance is
    // made on the calling one. Nothing when the class is unknown or the program is going.
    std::unique_ptr<TDataEntity> newUnpooledEntity(const QString &Clase,
                                                   tolvana::db::Database *Database,
                                                   tolvana::db::Transaction *Transaction);

    // ---- Tables
    void CreateTable(TDataEntity *Entity);
    void AlterTable(TDataEntity *Entity);
    void resetAnswers();
    int lastCreateTableAnswer() const { return FLastCreateTableAnswer; }
    int lastAlterTableAnswer() const { return FLastAlterTableAnswer; }
    TBrokerNotify OnCreateTable() const { return FOnCreate; }
    void setOnCreate(TBrokerNotify Handler);
    TBrokerNotify OnAlterTable() const { return FOnAlter; }
    void setOnAlter(TBrokerNotify Handler);

    // ---- Database
    tolvana::db::Database *DataBase() const { return FDataBase; }
    tolvana::db::Transaction *Transaction() const { return FTransaction; }
    // Stores the database and validates the registered classes.
    void SetDataBase(tolvana::db::Database *DataBase, tolvana::db::Transaction *Transaction);
    void ValidateClasses();
    TEntityDataBase *EntityDataBase = nullptr;

private:
    TBrokerData *recordFor(const QString &Clase) const;
    TDataEntity *takeInstance(TBrokerData *Data, TEntityType Role, TDataEntity *Parent,
                              TDataEntity *After);
    void giveHandlers(TDataEntity *Entity);
    void freeRecord(TEntityUseData *Record);
    void cleanAway(TBrokerData *Data);
    void askAndRun(TDataEntity *Entity, bool Create);
    bool validateOnce(TBrokerData *Data);
    bool formsCycle(const TEntityUseData *Record, TDataEntity *Entity,
                    QSet<const TEntityUseData *> &Visited) const;
    TEntityUseData *findInUse(TBrokerData *Data, TEntityType Role, TDataEntity *Entity,
                              bool FromEnd) const;
    void refreshCopies(TBrokerData *Data, TDataEntity *Except);
    friend class TBrokerData;
    friend class TEntityUseData;

    bool FNoCreateAlter = false;
    QList<TBrokerData *> FInstanciables;
    QList<const TDataEntityClass *> FAbstractas;
    tolvana::db::Database *FDataBase = nullptr;
    tolvana::db::Transaction *FTransaction = nullptr;
    TBrokerNotify FOnCreate;
    TBrokerNotify FOnAlter;
    int FLastCreateTableAnswer = 0;
    int FLastAlterTableAnswer = 0;
    QSet<TEntityUseData *> FFreeing; // records being freed, so a cycle of ties ends
};

// The global broker. The host installs other brokers while it loads each module.
QUOREL_EXPORT TEntityBroker *EntityBroker();
QUOREL_EXPORT void SetEntityBroker(TEntityBroker *Broker);
// The global broker when there is one; never makes one.
QUOREL_EXPORT TEntityBroker *CurrentEntityBroker();
