#pragma once

#include "platform/data/Dataset.h"
#include "platform/data/FilterExpression.h"
#include "platform/data/IndexDef.h"
#include "platform/platform_global.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tolvana::data {

class DataSource;

// A dataset whose rows live in memory: filled from another dataset, or from nothing with declared
// fields, and never written to a database. It stands behind the Dataset interface like a Query, so
// an entity can hold its rows here instead.
//
// The rows are kept in a store that clones share: each clone has its own cursor, order, filter and
// master, and sees what the others post at once. Whichever is freed last frees the rows. The store
// also keeps the rows across close and open; refresh() shows them again.
//
// Which rows show, and in what order, is this dataset's own: an index (insertion order without
// one), a master whose current values the link fields must equal, and a text filter. A posted row
// moves to its place, or out of sight when it no longer belongs.
//
// Changes are logged as a Query's are (updateStatus, cancelUpdates). applyUpdates only marks the
// pending rows as accepted and commitUpdates settles them, so code written for a Query works
// unchanged; mergeChangeLog() settles everything at once. With logChanges off, each change is
// settled as it is posted or deleted and nothing is pending.
class TOLVANA_PLATFORM_EXPORT MemoryDataset : public Dataset
{
    Q_OBJECT
public:
    // Built-in indexes, always there: insertion order, and the rows not changed followed by the
    // pending ones in the order they were changed.
    static constexpr const char *DefaultOrderIndex = "DEFAULT_ORDER";
    static constexpr const char *ChangeIndex = "CHANGEINDEX";

    explicit MemoryDataset(QObject *parent = nullptr);
    ~MemoryDataset() override;

    // ---- Filling
    // This dataset's fields become copies of the source's: kind, settings, lookup settings and
    // handlers. It closes and stops sharing rows with its clones.
    void copyFieldsFrom(const Dataset &source);
    // The source's fields, then every row the source shows, as unchanged rows; opens. The source
    // is opened for the reading when closed, and closed again after. Calculated fields are
    // worked out by this dataset's own onCalcFields, so set it first.
    void loadFrom(Dataset &source);
    // Opens empty with the declared fields, dropping any rows it had.
    void createDataset();
    // Shares the other's rows with a cursor of its own: fields copied from it, this dataset's own
    // order, filter and master settings kept. Opens. Set onCalcFields first.
    void cloneFrom(MemoryDataset &other);
    bool sharesRowsWith(const MemoryDataset &other) const;
    // Every row the source shows into this dataset's own data fields, matched by name (a field
    // the source lacks stays NULL), as unchanged rows; opens. This dataset's fields stay as they
    // are. Stops sharing rows with its clones.
    void loadRowsFrom(Dataset &source);
    // Shares the other's rows like cloneFrom, keeping this dataset's own fields; their data fields
    // must be the other's (names and types, in order), or opening throws DataError. Opens.
    void shareRowsOf(MemoryDataset &other);

    // ---- Indexes (names compare ignoring case)
    void addIndex(const QString &name, const QString &fields,
                  const QString &descendingFields = QString(), IndexOptions options = 0);
    void deleteIndex(const QString &name); // the built-in ones stay; the active one falls back to
                                           // insertion order
    std::optional<IndexDef> findIndex(const QString &name) const;
    QStringList indexNames() const;
    // The active index; empty for insertion order. Setting one clears indexFieldNames.
    QString indexName() const { return m_indexName; }
    void setIndexName(const QString &name);
    // Ascending on these fields (";" list), in place of a named index.
    QString indexFieldNames() const { return m_indexFieldNames; }
    void setIndexFieldNames(const QString &fields);

    // ---- Master
    // masterFields names the master's fields (";" list); they link to the first fields of the
    // active index, or to this dataset's fields of the same names when the index has fewer. Only
    // rows whose link fields equal the master's current values show (none while the master has no
    // row, or a link value is NULL); a new record takes the master's values.
    DataSource *masterSource() const;
    void setMasterSource(DataSource *source);
    QString masterFields() const { return m_masterFields; }
    void setMasterFields(const QString &fields);

    // ---- Filter (see FilterExpression). A filter that does not parse, or names a field this
    // dataset lacks, throws DataError and the previous one stays.
    QString filter() const { return m_filter.text(); }
    void setFilter(const QString &filter);
    bool isFiltered() const { return m_filtered; }
    void setFiltered(bool on);
    FilterOptions filterOptions() const { return m_filterOptions; }
    void setFilterOptions(FilterOptions options);

    // ---- Change log
    bool logChanges() const { return m_logChanges; }
    void setLogChanges(bool on) { m_logChanges = on; }
    // Every pending change becomes the data: nothing left to cancel.
    void mergeChangeLog();
    // Rows pending: changed, inserted or deleted.
    int changeCount() const;

    bool updatesPending() const override;
    void applyUpdates() override;
    void commitUpdates() override;
    void cancelUpdates() override;

protected:
    void openData() override;
    void closeData() override;
    void initNewRecord() override;
    void rowPosted(bool inserted) override;
    void rowDeleted(std::unique_ptr<Row> &row) override;

private:
    struct Record;
    struct Store;
    enum class Change { Added, Updated, Removed };
    struct RowInfo
    {
        Record *record = nullptr;
        std::unique_ptr<Row> hidden; // the row while it is out of sight; nullptr while in rows()
    };
    struct SortKey
    {
        int slot;
        bool descending;
        Qt::CaseSensitivity cs;
    };
    struct Order
    {
        std::vector<SortKey> keys;
        std::vector<const Field *> fields;
        bool byChange = false;
    };
    struct Link
    {
        QString masterField;
        int slot;
    };

    void attachStore(std::shared_ptr<Store> store);
    void detachStore();
    std::shared_ptr<Store> makeStore() const;
    std::unique_ptr<Row> makeRow(const Record &record);
    void syncState(Row &row, const Record &record) const;
    Row *currentRowPtr();
    int indexOf(const Row *row);
    Row *dropRow(const Record *record);

    Order resolveOrder(const QString &indexName, const QString &indexFieldNames) const;
    void applyOrder(Order order);
    std::vector<Link> linkFor(const Order &order) const;
    std::optional<QVariantList> masterValues() const;
    void masterMoved();
    void bindFilter(FilterExpression &filter) const;

    bool ordered() const { return m_order.byChange || !m_order.keys.empty(); }
    int compareRows(const Row &a, const Row &b) const;
    bool placedBefore(const Row &a, const Row &b) const;
    bool rowShows(const Row &row) const;
    void arrangeRows(const Row *keep);
    void rebuildView(Row *current, int fallback);
    void placeRow(Row *row, bool announceInPlace);

    // What the store tells the clones.
    void recordChanged(Record *record, Change change);
    void resync(Row *current, int fallback);
    void statesSettled();

    std::shared_ptr<Store> m_store;
    std::unordered_map<const Row *, RowInfo> m_info;
    std::unordered_map<const Record *, Row *> m_rowOf;
    int m_dataCount = 0;
    std::optional<quint64> m_insertBefore; // where a record being inserted goes in insertion order

    std::vector<IndexDef> m_indexes;
    QString m_indexName;
    QString m_indexFieldNames;
    Order m_order;

    QPointer<DataSource> m_master;
    QMetaObject::Connection m_masterConnection;
    QString m_masterFields;
    std::vector<Link> m_link;
    std::optional<QVariantList> m_linkValues; // the master's values the rows shown were picked by

    FilterExpression m_filter;
    bool m_filtered = false;
    FilterOptions m_filterOptions = 0;
    bool m_logChanges = true;
};

} // namespace tolvana::data
