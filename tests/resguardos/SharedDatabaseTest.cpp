// A restore next to other programs: one that has the database open (its committed work must never
// be lost), and what others may leave under the names of a restore's side files.
#include "modules/resguardos/engine/RestoreSwap.h"
#include "platform/config/Folders.h"
#include "platform/sys/LogHook.h"
#include "tests/resguardos/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::test {
namespace {

using namespace tolvana::resguardos;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

class SharedDatabase : public EngineFixture
{
protected:
    QString makeBackup()
    {
        auto backup = backupEngine(false, {});
        EXPECT_TRUE(backup->Backup()) << logText("backup.log").toStdString();
        return backup->backupFile();
    }

    // Another program opens the database and commits a member; answers whether it could.
    // It keeps the database open until its standard input closes.
    bool otherProgramCommits(QProcess &other)
    {
        other.start(TOLVANA_HOLD_DATABASE,
                    {databasePath(), "INSERT INTO socios (id, nombre) VALUES (8000, 'de otro')"});
        if (!other.waitForStarted())
            return false;
        const bool committed =
            other.waitForReadyRead(60000) && other.readAllStandardOutput() == "abierta\n";
        if (!committed)
            other.waitForFinished(60000);
        return committed;
    }
};

// The other program opened the database before the restore began, or tries to while the restore
// is between its steps: either the restore does not replace the database (and says so, before
// the engine restores anything), or the other program could not open it. Never is what it
// committed lost.
TEST_F(SharedDatabase, ARestoreNeverLosesWhatAnotherProgramWithTheDatabaseOpenCommitted)
{
    const QString backup = makeBackup();
    const QString restored = members();
    struct Case
    {
        const char *name;
        bool openFirst; // else: between the steps of the swap
        bool restores;
    };
    const Case cases[] = {
        {"open before the restore began", true, false},
        {"opened between the steps of the swap", false, true},
    };
    int firstId = 7000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addMembers(3, firstId += 100); // the database now differs from the backup
        const QString current = members();
        hookCalls.clear();
        errors.clear();
        auto restore = engine();
        // The stand-in program opens its connection again only once the other one is gone.
        restore->AfterRestore = [this](bool done) {
            hookCalls << (done ? QStringLiteral("after restored") : QStringLiteral("after failed"));
        };
        QProcess other;
        bool committed = false;
        if (c.openFirst) {
            close();
            committed = otherProgramCommits(other);
            ASSERT_TRUE(committed) << other.readAllStandardError().data();
        } else {
            restore->BetweenSwapSteps = [&] { committed = otherProgramCommits(other); };
        }
        QFile::remove(getUserFolder() + "restore.log");
        const bool done = restore->Restore(backup);
        other.closeWriteChannel();
        if (other.state() != QProcess::NotRunning)
            ASSERT_TRUE(other.waitForFinished(60000));
        open();
        const QString after = members();
        if (committed)
            EXPECT_TRUE(after.contains("8000|de otro|")) << "the other program's row was lost";
        EXPECT_EQ(done, c.restores);
        // The engine's restore writes its output over the log: it never ran when one fails.
        EXPECT_EQ(logText("restore.log").contains("gbak:finishing, closing, and going home"),
                  c.restores);
        if (c.restores) {
            EXPECT_FALSE(committed);
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_EQ(after, restored);
        } else {
            EXPECT_EQ(errors,
                      QStringList{"Otro programa tiene abierta la base de datos " + databasePath() +
                                  ". La restauración no la reemplaza: cierre ese "
                                  "programa y vuelva a intentarlo."});
            EXPECT_EQ(hookCalls, (QStringList{"before", "after failed"}));
            exec("DELETE FROM socios WHERE id = 8000");
            EXPECT_EQ(members(), current);
        }
        EXPECT_EQ(filesIn(folder()), (QStringList{"copias", "gym.fdb"}));
    }
}

