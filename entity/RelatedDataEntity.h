#pragma once

#include "entity/DataEntity.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

namespace tolvana::data {
class Dataset;
class Field;
class UpdateSql;
} // namespace tolvana::data

// A key field of an entity's query that a database generator fills.
class QUOREL_EXPORT TSequencedData
{
public:
    TSequencedData() = default;
    TSequencedData(const QString &FieldName, const QString &SequenceName)
        : FieldName(FieldName), SequenceName(SequenceName)
    {}
    QString FieldName;
    QString SequenceName;
};

// An entity tied to others:
// - a filter parent (`ParentEntity`) whose current record picks this entity's rows: the query's
//   parameters named like the parent's fields take their values, and a new row takes the parent's
//   key;
// - filter children, which follow this entity's current record the same way;
// - update parents and update children: when an update parent writes an insert, modify or delete,
//   each update child may refuse it (rows of the child still use the key) and runs its own
//   statements before and after the parent's, in the parent's transaction;
// - generator keys: a provisional value (the generator's current value + 1) when a row is
//   inserted, the generator's next value when the row is written;
// - a free filter whose words are checked against operators, literals and the allowed fields.
//
// Relations are weak both ways: either side may go first, in any order.
class QUOREL_EXPORT TRelatedDataEntity : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TRelatedDataEntity)
public:
    explicit TRelatedDataEntity(QObject *Owner = nullptr);
    ~TRelatedDataEntity() override;

    static QString Clase() { return QStringLiteral("EntidadRelacionada"); }

    // This entity's statements for an update parent's change, per kind: run after (ABMPosParent)
    // and before (ABMPreParent) the parent's own statement. ":field" takes the parent's value being
    // written, ":OLD_field" the parent's value as read. A script is split at lines that are exactly
    // ";" (a first line ";" keeps the rest whole), and each piece may change any number of rows.
    tolvana::data::UpdateSql *ABMPosParent;
    tolvana::data::UpdateSql *ABMPreParent;

    // ---- Relations
    TRelatedDataEntity *ParentEntity() const { return FParent.data(); }
    virtual void SetFilterParent(TRelatedDataEntity *Parent);
    // Raises EEntityException when the entity already has a parent of another class.
    virtual void AddUpdateParent(TRelatedDataEntity *Parent);
    virtual void AddChild(TRelatedDataEntity *Child, TEntityType Role);
    virtual void RemoveChild(TRelatedDataEntity *Child);
    virtual void RemoveParent(TRelatedDataEntity *Parent);
    // etMain: the filter children; any other role: the update children.
    int GetChildCount(TEntityType Role) const;
    TRelatedDataEntity *GetChild(TEntityType Role, int Index) const;
    int updateParentCount() const;
    TRelatedDataEntity *getUpdateParent(int Index) const;

    // The update parent's dataset that parent statements read their parameters from.
    virtual tolvana::data::Dataset *GetParentDataSet();
    virtual void SetParentDataSet(tolvana::data::Dataset *DataSet);
    tolvana::data::Dataset *ParentDataSet() { return GetParentDataSet(); }

    // ---- Parent statements
    virtual void ApplyParentPreUpdate(tolvana::data::UpdateKind UpdateKind);
    virtual void ApplyParentPosUpdate(tolvana::data::UpdateKind UpdateKind);
    virtual void BeforeParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                          tolvana::data::UpdateKind UpdateKind,
                                          tolvana::data::UpdateAction &UpdateAction);
    virtual void AfterParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                         tolvana::data::UpdateKind UpdateKind,
                                         tolvana::data::UpdateAction UpdateAction);
    QString NoParentUpdateMsg() const { return FNoParentUpdateMsg; }
    void SetNoParentUpdateMsg(const QString &Value) { FNoParentUpdateMsg = Value; }

    // ---- The field pairs of the parent link
    virtual void SetUpParentDataSource(TRelatedDataEntity *Parent);
    virtual void SetUpChildFields();
    // Whether a master name of the pairs is this one (case-insensitive).
    bool isMasterField(const QString &Name);
    // The names of pair Index, empty when out of range. With no pairs yet and a parent set, the
    // entity is opened first so they get derived.
    QString getMasterFieldName(int Index);
    QString getChildFieldName(int Index);
    int fieldPairCount() const { return static_cast<int>(FMasterChildFields.size() / 2); }

    // ---- Generator keys
    // Describes the generator field of that index; leaving Data null means there is none.
    virtual void SequencedData(int Index, TSequencedData *&Data);
    virtual void ClearSeqData();
    int sequencedCount() const { return static_cast<int>(FSequencedFields.size()); }

    // ---- Lookups
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName) override;
    // The six-argument description, plus the index of the lookup this one depends on (-1: none).
    virtual void LookupData(int Index, tolvana::data::Field *&CodeField,
                            tolvana::data::Field *&DescriptionField, QString &LookupClase,
                            QString &LookupKeyName, QString &LookupDescriptionName, int &DependsOn);
    TEntityLookup *NewLookupData() override;

    // ---- Usability, locate, refresh
    // Whether the entity may be used now: not while its parent is being edited or inserted or has
    // no rows; without a parent, not while one of its filter children is being edited. With
    // Toggle, the query's controls are held while the entity is unusable because of an edit. A
    // refresh waiting for the entity to be usable runs here.
    virtual bool VerifyRelatedStatus(tolvana::ui::Action *Action, bool Toggle);
    // Opens the parent when closed and lets its held notifications reach this entity.
    virtual void VerifyActiveParent();
    virtual void AddParentMatch(TFieldMatchList &Matches);
    bool DoLocate(TFieldMatchList &Matches) override;
    bool DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results) override;
    // Asks for a reload that keeps the position; it waits until the entity is usable and no edit or
    // insert of its own is in progress.
    void Refresh();
    bool refreshPending() const { return FPendingRefresh; }
    virtual void DoRefresh();
    // Reloads at once, or, while an edit or insert is in progress, once it ends (as Refresh).
    virtual void RefreshDataSet();
    void EntityChanged() override;
    // DoRefresh also keeps each filter child on its record.
    bool PreserveChildPos = false;

    // ---- Free filter
    // The fields a free filter may name, ";"-separated; none by default (no free filter).
    virtual void getComplexFilterFields(QString &Text);
    // Applies a free condition in place of the simple filter. Refused (false, nothing changed)
    // unless every word is an operator of the fixed list, a number, a single-quoted text or an
    // allowed field, and the brackets balance. Blank text takes the free filter away. A condition
    // that the database then refuses leaves the previous statement in place and throws.
    virtual bool ComplexFilter(const QString &Text);
    QString currentComplexFilter() const { return FCurrentComplex; }
    QString canComplex() const { return FCanComplex; }

    virtual bool ValidFilterParent(const TDataEntityClass &Class);
    virtual void SetUpPrePosABM() {}

    void Open() override;
    void CleanUp() override;

