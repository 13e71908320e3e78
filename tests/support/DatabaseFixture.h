#pragma once

#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tolvana::test {

// A fresh embedded database in a temporary folder of its own, open with a started transaction
// (read committed, record version, wait), removed after the test.
class DatabaseFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    db::Database &database() { return *m_database; }
    db::Transaction &transaction() { return *m_transaction; }
    QString databasePath() const { return m_path; }
    QString folder() const { return m_folder->path(); }

    // Runs statements without parameters in the fixture's transaction.
    void exec(const QString &sql);
    // The first column of the first row of a query, or an invalid QVariant when it has no rows.
    QVariant scalar(const QString &sql);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<db::Transaction> m_transaction;
};

// The test user and password for embedded databases (the embedded engine checks neither).
db::ConnectionParameters embeddedParameters();

} // namespace tolvana::test
