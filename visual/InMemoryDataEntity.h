#pragma once

#include "entity/RelatedDataEntity.h"
#include "entity/RelatedLookup.h"
#include "visual/tarsine_global.h"

#include <QByteArray>
#include <QPointer>
#include <QVariant>
#include <vector>

namespace tolvana::data {
class MemoryDataset;
class Query;
} // namespace tolvana::data

class TInMemoryData;

// An entity that may work on a client-side copy of its rows (a memory dataset) instead of its live
// query. In that mode `Source` and `LookupSource` show the copy, and browsing, local filters,
// locate, lookup, sort groups (as indexes of the copy), the link to the parent entity and the
// provisional keys of new rows all run on it. Nothing written on the copy reaches the database:
// the live query stays as it was read.
//
// The mode is off unless the class-level switch `CanUseInMemory` is on when an instance is made;
// nothing in the system switches it on. With the mode off the entity is a related entity whose
// lookups are `TInMemoryLookup` descriptors.
class TARSINE_EXPORT TInMemoryDataEntity : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TInMemoryDataEntity)
public:
    explicit TInMemoryDataEntity(QObject *Owner = nullptr);
    ~TInMemoryDataEntity() override;

    static QString Clase() { return QStringLiteral("EntidadEnMemoria"); }

    // Class-level switches, each answering its previous value. CanUseInMemory is read by every
    // new instance; CanCopyDataBase whenever a copy is built or refreshed: on, every copy of a
    // class shares one full in-memory table; off, each copy reads the whole table itself.
    static bool CanUseInMemory(bool Value);
    static bool CanCopyDataBase(bool Value);

    bool UseInMemoryData() const { return FUseInMemory; }
    // Switching off drops the copy at once; switching on builds it at the next Open.
    virtual void SetUseInMemory(bool Value);
    // The copy, or nullptr.
    tolvana::data::MemoryDataset *myData() const { return FMyData; }
    // The child-side link fields to the parent (";" list), empty without a parent.
    QString parentSort() const { return FParentSort; }

    // Selects the copy's index for the current sort group, or the parent link's index.
    virtual void LocalUpdateSort();
    // A ";"-prefixed field list with the parent link fields moved to its front, without the
    // leading ";" (a master link needs its fields at the front of the active index).
    virtual QString IndexFields(const QString &List);
    virtual void CreateDataSet();
    virtual void FreeDataSet();
    // The class's shared data (made, owned by this entity, when there is none yet).
    virtual TInMemoryData *GetMainData();
    // Builds Copy afresh: the fields of Query (and the computed fields of Lookup when it follows
    // a master), the query's handlers.
    void CreateCDSasQ(tolvana::data::MemoryDataset *&Copy, tolvana::data::Query *Query,
                      tolvana::data::Query *Lookup);
    // Every lookup rebinds its fields to the dataset `Source` shows.
    void resetLookupData();

    bool GetActive() const override;
    void SetReadOnly(bool Value) override;
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    bool DoLocate(TFieldMatchList &Matches) override;
    bool DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results) override;
    void DoFilter(TFieldMatchList &Matches, bool Add) override;
    using TRelatedDataEntity::ClearFilter;
    void ClearFilter() override;
    void EntityChanged() override;
    TEntityLookup *NewLookupData() override;
    void SetLookupData() override;
    void CleanCalculatedFields() override;
    void Open() override;
    void UpdateSort() override;
    void SetUpParentDataSource(TRelatedDataEntity *Parent) override;
    bool VerifyRelatedStatus(tolvana::ui::Action *Action, bool Toggle) override;

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    // On the copy: the checks only; the generators are not drawn, nothing is written.
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    // On the copy: only the edit is undone; the other changes made in memory stay.
    void QueryAfterCancel(tolvana::data::Dataset &DataSet) override;

    tolvana::data::MemoryDataset *FMyData = nullptr;
    QString FParentSort;
    bool FCreated = false;
    bool FUseInMemory = false;

private:
    void fillCopy();
    bool isCopy(const tolvana::data::Dataset &DataSet) const;
    tolvana::data::Dataset::Handler FQueryCalc;
};

// The data a class's in-memory copies share: the full table in copy-all mode, the query that
// reads the whole table, and the provisional key counters of the class. Owned by the entity that
// first asked for it; registered, by the owner's `Clase`, while it lives.
class TARSINE_EXPORT TInMemoryData : public QObject
{
    Q_OBJECT
public:
    // Owner must be an entity; otherwise construction fails with a silent abort.
    explicit TInMemoryData(QObject *Owner);
    ~TInMemoryData() override;

    tolvana::data::MemoryDataset *InMemoryCopy;
    tolvana::data::Query *FullQuery;

    // The registered data of that class (exact name), or nullptr.
    static TInMemoryData *getData(const QString &Clase);
    QString ClaseEntidad() const { return getClase(); }
    bool Active() const { return getActive(); }

    virtual void setUpFullQuery();
    // Reads the whole table; CopyAll also loads it into InMemoryCopy. Failures are logged and
    // swallowed: the copies then start empty.
    virtual void Open(bool CopyAll);
    // The dataset copies read their rows from.
    virtual tolvana::data::Dataset *getProvider();
    virtual tolvana::data::MemoryDataset *getLocalCopy();

    // The table a statement reads: upper case, after the first " FROM ", up to a blank or ",".
    static QString getTableName(const QString &Text);
    // The statement without its condition: up to and including " FROM ", then the table (and its
    // alias, when it has one); a statement without " WHERE " stays whole (upper case).
    static QString getTableSelect(const QString &Text);
    QString getClase() const;
    bool getActive() const;
    // The owner's generator fields (names); the counters are recomputed from the table.
    void SetUpSeqFields(const QStringList &Fields);
    void SetUpFakeSeqs();
    // Each counter grows by one and goes into its field of the record.
    void SetSeqValues(tolvana::data::Dataset &DataSet);
    qint64 fakeSeq(int Index) const { return FFakeSeqs.value(Index); }

private:
    QPointer<TDataEntity> FOwner;
    QList<qint64> FFakeSeqs;
    QStringList FSequencedFields;
};

// The lookup descriptor of in-memory entities: it keeps the owner's copy in step when a lookup
// writes into it while browsing, and can rebind its fields to the copy's.
class TARSINE_EXPORT TInMemoryLookup : public TRelatedLookup
{
public:
    explicit TInMemoryLookup(TDataEntity *Entity);

    void FieldValidate(tolvana::data::Field &Sender) override;
    void SetLookupResult(const QVariant &Value, tolvana::data::Field *Field) override;
    // The code and description fields become DataSet's fields of the same names.
    virtual void resetFields(tolvana::data::Dataset *DataSet);
};

// One character per element of the list (the low byte of its integer value).
TARSINE_EXPORT void VarArrayToString(const QVariant &Array, QString &Text);
// The plain text of rich-text data (single-byte RTF); data that is not RTF is taken as
// Windows-1252 text.
TARSINE_EXPORT void RichDataToString(const QByteArray &Data, QString &Text);