protected:
    void DataModuleCreate() override;
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    // Both run a refresh that waited for the edit or insert to end.
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterCancel(tolvana::data::Dataset &DataSet) override;
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;
    void QueryUpdateRecord(tolvana::data::Dataset &DataSet, tolvana::data::UpdateKind UpdateKind,
                           tolvana::data::UpdateAction &UpdateAction) override;
    // The action list's update handler: the base rules, then no data-set action while unusable.
    void ActionsUpdate(tolvana::ui::Action &Action, bool &Handled);

    // Flattened pairs: entry 2i the parent's (master) field for parameter i, entry 2i+1 this
    // entity's (child) field compared with it (may be empty).
    QStringList FMasterChildFields;

private:
    using EntityList = QList<QPointer<TRelatedDataEntity>>;
    static QList<TRelatedDataEntity *> live(const EntityList &List);
    QStringList pairsFor(tolvana::data::Dataset *ParentDataSet);
    bool hasRowsFor(tolvana::data::Dataset &ParentDataSet);
    void runParentScript(const QStringList &Script);
    void dropChild(TRelatedDataEntity *Child, bool FromUpdateChildren, bool FromFilterChildren);
    void unlink();
    void holdControls(bool Hold);
    // The query or the dataset the entity shows is being edited or inserted.
    bool editInProgress() const;
    void runPendingRefresh();

    QPointer<TRelatedDataEntity> FParent;
    std::vector<std::unique_ptr<TSequencedData>> FSequencedFields;
    EntityList FUpdParents;
    EntityList FChilds;
    EntityList FFilterChilds;
    QPointer<tolvana::data::Dataset> FParentDataSet;
    QString FCanComplex;
    QString FNoParentUpdateMsg;
    QString FCurrentComplex;
    bool FPendingRefresh = false;
    bool FInPost = false;
    bool FRefreshing = false;
    bool FControlsHeld = false;
    bool FDestroying = false;
};
