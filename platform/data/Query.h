#pragma once

#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

namespace tolvana::db {
class Database;
class Statement;
class Transaction;
} // namespace tolvana::db

namespace tolvana::data {

class DataSource;

// A dataset read from the database by a SELECT with named parameters. Its rows are cached; changes
// are written through its update object (cached updates).
//
// Rows are read in batches as they are needed: opening reads the first batch, and the statement
// keeps its cursor open in the transaction while rows remain (a commit retaining keeps it). A blob
// is read when its value is first asked for: the row keeps its id until then. Before a commit or
// rollback of the transaction (which would close the cursor and make the ids unreadable), the
// query reads the rest of its rows and every blob it still holds by id, so it keeps showing the
// same result. Closing the database or freeing the transaction gives no such chance: the query
// keeps the rows it read, and a blob not read by then cannot be read any more.
//
// A row this query posted can turn up again further on in the result (a new row, or a key that now
// sorts later); the copy held is the one shown, the one read later is skipped.
//
// A master data source makes it a detail: parameters that name a field of the master take that
// field's value from the master's current row, and the query runs again when the master moves.
class TOLVANA_PLATFORM_EXPORT Query : public Dataset
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    db::Database *database() const { return m_database; }
    db::Transaction *transaction() const { return m_transaction; }
    bool hasDatabase() const { return m_database != nullptr; }
    void setDatabase(db::Database *database, db::Transaction *transaction);

    // The statement as lines; editing it closes the query.
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    QString sqlText() const { return m_sql.join('\n'); }
    void setSqlText(const QString &text);
    QString sqlLine(int index) const { return m_sql.value(index); }
    void setSqlLine(int index, const QString &line);

    QStringList parameterNames() const; // from the statement's text, upper-cased
    void setParameter(const QString &name, const QVariant &value);
    QVariant parameter(const QString &name) const;
    void clearParameters();

    DataSource *masterSource() const;
    void setMasterSource(DataSource *source);

    // Reads forward only; rows are still cached, so edits and cancel work as usual.
    bool isUnidirectional() const { return m_unidirectional; }
    void setUnidirectional(bool on) { m_unidirectional = on; }

    // Re-reads the rows without closing (fields and state stay), keeping the position: the result
    // is read again as far as that row.
    void reload();

    // The table and column a data field was read from, as the engine names them; both empty for
    // a field read from an expression, or before the query was first read.
    struct ColumnOrigin
    {
        QString relation;
        QString column;
    };
    ColumnOrigin columnOrigin(const Field *field) const;

    // Rows read at a time; FetchAll reads the whole result, blobs included, when it opens.
    static constexpr int FetchAll = 0;
    static constexpr int DefaultFetchBatch = 32;
    int fetchBatch() const { return m_batch; }
    void setFetchBatch(int rows) { m_batch = rows < 0 ? FetchAll : rows; }
    bool canFetchMore() const override;

    // While one lives, closing the query keeps its prepared statement for the open that follows (a
    // reopen), which then runs it again instead of preparing it anew. A re-run while open (reload,
    // the master moving) always does so.
    class TOLVANA_PLATFORM_EXPORT Reopening
    {
    public:
        explicit Reopening(Query *query);
        ~Reopening();
        Reopening(const Reopening &) = delete;
        Reopening &operator=(const Reopening &) = delete;

    private:
        QPointer<Query> m_query;
    };

    // While one lives, every query of its thread that closes keeps its prepared statement for its
    // next open, as a Reopening does, so a run that opens the same queries again (the program's
    // start-up checks each entity twice) prepares each statement once. When the outermost one
    // ends, the statements kept are let go: a prepared statement holds its tables.
    class TOLVANA_PLATFORM_EXPORT KeepingPrepared
    {
    public:
        KeepingPrepared();
        ~KeepingPrepared();
        KeepingPrepared(const KeepingPrepared &) = delete;
        KeepingPrepared &operator=(const KeepingPrepared &) = delete;

        // Lets go at once of what this thread's queries keep, for a change of the tables (a
        // table created) that a statement held could stand in the way of.
        static void release();
    };

protected:
    void openData() override;
    void closeData() override;
    void readMoreRows(int count) override;
    QVariant readDeferred(int slot, quint64 handle) const override;
    void rowPosted(bool inserted) override;

private:
    void masterMoved();
    // Runs the statement afresh: fields bound, the rows held dropped, none read yet.
    void execute();
    // Appends up to count rows from the cursor.
    void readRows(int count);
    // Whether a row read is one posted here, held already (its key's blobs are read for it).
    bool heldAlready(std::vector<QVariant> &values) const;
    bool reusable(const db::Statement &statement) const;
    void transactionEnding();

    db::Database *m_database = nullptr;
    db::Transaction *m_transaction = nullptr;
    QStringList m_sql;
    QHash<QString, QVariant> m_parameters;
    QHash<const Field *, ColumnOrigin> m_origins;
    QPointer<DataSource> m_master;
    QMetaObject::Connection m_masterConnection;
    bool m_unidirectional = false;
    int m_batch = DefaultFetchBatch;

    std::unique_ptr<db::Statement> m_cursor;
    std::unique_ptr<db::Statement> m_idle; // kept by a close while reopening
    int m_reopening = 0;
    bool m_keptAside = false;        // m_idle was kept by a KeepingPrepared
    std::vector<int> m_slotOfColumn; // -1: no field reads the column
    std::vector<int> m_columnOfSlot; // for the data slots
    std::vector<bool> m_blobColumn;  // read by id, when its value is asked for
    std::vector<QVariant> m_values;  // one row being read, reused
    bool m_readBlobsNow = false;
    QSet<QString> m_postedKeys; // keys of rows posted while rows remained to be read
};

} // namespace tolvana::data
