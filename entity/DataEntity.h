#pragma once

#include "entity/DEDataSource.h"
#include "entity/DataEntityClass.h"
#include "entity/EntityTypes.h"
#include "entity/FieldMatchList.h"
#include "entity/quorel_global.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DatasetActions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace tolvana::db {
class Database;
class Statement;
class Transaction;
} // namespace tolvana::db

class TDataEntity;
class TEntityLookup;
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
// "No se pudo realizar el cambio" followed by its cause, rolls back retaining, drops the cached
// change and records the failure (lastChangeFailed, lastChangeError), so code that posts in a
// batch can tell the write was lost. A modify or delete applies only to the row as it was read
// (the update object's row check); when another user changed, deleted or holds the row, the entity
// is reloaded too, so it shows what is stored now.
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
    bool hasDataBase() const { return Query->hasDatabase(); }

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

    // ---- Entity lookups (one descriptor per lookup the class describes, made at initialize())
    virtual TEntityLookup *NewLookupData();
    // Describes lookup Index: the owner's code and description fields, the lookup entity's `Clase`
    // and its key and description field names. None here.
    virtual void LookupData(int Index, tolvana::data::Field *&CodeField,
                            tolvana::data::Field *&DescriptionField, QString &LookupClase,
                            QString &LookupKeyName, QString &LookupDescriptionName);
    // Wires every descriptor (closes the entity first; the caller opens it again).
    virtual void SetLookupData();
    int EntityLookupCount() const { return getLCount(); }
    int getLCount() const { return static_cast<int>(FLookups.size()); }
    TEntityLookup *getLData(int Index) const;
    // The lookup whose computed description a field shows, or nullptr.
    TEntityLookup *getFieldLookup(const tolvana::data::Field *Field) const;
    // Text handler of computed description fields: the description, only for display and only
    // while lookup calculation is on and the field is visible; empty otherwise.
    void GetLookupText(tolvana::data::Field &Sender, QString &Text, bool DisplayText);
    virtual void BeforePrint() {}
    virtual void AfterPrint() {}
    // The required-field check: a required field without content fails with "Debe especificar un
    // contenido para %s" (shown when ShowMessage is set, else recorded as invalid).
    virtual bool ValidFieldContent(tolvana::data::Field *Field, bool ShowMessage);
    virtual void SavePrefs();
    virtual void LoadPrefs();
    // Whether the update statements are all placeholders ("NOINSERT", "NOUPDATE", "NODELETE").
    bool readOnlyRule() const;

    // ---- Sorting (groups of fields; each field's Tag holds its direction: negative descending)
    virtual int SortGroupsCount();
    virtual void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List);
    virtual void SetUpSortGroupAction(int Index, tolvana::ui::Action *Action);
    virtual void SortGroupActionUpdate(tolvana::ui::Action &Sender);
    virtual void SortGroupActionExecute(tolvana::ui::Action &Sender);
    virtual void UpdateSort();
    virtual int FieldInSort(tolvana::data::Field *Field);
    virtual bool ChangeFieldSort(tolvana::data::Field *Field);
    virtual bool SortWithField(tolvana::data::Field *Field);
    const QList<tolvana::data::Field *> *GetSortFields(int Index) const;
    tolvana::ui::Action *GetSortAction(int Index) const;
    bool GetSortAscending(int Index) const;
    void SetSortAscending(int Index, bool Value);
    int SortGroupCount();
    int SortGroup() const { return FCurrentSort; }
    void setSortGroup(int Value);
    int SortFieldCount() const;
    TNotifyEvent OnSortChange;

    // ---- Searching and filtering
    virtual bool Locate(TFieldMatchList &Matches);
    virtual bool DoLocate(TFieldMatchList &Matches);
    virtual bool Lookup(TFieldMatchList &Matches, TFieldMatchList &Results);
    virtual bool DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results);
    virtual void Filter(TFieldMatchList &Matches, bool Add);
    virtual void DoFilter(TFieldMatchList &Matches, bool Add);
    virtual void ApplyFilter(const QString &Filter, tolvana::data::Query *Query,
                             const QString &Old);
    virtual void ClearFilter(const QString &Filter, tolvana::data::Query *Query);
    virtual void ClearFilter();
    virtual int Count();
    // The condition text of the matches; the equalities' values (with their fields) go to Values.
    // Throws DataError for an operator outside the known list, a condition without a field or a
    // value that does not fit its field.
    void MakeFilter(TFieldMatchList &Matches, QList<QPair<QString, QVariant>> &Values,
                    QString &Text);
    bool CheckLookup(TFieldMatchList &Matches);
    bool Buscando() const { return FInLookup; }
    // Lookup calculation while searching (computed descriptions); completed by the entity lookups.
    bool CalcularLookups() const { return FDoCalcLookups > 0; }
    void setCalcularLookups(bool Value);
    bool forceInSort() const { return FForceInSort; }

    // ---- Actions, validation and preferences
    virtual bool ActionUpdate(tolvana::ui::Action *Action);
    bool ValidMayorCero(tolvana::data::Field *Field, bool InPost);
    bool ValidFecha(tolvana::data::Field *Field, bool InPost, const QDateTime &LowerBound,
                    const QDateTime &UpperBound);
    void AddInvalid(tolvana::data::Field *Field, const QString &Message);
    void RemoveInvalid(tolvana::data::Field *Field);
    tolvana::data::Field *GetInvalidField(int Index) const;
    QString GetInvalidMessage(int Index) const;
    void setOnPrint(TNotifyEvent Handler);

    // ---- Properties
    bool segundoPlano() const { return FSegundoPlano; }
    void setSegundoPlano(bool Value) { FSegundoPlano = Value; }
    IPrefStore *PrefStore() const { return FPrefStore; }
    virtual void SetPrefSave(IPrefStore *Store);
    bool CommitUpdates() const { return FCommUpd; }
    void setCommitUpdates(bool Value) { FCommUpd = Value; }
    bool calcCleaned() const { return FCalcCleaned; }
    // The lookup query follows Query; only possible when it has a master data source.
    bool ShowLookups() const;
    void setShowLookups(bool Value);
    QString CurrentFilter() const { return FCurrentFilter; }
    // Field name and value of each equality of the current filter: the defaults of a new record.
    QList<QPair<QString, QVariant>> &currentFilters() { return FCurrentFilters; }
    // The invalid-field list: message and field.
    int InvalidCount() const { return FInvalids.size(); }
    QList<QPair<QString, tolvana::data::Field *>> &invalids() { return FInvalids; }
    // The last post or delete could not be written (its change was dropped), and why.
    bool lastChangeFailed() const { return FLastChangeFailed; }
    QString lastChangeError() const { return FLastChangeError; }

    TNotifyEvent OnDataSetChange;
    TNotifyEvent OnCreateTable;
    TNotifyEvent OnAlterTable;
    TNotifyEvent OnEntityChanged;
    TNotifyEvent OnPrint; // set through setOnPrint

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
    virtual void QueryUpdateRecord(tolvana::data::Dataset &DataSet,
                                   tolvana::data::UpdateKind UpdateKind,
                                   tolvana::data::UpdateAction &UpdateAction);
    virtual void QueryUpdateError(tolvana::data::Dataset &DataSet, const std::exception &E,
                                  tolvana::data::UpdateKind UpdateKind,
                                  tolvana::data::UpdateAction &UpdateAction);
    // The search of DoLocate and DoLookup on a given dataset (the live query, or an in-memory
    // copy).
    bool locateIn(tolvana::data::Dataset &DataSet, TFieldMatchList &Matches);
    bool lookupIn(tolvana::data::Dataset &DataSet, TFieldMatchList &Matches,
                  TFieldMatchList &Results);
    // Turns conditions on computed descriptions into conditions on their codes (entity lookups).
    virtual void resolveLookupConditions(TFieldMatchList &Matches);
    // Frees every lookup descriptor (their fields get their own handlers back).
    void freeLookups();
    void buildSortGroups();
    void ActionsUpdate(tolvana::ui::Action &Action, bool &Handled);
    void AOrdenarUpdate();
    // Applies the dataset's cached change and commits, or rolls back and drops it (true: written).
    bool applyChange(tolvana::data::Dataset &DataSet);
    void focusFirstField(tolvana::data::Dataset &DataSet);

    QList<QPair<QString, tolvana::data::Field *>> FInvalids;
    QList<QPair<QString, QVariant>> FCurrentFilters;
    QString FCurrentFilter;
    int FCurrentSort = -1;
    bool FReadOnly = false;
    bool FCommUpd = true;
    bool FForceInSort = true;
    bool FCalcCleaned = false;
    bool FShowingLookups = false;
    bool FSegundoPlano = false;
    IPrefStore *FPrefStore = nullptr;
    QList<QList<tolvana::data::Field *>> FSortGroups;
    QList<tolvana::ui::Action *> FSortActions;
    bool FSortGroupsBuilt = false;
    bool FInLookup = false;
    int FDoCalcLookups = 0;
    QList<TEntityLookup *> FLookups;
    bool FCalcLookups = false; // a description field is computed
    bool FInCalc = false;      // a description is being computed
    // Computed description fields and their lookups (the fields' tags hold sort directions).
    QHash<const tolvana::data::Field *, TEntityLookup *> FLookupFields;
    friend class TEntityLookup;

private:
    // What ApplyFilter put into a query's statement, so ClearFilter takes out exactly that.
    struct AppliedFilter
    {
        QString filter;
        qsizetype at = -1;
        QString inserted;
        bool bracketed = false; // the base condition was put in brackets; "(" ends `inserted`
    };
    QHash<const tolvana::data::Query *, AppliedFilter> FApplied;
    std::unique_ptr<tolvana::db::Statement> FCnt;

    void SourceStateChange();
    bool FInitialized = false;
    bool FLastChangeFailed = false;
    QString FLastChangeError;
    bool FLastChangeByOther = false; // another user changed, deleted or holds the row
};

template <typename T> TDataEntity *TEntityClassOf<T>::Create(QObject *Owner) const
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
