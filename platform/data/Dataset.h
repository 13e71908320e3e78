#pragma once

#include "platform/data/Field.h"
#include "platform/platform_global.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvana::data {

class PackedRow;
class UpdateSql;

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class UpdateKind { Modify, Insert, Delete };
// What a per-record update hook decided.
enum class UpdateAction {
    Fail,    // the error stands: apply stops and the error reaches the caller
    Abort,   // apply stops silently (Abort)
    Skip,    // leave this row pending and go on
    Applied, // the hook wrote the row itself
    Retry,   // run the statement again (update-error hook only)
};

namespace locate {
enum Option { CaseInsensitive = 1, PartialKey = 2 };
}
using LocateOptions = int;

// A position that survives a close and reopen: the values of the key fields (every data field
// when none are set) plus the row number, used when the row is gone.
struct TOLVANA_PLATFORM_EXPORT Bookmark
{
    QVariantList key;
    int row = -1;
    bool isValid() const { return row >= 0; }
};

// A dataset: fields, a cursor over cached rows, the edit states and their events, cached updates.
// Query reads its rows from the database; MemoryDataset keeps them in memory; both stand behind
// this one interface, so code above can switch between them at run time.
//
// A dataset may read its rows as they are needed (canFetchMore, fetchMore): moving forward, last,
// locate, lookup, a bookmark to a row not read yet and recordCount read on as far as they need;
// views read on through fetchMore. Row numbers count the rows read so far.
//
// Rows changed, inserted or deleted stay pending, with their original values, until
// commitUpdates() after the transaction that applied them committed; cancelUpdates() returns every
// pending row to the values read, also rows whose statements were already run and then rolled
// back.
//
// Event handlers are assignable functions (read, keep, replace, restore); a handler may remove
// itself while it runs. A Before* handler that throws cancels the operation; Abort is the quiet
// way.
class TOLVANA_PLATFORM_EXPORT Dataset : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(Dataset &)>;
    using UpdateRecordHandler = std::function<void(Dataset &, UpdateKind, UpdateAction &)>;
    using UpdateErrorHandler =
        std::function<void(Dataset &, const std::exception &, UpdateKind, UpdateAction &)>;

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // ---- Fields
    int fieldCount() const { return static_cast<int>(m_fieldList.size()); }
    Field *field(int index) const;
    Field *findField(const QString &name) const;   // case-insensitive; nullptr when missing
    Field *fieldByName(const QString &name) const; // throws DataError when missing
    const std::vector<Field *> &fields() const { return m_fieldList; }
    // Declared fields are made before opening and kept across opens; without them the dataset
    // makes one field per column when it opens, and frees them when it closes.
    Field *addField(const QString &name, db::FieldType type, FieldKind kind = FieldKind::Data,
                    int size = 0);
    // Adds a field of a subclass; the dataset owns it.
    Field *addField(std::unique_ptr<Field> field);
    void removeField(Field *field);
    bool hasDeclaredFields() const { return m_declaredFields; }
    // Fields that identify a row for bookmarks and reloads (";" list); empty means every data
    // field.
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString &fields) { m_keyFields = fields; }

    // ---- State
    DatasetState state() const { return m_state; }
    bool isActive() const { return m_state != DatasetState::Inactive; }
    bool isEditing() const
    {
        return m_state == DatasetState::Edit || m_state == DatasetState::Insert;
    }
    void open();
    void close();
    void setActive(bool active);
    // Closes and opens again, going back to the same row when it is still there.
    void refresh();

    // ---- Navigation
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance); // answers the rows actually moved, negative backwards
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount() const; // reads every row first
    // Rows read so far (inserted ones included): what views show.
    int fetchedCount() const { return static_cast<int>(m_rows.size()); }
    // Whether rows remain to be read.
    virtual bool canFetchMore() const { return false; }
    // Reads at least count more rows when there are (as many as the dataset reads at a time);
    // answers how many came. Views hear of them through rowsInserted.
    int fetchMore(int count = 1);
    int currentRow() const { return m_current; } // -1 when empty or inactive
    void setCurrentRow(int row);

    Bookmark bookmark() const;
    // False when the row is no longer there: the cursor then stays on the nearest row.
    bool gotoBookmark(const Bookmark &bookmark);
    bool bookmarkValid(const Bookmark &bookmark) const;

    // Fields are ";"-separated names; values one per field (a single QVariant for one field).
    bool locate(const QString &fields, const QVariant &values, LocateOptions options = 0);
    // Exact match; the cursor stays; NULL when not found; a list for several result fields.
    QVariant lookup(const QString &keyFields, const QVariant &keyValues,
                    const QString &resultFields);

    // ---- Editing
    void edit();
    void insert(); // before the current row
    void append(); // after the last row
    void post();
    void cancel();
    void deleteRecord();
    // Whether the dataset may be changed at all (a read-only dataset refuses edit, insert, delete).
    bool canModify() const { return !m_readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isModified() const { return m_modified; }
    // Runs the calculated-fields handler and the lookups for the current record now.
    void calculateFields();
    bool autoCalcFields() const { return m_autoCalcFields; }
    void setAutoCalcFields(bool on) { m_autoCalcFields = on; }

    // ---- Cached updates
    UpdateStatus updateStatus() const; // of the current row
    virtual bool updatesPending() const;
    UpdateSql *updateObject() const { return m_updateObject; }
    void setUpdateObject(UpdateSql *update);
    // Writes every pending row, in the order the changes were made. Throws on the first failure
    // (after the update-error hook); rows stay pending until commitUpdates().
    virtual void applyUpdates();
    // The transaction that applied the rows committed: they are no longer pending.
    virtual void commitUpdates();
    // Every pending row back to what was read; inserted rows go, deleted rows come back.
    virtual void cancelUpdates();

    // ---- Controls
    void disableControls();
    void enableControls(); // notifications held meanwhile are delivered when the count is back to 0
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- Event handlers
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, beforeEdit, afterEdit;
    Handler beforePost, afterPost, beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete, beforeScroll, afterScroll;
    Handler onNewRecord, onCalcFields;
    UpdateRecordHandler onUpdateRecord;
    UpdateErrorHandler onUpdateError;

    // ---- For fields and subclasses
    QVariant fieldValue(const Field *field) const;
    QVariant fieldOldValue(const Field *field, bool *has = nullptr) const;
    void setFieldValue(Field *field, const QVariant &value);
    // The value of a field in any row, for views (calculated fields included).
    QVariant rowValue(int row, const Field *field) const;
    // The text of a field in any row, as text() or displayText() would give it with the cursor
    // on that row: the get-text handler runs with the record pointed at that row.
    QString rowText(int row, const Field *field, bool display) const;
    UpdateStatus rowStatus(int row) const;

signals:
    void stateChanged();
    // The current record's field changed (nullptr: the whole record).
    void fieldChanged(tolvana::data::Field *field);
    // The cursor moved to another row.
    void currentRowChanged(int row);
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    // Rows and fields were replaced wholesale (open, close, refresh, held notifications).
    void reset();
    // Controls write what the user typed into the record before it is posted.
    void updateRecordRequested();

protected:
    // A row the dataset read, defined in the layer's private header so its storage stays out of
    // this interface.
    struct Row;

    // Subclasses fill the rows when the dataset opens. They add fields (when none are declared)
    // through makeFieldForColumn and report which value slot each data field reads.
    virtual void openData() = 0;
    virtual void closeData() {}
    // Appends at least count more rows through appendFetchedRow, when canFetchMore().
    virtual void readMoreRows(int count) { Q_UNUSED(count) }
    // The value a subclass wrote as a DeferredValue into slot, read when it is first asked for
    // (then kept in the row).
    virtual QVariant readDeferred(int slot, quint64 handle) const;
    // Reads now every value still deferred in the rows held, pending ones included.
    void readDeferredValues();
    // The slots that identify a row: the key fields' (every data slot when none are set); empty
    // when a key field is missing.
    std::vector<int> keySlots() const;
    // The row read so far whose key slots hold these values; -1 when none.
    int findKey(const QVariantList &key) const;
    // Runs the update object's statement for the row, or the subclass's own writing.
    virtual void applyRow(UpdateKind kind);
    // A whole new row from the values read, one per slot; the vector may be reused for the next.
    void appendFetchedRow(const std::vector<QVariant> &values);
    void reserveRows(size_t count);
    Field *makeFieldForColumn(const QString &name, db::FieldType type, int size, int scale,
                              bool required);
    // Drops the rows without touching fields or state (a re-fetch in place).
    void clearRows();
    // Called after rows were refilled while open: back to the bookmarked row or the nearest.
    void rowsReloaded(const Bookmark &position);
    // For a subclass that decides itself which rows are in rows() and in what order (the
    // in-memory dataset): these keep the cursor on its row and tell views row by row.
    std::unique_ptr<Row> takeRow(int row);          // out of rows(); the subclass keeps it
    void putRow(int row, std::unique_ptr<Row> put); // into rows() at that index
    void moveRow(int from, int to);                 // to: its index once moved
    // Rows reordered or filtered wholesale: the cursor goes to current when it is still there,
    // else to the row at fallback; views start over.
    void rowsRearranged(const Row *current, int fallback);
    // Lookups and calculated fields for a row other than the current one.
    void calculateRow(Row &row) { calcRow(row); }
    // Hooks, no-ops here. A new record's buffer is ready, before onNewRecord.
    virtual void initNewRecord() {}
    // The current row was just posted (inserted: it is new), before afterPost.
    virtual void rowPosted(bool inserted) { Q_UNUSED(inserted) }
    // deleteRecord took the row out of rows(). A subclass keeping its own change log takes it
    // (resets the pointer); otherwise the row stays pending here.
    virtual void rowDeleted(std::unique_ptr<Row> &row) { Q_UNUSED(row) }
    int slotCount() const;
    // The slot of a field in Row::values; data fields come first, in field order.
    int slotOf(const Field *field) const;
    // Binds every field to its slot; subclasses call it once their fields are made.
    void bindSlots();
    void setState(DatasetState state);
    // A subclass that arranges rows() itself: the changed rows are found again by a walk.
    std::vector<std::unique_ptr<Row>> &rows()
    {
        m_changedKnown = false;
        return m_rows;
    }
    // Whether a handler that throws may be swallowed during teardown.
    bool m_destroying = false;

private:
    friend class Field;
    friend class UpdateSql;
    void notifyField(Field *field);
    // values holds every slot; or, for a cached row, only the calculated ones and the data slots
    // are read from dataRow.
    void calcRow(std::vector<QVariant> &values, const PackedRow *dataRow = nullptr);
    void calcRow(Row &row);
    void runLookups(std::vector<QVariant> &values);
    void call(const Handler &handler);
    // Posts or cancels a pending edit before the cursor moves.
    void checkBrowse();
    void checkRequired();
    void emitHeld();
    void moveTo(int row, bool bofFlag, bool eofFlag);
    void startInsert(int at);
    bool rowMatches(const Row &row, const std::vector<const Field *> &fields,
                    const QVariantList &values, LocateOptions options) const;
    QVariantList normalise(const std::vector<const Field *> &fields,
                           const QVariantList &values) const;
    int findRow(const QString &fieldNames, const QVariant &values, LocateOptions options) const;
    // readOn: rows not read yet are read until the row is found.
    int bookmarkRow(const Bookmark &bookmark, bool readOn = true) const;
    // Reads on until count rows are held, or none remain. Rows are a cache of the result, so
    // const operations (a count, a search) may fill it.
    void loadRows(int count) const;
    void loadAllRows() const;
    // A slot of a cached row; a deferred value is read now and kept in the row.
    QVariant storedValue(const PackedRow &values, int slot) const;
    void readDeferredRow(Row &row) const;
    std::vector<const Field *> fieldList(const QString &names) const;
    void setCurrentInternal(int row);
    void checkActive() const;
    // The rows of m_rows that may have changes pending, each marked listed: applying and
    // committing cost what changed, not every row read.
    void listChanged(Row &row);
    void unlistChanged(Row &row);
    void forgetChanged();
    const std::vector<Row *> &changedRows();

    std::vector<std::unique_ptr<Field>> m_ownedFields;
    std::vector<Field *> m_fieldList;
    std::vector<int> m_slots; // per field, its slot in Row::values
    int m_dataSlots = 0;
    bool m_declaredFields = false;
    QString m_keyFields;

    std::vector<std::unique_ptr<Row>> m_rows;
    std::vector<std::unique_ptr<Row>> m_deletedRows; // deleted, pending
    std::vector<int> m_deletedPositions;
    DatasetState m_state = DatasetState::Inactive;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_autoCalcFields = true;
    quint64 m_changeCounter = 0;
    std::vector<Row *> m_changed; // see changedRows()
    bool m_changedKnown = true;   // false: a walk finds them again

    // The record being edited or inserted.
    std::vector<QVariant> m_buffer;
    std::vector<QVariant> *m_calcValues = nullptr; // the row being calculated
    const PackedRow *m_calcRow = nullptr;          // its data slots, when it is a cached row
    Row *m_applyRow = nullptr;                     // the row being written by applyUpdates

    UpdateSql *m_updateObject = nullptr;
    int m_disableCount = 0;
    bool m_heldReset = false;
    bool m_heldScroll = false;
    // Rows read while a reset is about to be told: views hear of them with it.
    bool m_quietFetch = false;
};

} // namespace tolvana::data
