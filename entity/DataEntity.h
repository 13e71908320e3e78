#pragma once

#include "entity/DEDataSource.h"
#include "entity/DataEntityClass.h"
#include "entity/EntityTypes.h"
#include "entity/quorel_global.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DatasetActions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

class TDataEntity;
using TNotifyEvent = std::function<void(TDataEntity *Sender)>;

// The base of every entity of the system: one table's query, its update statements, a lookup
// query, two data sources and the standard data actions, with the class-level identity that the
// entity broker registers.
//
// Instances are made in two phases: the constructor builds the components, and `initialize()`
// (run by the class descriptor's Create) runs the set-up that calls virtual operations, so a
// subclass's overrides take part in it.
//
// Each post and delete is applied and committed (retaining) at once. A failed apply shows
// "No se pudo realizar el cambio", rolls back retaining, drops the cached change and records the
// failure (LastChangeFailed), so code that posts in a batch can tell the write was lost.
class QUOREL_EXPORT TDataEntity : public QObject
{
    Q_OBJECT
public:
    explicit TDataEntity(QObject *Owner = nullptr);
    ~TDataEntity() override;

    // Runs once, after construction, with the whole class in place.
    void initialize();
    bool isInitialized() const { return FInitialized; }

    // ---- Class-level identity (hidden by each subclass's own)
    static QString Clase() { return QStringLiteral("Entidad"); }
    static QString Nombre(bool IncluirAcc)
    {
        Q_UNUSED(IncluirAcc)
        return QStringLiteral("Entidad de Datos");
    }
    static bool Abstracta() { return true; }
    static double Version() { return 1.0; }
    static void getCreateSQL(QStringList &List) { List.clear(); }
    static int LookupCount() { return 0; }
    static void NewBrokeredInstance(TDataEntity *Entity, TEntityType EntityType)
    {
        Q_UNUSED(Entity)
        Q_UNUSED(EntityType)
    }
    static const TDataEntityClass &classRef();
    virtual const TDataEntityClass &entityClass() const { return TDataEntity::classRef(); }
    // This instance's class functions, through its descriptor.
    QString clase() const { return entityClass().Clase(); }
    QString nombre(bool IncluirAcc = false) const { return entityClass().Nombre(IncluirAcc); }

    // ---- Components (owned by the entity)
    tolvana::data::Query *Query;
    tolvana::data::UpdateSql *ABMObject;
    tolvana::data::Query *QLookup;
    tolvana::data::UpdateSql *ABMLookup;
    TDEDataSource *Source;
    TDEDataSource *LookupSource;
    tolvana::ui::ActionList *Actions;
    tolvana::ui::DatasetAction *ABorrar;
    tolvana::ui::DatasetAction *AModificar;
    tolvana::ui::DatasetAction *AAgregar;
    tolvana::ui::DatasetAction *AAceptar;
    tolvana::ui::DatasetAction *ACancelar;
    tolvana::ui::Action *AOrdenar;
    tolvana::ui::Action *AImprimir;

    // Gives the entity's queries their database; the entity's writes go through the transaction.
    void SetDataBase(tolvana::db::Database *DataBase, tolvana::db::Transaction *Transaction);
    bool HasDataBase() const { return Query->hasDatabase(); }

