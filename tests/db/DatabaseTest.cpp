/*
 * Exercises the connection layer against real Firebird databases: files made under the test run's
 * folder with the embedded parameters, and databases on a test server when one has an address.
 * Parsing a name is checked on its own, with no database behind it. A test that creates a database
 * drops it at the end, which needs the other attachments closed first. Where two clients must
 * meet, two attachments to one file play them in the same thread, so the order of their steps
 * decides the outcome.
 */
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseName.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tolvana;
using namespace tolvana::db;

namespace {

QString scratch(const QString &name)
{
    return test::TestEnvironment::instance()->root() + "/" + name;
}

TEST(Database, CreateAttachDetachDrop)
{
    // The apostrophes here and in the password would end a quoted SQL string early if either were
    // pasted unescaped into a CREATE DATABASE statement.
    const QString path = scratch("life's \"quoted\".fdb");
    ConnectionParameters p = test::embeddedParameters();
    p.password = "it's";
    {
        Database db(path, p);
        db.create();
        EXPECT_TRUE(db.isOpen());
        Transaction tr(db);
        tr.start();
        Statement::executeImmediate(db, tr, "CREATE TABLE X (A VARCHAR(10));");
        tr.commit();
        db.close();
        EXPECT_FALSE(db.isOpen());
        db.close(); // closing twice does nothing
    }
    EXPECT_TRUE(QFile::exists(path));
    // A new object with the same path and parameters, so the query below can find table X only if
    // the first attachment's commit reached the file.
    Database db(path, p);
    db.open();
    db.open(); // opening an open database does nothing
    Transaction tr(db);
    tr.start();
    Statement st(db, tr);
    st.prepare("SELECT COUNT(*) FROM X");
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toLongLong(), 0);
    // The transaction is still active and the statement still has its cursor here, so the drop has
    // to cope with both; their destructors run afterwards.
    db.drop();
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Database, BadNamesGiveDatabaseErrorsWithTheirCodes)
{
    Database missing(scratch("missing.fdb"), test::embeddedParameters());
    try {
        missing.open();
        FAIL() << "a missing database opened";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), status::ioError) << e.message().toStdString();
    }
    EXPECT_FALSE(missing.isOpen());

    const QString junk = scratch("junk.fdb");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(70000, 'x'));
    // Closing flushes the buffer, so all 70000 bytes are on disk before the engine reads them.
    f.close();
    Database notADatabase(junk, test::embeddedParameters());
    EXPECT_THROW(notADatabase.open(), DatabaseError);
    EXPECT_EQ(QFile(junk).size(), 70000); // left as it was

    Database unnamed;
    EXPECT_THROW(unnamed.open(), ClientError);

    Database existing(scratch("twice.fdb"), test::embeddedParameters());
    existing.create();
    // Closed first, so that the second create is refused because the file exists and not because
    // an attachment holds it.
    existing.close();
    Database again(scratch("twice.fdb"), test::embeddedParameters());
    EXPECT_THROW(again.create(), DatabaseError); // never overwrites a database
    existing.open();
    existing.drop();
}

TEST(DatabaseName, Forms)
{
    // A leading slash makes a local file even with a colon further on, as in "/odd:name/gym.fdb".
    // Otherwise a colon splits host from path, so "localhost/3051:alias" gives "localhost/3051"
    // and "alias", and the single letter in "c:gym" is a host, not a drive. Without a colon, a
    // slash means a local file and its absence a bare name.
    struct Case
    {
        QString name;
        DatabaseName::Kind kind;
        QString host, path, service;
    } cases[] = {
        {"/var/db/gym.fdb", DatabaseName::Kind::LocalFile, "", "/var/db/gym.fdb", "service_mgr"},
        {"/odd:name/gym.fdb", DatabaseName::Kind::LocalFile, "", "/odd:name/gym.fdb",
         "service_mgr"},
        {"gym", DatabaseName::Kind::BareName, "", "gym", "service_mgr"},
        {"gym.fdb", DatabaseName::Kind::BareName, "", "gym.fdb", "service_mgr"},
        {"server:/srv/gym.fdb", DatabaseName::Kind::Server, "server", "/srv/gym.fdb",
         "server:service_mgr"},
        {"c:gym", DatabaseName::Kind::Server, "c", "gym", "c:service_mgr"},
        {"localhost/3051:alias", DatabaseName::Kind::Server, "localhost/3051", "alias",
         "localhost/3051:service_mgr"},
        {"sub/gym.fdb", DatabaseName::Kind::LocalFile, "", "sub/gym.fdb", "service_mgr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const DatabaseName n = DatabaseName::parse(c.name);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.host, c.host);
        EXPECT_EQ(n.path, c.path);
        EXPECT_EQ(n.serviceManager(), c.service);
    }
}

class ServerDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        address = test::TestEnvironment::serverAddress();
        if (address.isEmpty())
            GTEST_SKIP() << "no test Firebird server: run the tests through scripts/test.sh";
        folder = std::make_unique<QTemporaryDir>(scratch("server-XXXXXX"));
        // QTemporaryDir gives access to its owner alone; a server running as another user must be
        // able to create the database in it.
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther);
        name = address + ":" + folder->path() + "/server.fdb";
        params.user = "SYSDBA";
        params.password = test::TestEnvironment::serverPassword();
    }
    QString address;
    QString name;
    ConnectionParameters params;
    // Made in SetUp rather than with the fixture, so a skipped test creates no folder; it is
    // removed when the fixture goes.
    std::unique_ptr<QTemporaryDir> folder;
};

