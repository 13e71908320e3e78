/*
 * Gives each test its own database file. SetUp builds folder, database and transaction in that
 * order, each resting on the one before, and TearDown undoes them in reverse. exec and scalar
 * share the one transaction, so scalar sees what an earlier exec wrote without a commit.
 */
#include "tests/support/DatabaseFixture.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>

namespace tolvana::test {

db::ConnectionParameters embeddedParameters()
{
    db::ConnectionParameters p;
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("masterkey");
    return p;
}

void DatabaseFixture::SetUp()
{
    const QString base =
        TestEnvironment::instance() ? TestEnvironment::instance()->root() : QDir::tempPath();
    m_folder = std::make_unique<QTemporaryDir>(base + "/db-XXXXXX");
    ASSERT_TRUE(m_folder->isValid());
    m_path = m_folder->path() + "/test.fdb";
    m_database = std::make_unique<db::Database>(m_path, embeddedParameters());
    m_database->create();
    m_transaction = std::make_unique<db::Transaction>(*m_database);
    m_transaction->start();
}

void DatabaseFixture::TearDown()
{
    // The transaction was built on the database, so it must go before the database is dropped or
    // destroyed.
    m_transaction.reset();
    if (m_database && m_database->isOpen()) {
        try {
            m_database->drop();
        } catch (...) {
            // A failed drop must not escape TearDown; the file then goes with the folder.
            m_database->close();
        }
    }
    m_database.reset();
    m_folder.reset();
}

void DatabaseFixture::exec(const QString &sql)
{
    db::Statement::executeImmediate(*m_database, *m_transaction, sql);
}

QVariant DatabaseFixture::scalar(const QString &sql)
{
    db::Statement st(*m_database, *m_transaction);
    st.prepare(sql);
    st.execute();
    if (!st.fetch())
        return {};
    return st.value(0);
}

} // namespace tolvana::test
