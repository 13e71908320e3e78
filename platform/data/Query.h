#pragma once

#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

namespace tolvana::data {

class DataSource;

// A dataset read from the database by a SELECT with named parameters. Its rows are cached; changes
// are written through its update object (cached updates).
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

    // Re-reads the rows without closing (fields and state stay), keeping the position.
    void reload();

    // The table and column a data field was read from, as the engine names them; both empty for
    // a field read from an expression, or before the query was first read.
    struct ColumnOrigin
    {
        QString relation;
        QString column;
    };
    ColumnOrigin columnOrigin(const Field *field) const;

protected:
    void openData() override;
    void closeData() override;

private:
    void masterMoved();
    void fetchRows();

    db::Database *m_database = nullptr;
    db::Transaction *m_transaction = nullptr;
    QStringList m_sql;
    QHash<QString, QVariant> m_parameters;
    QHash<const Field *, ColumnOrigin> m_origins;
    QPointer<DataSource> m_master;
    QMetaObject::Connection m_masterConnection;
    bool m_unidirectional = false;
};

} // namespace tolvana::data
