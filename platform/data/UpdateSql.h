#pragma once

#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <memory>

namespace tolvana::db {
class Database;
class Statement;
class Transaction;
} // namespace tolvana::db

namespace tolvana::data {

// The statements that write a dataset's cached changes: one text each for insert, modify and
// delete. ":field" takes the record's new value, ":OLD_field" the value as read. The statement
// must change exactly one row, else RowCountError.
class TOLVANA_PLATFORM_EXPORT UpdateSql : public QObject
{
    Q_OBJECT
public:
    explicit UpdateSql(QObject *parent = nullptr);
    ~UpdateSql() override;

    QStringList insertSql() const { return m_insert; }
    void setInsertSql(const QStringList &lines) { m_insert = lines; }
    QStringList modifySql() const { return m_modify; }
    void setModifySql(const QStringList &lines) { m_modify = lines; }
    QStringList deleteSql() const { return m_delete; }
    void setDeleteSql(const QStringList &lines) { m_delete = lines; }
    QStringList sql(UpdateKind kind) const;
    void setSql(UpdateKind kind, const QStringList &lines);

    Dataset *dataset() const { return m_dataset; }
    // Where the statements run; a Query's own database and transaction when not set.
    void setDatabase(db::Database *database, db::Transaction *transaction);

    // Runs the statement of that kind for the dataset's current record.
    void apply(UpdateKind kind);

private:
    friend class Dataset;
    void setDataset(Dataset *dataset);

    QStringList m_insert, m_modify, m_delete;
    QPointer<Dataset> m_dataset;
    db::Database *m_database = nullptr;
    db::Transaction *m_transaction = nullptr;
    struct Prepared
    {
        QString text;
        std::unique_ptr<db::Statement> statement;
    };
    std::array<Prepared, 3> m_statements;
};

} // namespace tolvana::data
