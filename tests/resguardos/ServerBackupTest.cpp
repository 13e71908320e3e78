// A database on a server: the server writes its backup where it is asked, and that is all (no
// trailers, no compression, no encryption); a restore is refused without touching anything.
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/resguardos/EngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvana::test {
namespace {

// Creates a database through a server connection, backs it up with compression and a password
// asked for, and checks that one plain .fbk file results. A second engine is then given that file
// and must refuse it without running either hook. The server has to run on this machine, because
// the test hands it paths in its own temporary folder and reads the backup straight from disk;
// with no address set, the test is skipped.
TEST(ServerBackup, WritesOnlyTheServersBackup)
{
    const QString server = TestEnvironment::serverAddress();
    if (server.isEmpty())
        GTEST_SKIP() << "no test Firebird server: run scripts/test.sh, or start one with "
                        "scripts/test-server.sh and export TOLVANA_TEST_FB_SERVER and "
                        "TOLVANA_TEST_FB_PASSWORD";
    // The server runs on this machine as the test's user: its paths are ours.
    QTemporaryDir folder(TestEnvironment::instance()->root() + "/server-XXXXXX");
    ASSERT_TRUE(folder.isValid());
    db::ConnectionParameters parameters;
    parameters.user = QStringLiteral("SYSDBA");
    parameters.password = TestEnvironment::serverPassword();
    const QString name = server + ':' + folder.path() + "/gym.fdb";
    {
        // The table is committed and this connection closed before the backup starts, since a
        // backup holds committed data only.
        db::Database database(name, parameters);
        database.create();
        db::Transaction transaction(database);
        transaction.start();
        db::Statement::executeImmediate(database, transaction,
                                        "CREATE TABLE socios (id INTEGER NOT NULL PRIMARY KEY)");
        transaction.commit();
        database.close();
    }

    MemoryPrefStore settings;
    settings.set(QStringLiteral("Directorio"), folder.path() + "/copias");
    QDir().mkpath(folder.path() + "/copias");
    TbkDataModule backup(name, parameters, &settings);
    // Both options are set so that their lack of effect shows: on a local database they would give
    // a .7bk or .abk file.
    backup.SetComprimir(true);
    backup.SetClave(QStringLiteral("clave"));
    backup.SetFecha(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    backup.SetIdentificador(QStringLiteral("abc"));
    ASSERT_TRUE(backup.Backup());
    EXPECT_EQ(backup.backupFile(), folder.path() + "/copias/copia20260314092653.fbk");
    EXPECT_EQ(QDir(folder.path() + "/copias").entryList(QDir::Files),
              QStringList{"copia20260314092653.fbk"});
    QFile file(backup.backupFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().endsWith("20260314092653")) << "a trailer was added";

    // One counter serves both hooks, so zero means that neither ran.
    int hooks = 0;
    TbkDataModule restore(name, parameters, &settings);
    restore.BeforeRestore = [&] { ++hooks; };
    restore.AfterRestore = [&](bool) { ++hooks; };
    EXPECT_FALSE(restore.Restore(backup.backupFile()));
    EXPECT_EQ(hooks, 0);

    // Dropped through the server while the temporary folder still exists; the folder is removed
    // later, when its variable goes out of scope.
    db::Database database(name, parameters);
    database.open();
    database.drop();
}

} // namespace
} // namespace tolvana::test