TEST_F(ServerDatabase, AttachByHostAndPortChecksThePasswordAndReportsConflicts)
{
    Database created(name, params);
    created.create();
    {
        Transaction tr(created);
        tr.start();
        Statement::executeImmediate(
            created, tr, "CREATE TABLE X (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
        // Firebird lets a new table be used once the transaction that created it has committed, so
        // the insert goes into a second one.
        tr.commit();
        tr.start();
        Statement::executeImmediate(created, tr, "INSERT INTO X VALUES (1, 'Ñandú')");
        tr.commit();
    }

    ConnectionParameters wrong = params;
    wrong.password = params.password + "x";
    Database refused(name, wrong);
    try {
        refused.open();
        FAIL() << "a wrong password was accepted";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), status::login) << e.message().toStdString();
    }

    Database second(name, params);
    second.open();
    Transaction first(created), other(second);
    // Without this the second update could wait for the first transaction, which this same thread
    // rolls back further down, and the test would hang.
    other.setLockWait(Transaction::LockWait::NoWait);
    first.start();
    other.start();
    Statement::executeImmediate(created, first, "UPDATE X SET V = 'a' WHERE ID = 1");
    try {
        Statement::executeImmediate(second, other, "UPDATE X SET V = 'b' WHERE ID = 1");
        FAIL() << "two attachments updated one row at once";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.isConflict()) << e.message().toStdString();
    }
    first.rollback();
    Statement read(second, other);
    read.prepare("SELECT V FROM X");
    read.execute();
    ASSERT_TRUE(read.fetch());
    // The failed update leaves its transaction usable, and the row reads as committed: neither 'a'
    // nor 'b'.
    EXPECT_EQ(read.value(0).toString(), QString("Ñandú"));
    other.rollback();
    second.close();
    created.drop();
}

} // namespace

namespace {

// The euro sign does not exist in Latin-1, so credentials converted that way would lose it.
TEST(Database, AccentedCredentialsConnect)
{
    ConnectionParameters p;
    p.user = "José";
    p.password = "ñandú €";
    Database db(scratch("acentos.fdb"), p);
    db.create();
    db.close();
    db.open();
    EXPECT_TRUE(db.isOpen());
    db.drop();
}

TEST_F(ServerDatabase, AnAccentedPasswordIsCheckedOnTheServer)
{
    Database admin(name, params);
    admin.create();
    {
        Transaction tr(admin);
        tr.start();
        // The password travels here as SQL text and below as a connection parameter; the login
        // works if both reach the server alike.
        Statement::executeImmediate(admin, tr, "CREATE OR ALTER USER PEPE PASSWORD 'ñandú1'");
        tr.commit();
    }
    ConnectionParameters pepe;
    pepe.user = "PEPE";
    pepe.password = "ñandú1";
    Database db(name, pepe);
    db.open();
    EXPECT_TRUE(db.isOpen());
    db.close();
    // The same letters without accents must be refused, which shows that the accents are not
    // dropped on the way.
    pepe.password = "nandu1";
    Database wrong(name, pepe);
    try {
        wrong.open();
        FAIL() << "a wrong password was accepted";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), status::login);
    }
    {
        // Server users are kept outside the test database, so dropping that database would leave
        // PEPE behind.
        Transaction tr(admin);
        tr.start();
        Statement::executeImmediate(admin, tr, "DROP USER PEPE");
        tr.commit();
    }
    admin.drop();
}

} // namespace