// A link, a folder or anything but a regular file under the name of the restore's lock or of its
// restoring file is somebody else's: the restore fails naming it and the system's reason, the
// start-up's recovery says the same in the log, and the thing stays as it was.
TEST_F(SharedDatabase, ASideFileOfAnotherKindFailsTheRestoreNamingItAndIsLeftAlone)
{
    const QString backup = makeBackup();
    addMembers(3, 7000);
    const QString current = members();
    const QString lock = lockName(databasePath());
    const QString restoring = restoringName(databasePath());
    const QString foreign = folder() + "/ajeno.txt";
    writeFile(foreign, "de otro");
    struct Case
    {
        const char *name;
        QString path;
        bool link; // else a folder
        QString error;
    };
    const QString lockText = "No se puede usar el archivo de bloqueo %1: %2";
    const QString fileText = "No se puede usar el archivo %1: %2";
    const Case cases[] = {
        {"a folder as the lock", lock, false, lockText.arg(lock, systemError(EISDIR))},
        {"a link as the lock", lock, true, lockText.arg(lock, systemError(ELOOP))},
        {"a folder as the restoring file", restoring, false,
         fileText.arg(restoring, systemError(EISDIR))},
        {"a link as the restoring file", restoring, true,
         fileText.arg(restoring, systemError(ELOOP))},
    };
    QStringList logged;
    sys::setLogHook([&](const QString &, const QString &message) { logged << message; });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link)
            ASSERT_EQ(::symlink("ajeno.txt", QFile::encodeName(c.path).constData()), 0);
        else
            ASSERT_TRUE(QDir().mkpath(c.path));
        hookCalls.clear();
        errors.clear();
        EXPECT_FALSE(engine()->Restore(backup));
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_TRUE(hookCalls.isEmpty()) << hookCalls.join(' ').toStdString();
        EXPECT_EQ(members(), current);

        // The next start, also after a restore cut short while the lock's name was taken.
        close();
        if (c.path == lock)
            writeFile(restoring, QByteArray(8192, 'x'));
        logged.clear();
        EXPECT_EQ(recoverInterruptedRestore(databasePath()), SwapRecovery::Nothing);
        EXPECT_EQ(logged.filter(c.error).size(), 1) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged.filter("otro programa restaura").isEmpty())
            << logged.join('\n').toStdString();
        open();
        EXPECT_EQ(members(), current);

        EXPECT_EQ(readFile(foreign), "de otro");
        EXPECT_EQ(QFileInfo(c.path).isSymLink(), c.link);
        EXPECT_EQ(QFileInfo(c.path).isDir(), !c.link);
        if (c.path == lock)
            EXPECT_TRUE(QFile::remove(restoring));
        if (c.link)
            QFile::remove(c.path);
        else
            QDir().rmdir(c.path);
    }
    sys::setLogHook({});
}

// A restore by another user of a shared folder finds this user's restore under way (its lock file
// is readable by every user, whatever the umask), and a lock file it cannot open fails it with the
// file and the system's reason, never as a restore under way.
TEST_F(SharedDatabase, AnotherUsersRestoreSeesTheLockForWhatItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a restore as another user";
    const QString backup = makeBackup();
    const QString lock = lockName(databasePath());
    for (const QString &shared : {folder(), backupFolder()})
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    // The other user's restore; answers what it would tell its user.
    const auto otherUsersRestore = [&] {
        QProcess child;
        child.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
        child.start(TOLVANA_RESTORE_CHILD, {"restaurar", databasePath(), backup});
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 1);
        return QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    };
    const mode_t umask = ::umask(077);

    auto restore = engine();
    mode_t lockMode = 0;
    QString toldDuring;
    restore->BetweenSwapSteps = [&] {
        struct stat info;
        if (::stat(QFile::encodeName(lock).constData(), &info) == 0)
            lockMode = info.st_mode & 0777;
        toldDuring = otherUsersRestore();
    };
    EXPECT_TRUE(restore->Restore(backup)) << errors.join('\n').toStdString();
    EXPECT_EQ(lockMode & 0444, 0444) << std::oct << lockMode;
    EXPECT_EQ(toldDuring, "Otro programa está restaurando la base de datos " + databasePath());

    // A lock file of this user's that nobody else may open, left by a restore that was killed.
    writeFile(lock, {});
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
    EXPECT_EQ(otherUsersRestore(),
              "No se puede usar el archivo de bloqueo " + lock + ": " + systemError(EACCES));
    EXPECT_TRUE(QFileInfo::exists(lock));
    ::umask(umask);
}

} // namespace
} // namespace tolvana::test