    // ---- Operations
    virtual void Open();
    virtual void Close();
    virtual bool GetActive() const;
    bool Active() const { return GetActive(); }
    virtual void SetReadOnly(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    virtual bool TableExists();
    virtual bool TableDifferent();
    virtual void CreateTable();
    virtual void AlterTable();
    virtual void EntityChanged();
    virtual void DoEntityChanged();
    virtual void CleanCalculatedFields();
    virtual void CleanUp();
    virtual bool IsSuitableLookup(TDataEntity *Entity);
    virtual void SetLookupData();
    virtual void BeforePrint() {}
    virtual void AfterPrint() {}
    // The required-field check: a required field without content fails with "Debe especificar un
    // contenido para %s" (shown when ShowMessage is set, else recorded as invalid).
    virtual bool ValidFieldContent(tolvana::data::Field *Field, bool ShowMessage);
    virtual void SavePrefs() {}
    virtual void LoadPrefs() {}
    // Whether the update statements are all placeholders ("NOINSERT", "NOUPDATE", "NODELETE").
    bool ReadOnlyRule() const;

    // ---- Properties
    bool segundoPlano() const { return FSegundoPlano; }
    void setSegundoPlano(bool Value) { FSegundoPlano = Value; }
    IPrefStore *PrefStore() const { return FPrefStore; }
    virtual void SetPrefSave(IPrefStore *Store);
    bool CommitUpdates() const { return FCommUpd; }
    void setCommitUpdates(bool Value) { FCommUpd = Value; }
    bool CalcCleaned() const { return FCalcCleaned; }
    bool ShowLookups() const { return FShowingLookups; }
    void setShowLookups(bool Value) { FShowingLookups = Value; }
    QString CurrentFilter() const { return FCurrentFilter; }
    // Field name and value of each equality of the current filter: the defaults of a new record.
    QList<QPair<QString, QString>> &CurrentFilters() { return FCurrentFilters; }
    // The invalid-field list: message and field.
    int InvalidCount() const { return FInvalids.size(); }
    QList<QPair<QString, tolvana::data::Field *>> &Invalids() { return FInvalids; }
    // The last post or delete could not be written (its change was dropped).
    bool LastChangeFailed() const { return FLastChangeFailed; }
    QString LastChangeError() const { return FLastChangeError; }

    TNotifyEvent OnDataSetChange;
    TNotifyEvent OnCreateTable;
    TNotifyEvent OnAlterTable;
    TNotifyEvent OnEntityChanged;
    TNotifyEvent OnPrint;

signals:
    // A post or delete could not be written; the message was shown.
    void changeFailed(const QString &error);

protected:
    // The data module's set-up (read-only rule, update object); runs in initialize().
    virtual void DataModuleCreate();

    // Dataset handlers, in the order the cached-update cycle runs them.
    virtual void QueryBeforePost(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterPost(tolvana::data::Dataset &DataSet);
    virtual void QueryBeforeDelete(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterDelete(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterCancel(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterInsert(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterEdit(tolvana::data::Dataset &DataSet);
    virtual void QueryAfterOpen(tolvana::data::Dataset &DataSet);
    virtual void QueryBeforeClose(tolvana::data::Dataset &DataSet);
    virtual void QueryUpdateRecord(tolvana::data::Dataset &DataSet, tolvana::data::UpdateKind UpdateKind,
                                   tolvana::data::UpdateAction &UpdateAction);
    virtual void QueryUpdateError(tolvana::data::Dataset &DataSet, const std::exception &E,
                                  tolvana::data::UpdateKind UpdateKind,
                                  tolvana::data::UpdateAction &UpdateAction);
    // Applies the dataset's cached change and commits, or rolls back and drops it (true: written).
    bool ApplyChange(tolvana::data::Dataset &DataSet);
    void FocusFirstField(tolvana::data::Dataset &DataSet);

    QList<QPair<QString, tolvana::data::Field *>> FInvalids;
    QList<QPair<QString, QString>> FCurrentFilters;
    QString FCurrentFilter;
    int FCurrentSort = -1;
    bool FReadOnly = false;
    bool FCommUpd = true;
    bool FForceInSort = true;
    bool FCalcCleaned = false;
    bool FShowingLookups = false;
    bool FSegundoPlano = false;
    IPrefStore *FPrefStore = nullptr;

private:
    void SourceStateChange();
    bool FInitialized = false;
    bool FLastChangeFailed = false;
    QString FLastChangeError;
};

template<typename T>
TDataEntity *TEntityClassOf<T>::Create(QObject *Owner) const
{
    T *entity = new T(Owner);
    try {
        entity->initialize();
    } catch (...) {
        delete entity;
        throw;
    }
    return entity;
}

// Class membership by class name along the object's ancestor chain, so the same class compiled
// into several modules still matches. A null object counts as a member.
QUOREL_EXPORT bool safeIs(const QObject *Obj, const QMetaObject *AClass);
QUOREL_EXPORT bool safeIs(const QObject *Obj, const char *ClassName);
