#pragma once

#include "platform/data/Dataset.h"
#include "platform/data/WriteStatement.h"
#include "platform/platform_global.h"

#include <QHash>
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
//
// The row check (on unless switched off): a modify of a Query's row applies only while the row
// still holds, in every column the statement sets, the value this dataset read; a delete only
// while every column of the table that the dataset read still holds it. The conditions are joined
// to the statement's WHERE when it runs (the texts given here stay as they are), so a row another
// user changed or deleted meanwhile changes nothing, and that is the RowCountError of no rows.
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

    bool rowCheck() const { return m_rowCheck; }
    void setRowCheck(bool on) { m_rowCheck = on; }

    // Runs the statement of that kind for the dataset's current record.
    void apply(UpdateKind kind);

private:
    friend class Dataset;
    void setDataset(Dataset *dataset);
    struct Check;
    Check rowCheckFor(UpdateKind kind, const QString &text);
    db::Statement &statementFor(const QString &text, db::Database &database,
                                db::Transaction &transaction);

    QStringList m_insert, m_modify, m_delete;
    QPointer<Dataset> m_dataset;
    db::Database *m_database = nullptr;
    db::Transaction *m_transaction = nullptr;
    bool m_rowCheck = true;
    // Each kind's text as last read, so it is taken apart once.
    struct Parsed
    {
        QString text;
        WriteStatement statement;
    };
    std::array<Parsed, 3> m_parsed;
    // Prepared once per text run (a kind's statement with or without its checks, and each form
    // the checks of long blobs take), kept while their database and transaction stay.
    QHash<QString, std::shared_ptr<db::Statement>> m_statements;
};

} // namespace tolvana::data
