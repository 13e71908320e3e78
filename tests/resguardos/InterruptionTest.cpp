// A restore that something stops half-way: the process killed between the two steps of the swap
// (then the program's next start puts things right and says so), and a backup file that ends
// early restored by a process that has a terminal (it must never wait there for an answer).
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/resguardos/engine/RestoreSwap.h"
#include "platform/config/InstallationSettings.h"
#include "platform/config/PreferenceStore.h"
#include "platform/crypto/StringCipher.h"
#include "shell/config/QDatabase.h"
#include "shell/config/QuimbraConfigManager.h"
#include "tests/resguardos/EngineFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tolvana::test {
namespace {

using namespace tolvana::resguardos;

class Interruption : public EngineFixture
{
protected:
    QString makeBackup()
    {
        auto backup = backupEngine(false, {});
        EXPECT_TRUE(backup->Backup()) << logText("backup.log").toStdString();
        return backup->backupFile();
    }

    // The program's next start on the database: its database module connects as at start-up.
    // Answers whether it connected; the messages it showed go to `told`.
    bool nextStart(QStringList &told)
    {
        close();
        config::PreferenceStore store(folder() + "/preferencias.json");
        TQuimbraConfigManager settings(store);
        const QString phrase = config::InstallationSettings().credentialsKeyPhrase();
        const QString key = TEntityDataBase::credentialsKey(databasePath());
        settings.saveString(key + "/DBuser", crypto::StringCipher::encryptString(phrase, "SYSDBA"));
        settings.saveString(key + "/DBuser2",
                            crypto::StringCipher::encryptString(phrase, "masterkey"));
        settings.saveString("DB", databasePath());
        TEntityBroker broker;
        SetEntityBroker(&broker);
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([&told](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            told << msg;
            return int(mrNo); // never a new database
        });
        bool connected = false;
        {
            TDataBase module;
            module.setCredentialsPrompt([](TBDDataForm &, bool) { return false; });
            module.SetConfigMan(&settings);
            connected = module.MainDatabase() && module.MainDatabase()->isOpen();
        }
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        SetEntityBroker(nullptr);
        open();
        return connected;
    }

