#pragma once

#include "platform/db/FieldType.h"
#include "platform/platform_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace tolvana::db {

class Database;
class Transaction;

// A column of a statement's result.
struct TOLVANA_PLATFORM_EXPORT ColumnInfo
{
    QString name;     // the alias, or the field's name
    QString field;    // the underlying field's name (empty for expressions)
    QString relation; // the table, when the column comes from one
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters for text columns, bytes otherwise
    int scale = 0; // digits after the decimal point, for NUMERIC and DECIMAL
    bool nullable = true;
};

// A prepared SQL statement with named parameters (":name", case-insensitive; ":OLD_name" is just
// another name). Prepare once, execute many times. Values travel as QVariant: an invalid QVariant
// is NULL, so NULL stays apart from an empty text. Text is converted to and from Windows-1252.
//
// Values read: SMALLINT, INTEGER -> int; BIGINT -> qint64; NUMERIC/DECIMAL, FLOAT, DOUBLE ->
// double; CHAR (blank-padded as stored), VARCHAR, text BLOB -> QString; binary BLOB -> QByteArray;
// DATE -> QDate; TIME -> QTime; TIMESTAMP -> QDateTime as a wall-clock reading (WallClock.h);
// BOOLEAN -> bool. A date-time written counts by the date and time of day it reads.
class TOLVANA_PLATFORM_EXPORT Statement
{
public:
    enum class Type {
        Unknown,
        Select,
        SelectForUpdate,
        Insert,
        Update,
        Delete,
        Ddl,
        ExecProcedure,
        Other
    };

    Statement(Database &database, Transaction &transaction);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Database *database() const;
    Transaction *transaction() const;
    void setTransaction(Transaction &transaction);

    // Prepares the statement; the transaction is started when it is not active.
    void prepare(const QString &sql);
    bool isPrepared() const;
    QString sql() const;
    Type type() const;
    void unprepare();

    // Parameters, in order of first appearance, upper-cased.
    QStringList parameterNames() const;
    bool hasParameter(const QString &name) const;
    // Throws ClientError when the statement has no such parameter, or when the value cannot be
    // converted; text.EncodingError when a text holds a character outside Windows-1252.
    void setParameter(const QString &name, const QVariant &value);
    void setParameter(int index, const QVariant &value); // positional: the index-th "?"
    void setNull(const QString &name);
    void clearParameters(); // every parameter back to NULL
    int parameterCount() const;

    // Runs the statement. A select opens its cursor (an open cursor is closed first).
    void execute();
    // Moves to the next row of the result; false at its end.
    bool fetch();
    void closeCursor();
    bool isCursorOpen() const;
    // Rows inserted, updated or deleted by the last execution.
    qint64 rowsAffected() const;

    int columnCount() const;
    const ColumnInfo &column(int index) const;
    int columnIndex(const QString &name) const; // -1 when missing; case-insensitive
    bool isNull(int index) const;
    QVariant value(int index) const;
    QVariant value(const QString &name) const; // throws ClientError for an unknown column

    // A blob column's id on the current row (0 for NULL), so its content can be read later with
    // readBlob: the id stays readable while the transaction is active, also after a commit
    // retaining, not after a commit or rollback.
    quint64 blobId(int index) const;
    // The content of a blob of column index by id, as value() gives it.
    QVariant readBlob(int index, quint64 id) const;
    // Runs before a commit or rollback (not the retaining ones) ends the statement's transaction,
    // while its cursor and the blob ids it gave are still readable. It must not throw.
    void setBeforeTransactionEnds(std::function<void()> handler);

    // Convenience: prepares and runs a statement without parameters, a trailing ";" allowed.
    static void executeImmediate(Database &database, Transaction &transaction, const QString &sql);
    // The next value of a generator, as 64 bits (GEN_ID(name, increment)).
    static qint64 generatorValue(Database &database, Transaction &transaction,
                                 const QString &generator, qint64 increment = 1);

    struct Private;

private:
    Private *d_func() const { return d.get(); }
    std::unique_ptr<Private> d;
};

} // namespace tolvana::db