    QStringList leftBeside() const
    {
        QStringList left;
        for (const QString &name : {previousName(databasePath()), restoringName(databasePath()),
                                    lockName(databasePath())})
            if (QFileInfo::exists(name))
                left << QFileInfo(name).fileName();
        return left;
    }
};

TEST_F(Interruption, ARestoreCutShortIsPutRightAtTheNextStartAndTheUserTold)
{
    const QString backup = makeBackup();
    addMembers(5, 7000); // the database now differs from the backup
    const QString current = members();
    const QString restoredTold = recoveryMessage(SwapRecovery::RestoreDropped);
    const QString previousTold = recoveryMessage(SwapRecovery::PreviousBack);

    struct Case
    {
        const char *name;
        std::function<void()> cut; // leaves what the interruption leaves
        QString told;              // "" nothing
    };
    const Case cases[] = {
        {"the restoring process killed between the two steps of the swap",
         [&] {
             QProcess child;
             child.start(TOLVANA_RESTORE_CHILD, {"pausa", databasePath(), backup});
             ASSERT_TRUE(child.waitForStarted());
             QElapsedTimer clock;
             clock.start();
             while (!child.readAllStandardOutput().contains("entre pasos") &&
                    clock.elapsed() < 120000)
                 child.waitForReadyRead(200);
             ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().data();
             child.kill();
             child.waitForFinished();
             EXPECT_EQ(leftBeside(),
                       (QStringList{"gym.fdb.anterior", "gym.fdb.restaurando", "gym.fdb.bloqueo"}));
         },
         restoredTold},
        {"the database renamed aside by an earlier version, the restored file never renamed in",
         [&] { ASSERT_TRUE(QFile::rename(databasePath(), previousName(databasePath()))); },
         previousTold},
        {"the process ended while the engine wrote the restored file",
         [&] { writeFile(restoringName(databasePath()), QByteArray(8192, 'x')); }, restoredTold},
        {"the process ended after the swap, before the kept file went",
         [&] { writeFile(previousName(databasePath()), QByteArray(8192, 'y')); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        close();
        c.cut();
        QStringList told;
        ASSERT_TRUE(nextStart(told)) << told.join('\n').toStdString();
        EXPECT_EQ(told, c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(members(), current);
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
    }
}

// The restore replaces the file the database's name stands for, whatever else is around it: a
// name that is a link (its files go beside the file it names, and the link stays a link), and a
// folder that has the kept file's name (somebody else's, left as it is).
TEST_F(Interruption, ARestoreReplacesTheFileTheNameStandsForAndNothingElse)
{
    const QString backup = makeBackup();
    const QString restored = members();
    const QString links = folder() + "/enlaces"; // on a real machine, often another disk
    const QString link = links + "/gym.fdb";
    ASSERT_TRUE(QDir().mkpath(links));
    ASSERT_EQ(::symlink("../gym.fdb", QFile::encodeName(link).constData()), 0);
    const QString foreign = previousName(databasePath());

    struct Case
    {
        const char *name;
        QString databaseName;
        std::function<void()> leave; // what is there before the restore
    };
    const Case cases[] = {
        {"a folder with the kept file's name", databasePath(),
         [&] {
             ASSERT_TRUE(QDir().mkpath(foreign));
             writeFile(foreign + "/nota.txt", "no es de la copia");
         }},
        {"the name a link", link, [] {}},
    };
    int firstId = 6000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addMembers(4, firstId += 100); // the database now differs from the backup
        c.leave();
        QStringList besideFile, besideLink;
        auto restore = engine(c.databaseName);
        restore->BetweenSwapSteps = [&] {
            besideFile = filesIn(folder());
            besideLink = filesIn(links);
        };
        EXPECT_TRUE(restore->Restore(backup)) << logText("restore.log").right(400).toStdString();
        EXPECT_EQ(members(), restored);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(besideFile.contains("gym.fdb.restaurando"))
            << besideFile.join(' ').toStdString();
        EXPECT_EQ(besideLink, QStringList{"gym.fdb"});
        EXPECT_EQ(filesIn(links), QStringList{"gym.fdb"});
        EXPECT_FALSE(QFileInfo::exists(restoringName(databasePath())));
        EXPECT_EQ(readFile(foreign + "/nota.txt"), "no es de la copia");
    }
    EXPECT_TRUE(QFileInfo(foreign).isDir());
}

// While a restore runs in another program, a start-up touches none of its files, no program opens
// the database, and a second restore of the same database does not begin; once that program is
// gone, the next start puts things right.
TEST_F(Interruption, AStartDuringAnotherProgramsRestoreLeavesItsFilesAlone)
{
    const QString backup = makeBackup();
    addMembers(5, 7000);
    const QString current = members();
    close();
    QProcess child;
    child.start(TOLVANA_RESTORE_CHILD, {"pausa", databasePath(), backup});
    ASSERT_TRUE(child.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!child.readAllStandardOutput().contains("entre pasos") && clock.elapsed() < 120000)
        child.waitForReadyRead(200);
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().data();
    const QStringList restoring{"gym.fdb.anterior", "gym.fdb.restaurando", "gym.fdb.bloqueo"};
    ASSERT_EQ(leftBeside(), restoring);

    EXPECT_EQ(recoverInterruptedRestore(databasePath()), SwapRecovery::Nothing);
    EXPECT_EQ(leftBeside(), restoring);
    // Nor can any program open the database until the restored file is in its place.
    QProcess other;
    other.start(TOLVANA_HOLD_DATABASE, {databasePath()});
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 1) << other.readAllStandardOutput().data();
    auto second = engine();
    EXPECT_FALSE(second->Restore(backup));
    EXPECT_EQ(errors,
              QStringList{"Otro programa está restaurando la base de datos " + databasePath()});
    EXPECT_TRUE(hookCalls.isEmpty()) << hookCalls.join(' ').toStdString();
    EXPECT_EQ(leftBeside(), restoring);

    child.kill();
    child.waitForFinished();
    QStringList told;
    ASSERT_TRUE(nextStart(told)) << told.join('\n').toStdString();
    EXPECT_EQ(told, QStringList{recoveryMessage(SwapRecovery::RestoreDropped)});
    EXPECT_EQ(members(), current);
    EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
}

// The start-up's recovery takes only regular files for a restore's, says it removed only what
// it did remove, looks beside the file a link names, and leaves a database another program has
// open alone.
TEST_F(Interruption, TheRecoveryTouchesOnlyARestoresFilesAndOnlyWhenTheDatabaseIsFree)
{
    const QString links = folder() + "/enlaces";
    const QString link = links + "/gym.fdb";
    ASSERT_TRUE(QDir().mkpath(links));
    ASSERT_EQ(::symlink("../gym.fdb", QFile::encodeName(link).constData()), 0);
    const QString previous = previousName(databasePath());
    const QString restoring = restoringName(databasePath());
    QProcess holder; // another program with the database open

    struct Case
    {
        const char *name;
        QString databaseName;
        std::function<void()> leave;
        SwapRecovery expected;
        QStringList left;
    };
    const Case cases[] = {
        {"a folder with the kept file's name",
         databasePath(),
         [&] {
             ASSERT_TRUE(QDir().mkpath(previous));
             writeFile(previous + "/nota.txt", "ajeno");
         },
         SwapRecovery::Nothing,
         {"gym.fdb.anterior"}},
        {"a folder with the restoring name",
         databasePath(),
         [&] { ASSERT_TRUE(QDir().mkpath(restoring)); },
         SwapRecovery::Nothing,
         {"gym.fdb.restaurando"}},
        {"the lock file of a restore that was killed",
         databasePath(),
         [&] { writeFile(lockName(databasePath()), {}); },
         SwapRecovery::Nothing,
         {}},
        {"a restore's file beside the file a link names",
         link,
         [&] { writeFile(restoring, QByteArray(8192, 'x')); },
         SwapRecovery::RestoreDropped,
         {}},
        {"a restore's file while another program has the database open",
         databasePath(),
         [&] {
             writeFile(restoring, QByteArray(8192, 'x'));
             holder.start(TOLVANA_HOLD_DATABASE, {databasePath()});
             ASSERT_TRUE(holder.waitForReadyRead(60000)) << holder.readAllStandardError().data();
             ASSERT_EQ(holder.readAllStandardOutput(), "abierta\n");
         },
         SwapRecovery::Nothing,
         {"gym.fdb.restaurando"}},
    };
    close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        EXPECT_EQ(recoverInterruptedRestore(c.databaseName), c.expected);
        EXPECT_EQ(leftBeside(), c.left);
        if (holder.state() != QProcess::NotRunning) {
            holder.closeWriteChannel();
            EXPECT_TRUE(holder.waitForFinished(60000));
        }
        QDir(previous).removeRecursively();
        QDir(restoring).removeRecursively();
        QFile::remove(previous);
        QFile::remove(restoring);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    open();
}

// A process started from a terminal, as `scripts/run.sh` starts the program: the terminal is its
// controlling terminal and its standard input. Answers the child's pid; `master` is the
// terminal's other side, which the caller reads and closes.
pid_t startOnTerminal(const QStringList &arguments, int &master)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    const QByteArray slave = ::ptsname(master);
    std::vector<QByteArray> words;
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int terminal = ::open(slave.constData(), O_RDWR);
        ::ioctl(terminal, TIOCSCTTY, 0);
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return pid;
}

TEST_F(Interruption, ABackupThatEndsEarlyNeverWaitsOnTheTerminalAndLeavesNothing)
{
    const QString backup = makeBackup();
    const QByteArray whole = readFile(backup);
    const QString current = members();
    for (const qsizetype kept : {whole.size() / 2, whole.size() - 600}) {
        SCOPED_TRACE(kept);
        const QString cut = backupFolder() + "/cortada.fbk";
        writeFile(cut, whole.left(kept));
        close();
        int master = -1;
        const pid_t child =
            startOnTerminal({TOLVANA_RESTORE_CHILD, "restaurar", databasePath(), cut}, master);
        ASSERT_GT(child, 0);
        QByteArray shown;
        int status = 0;
        pid_t ended = 0;
        // Bounded so a wait for an answer on the terminal fails the test instead of hanging it.
        for (int waited = 0; ended == 0 && waited < 60000; waited += 50) {
            char chunk[1024];
            for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;)
                shown.append(chunk, got);
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                QThread::msleep(50);
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::close(master);
        EXPECT_NE(ended, 0) << "the restore waited on the terminal:\n" << shown.data();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown.data();
        EXPECT_TRUE(leftBeside().isEmpty()) << leftBeside().join(' ').toStdString();
        open();
        EXPECT_EQ(members(), current);
        QFile::remove(cut);
    }
}

} // namespace
} // namespace tolvana::test
