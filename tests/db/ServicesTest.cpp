// Backup and restore against real databases: local files through the embedded engine, and the
// test server when the test command started one. The databases are made and read with isql-fb, so
// these tests do not lean on the rest of the database layer.
#include "platform/db/Services.h"

#include "platform/db/DatabaseError.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvana::db {
namespace {

using test::TestEnvironment;

// The embedded engine takes the user as given and checks no password.
const QString localUser = QStringLiteral("SYSDBA");
const QString localPassword = QStringLiteral("masterkey");

// "Muñoz" in Windows-1252, as bytes: isql drops a byte that is not UTF-8 from its input, and
// reads the names back in hexadecimal.
const QByteArray members = "insert into members values (1, 'Ana');\n"
                           "insert into members values (2, x'4D75F16F7A');\n"
                           "insert into members values (3, NULL);\n";

constexpr long gbakUnexpectedEof = 336330802; // isc_gbak_unexp_eof

// The counter gives each call in this process its own folder, services-1, then services-2, so
// tests can reuse file names such as gym.fdb without meeting.
QString freshFolder()
{
    static int counter = 0;
    const QString path =
        TestEnvironment::instance()->root() + QStringLiteral("/services-%1").arg(++counter);
    QDir().mkpath(path);
    return path;
}

// Runs a script through isql-fb and returns what it printed; fails the test when isql does.
QByteArray isql(const QByteArray &script)
{
    QProcess process;
    // Merging the channels puts isql's error text into the returned output, which the exit code
    // check prints when it fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With -b isql stops at the first failing statement and exits with an error code, which the
    // check below relies on; -q leaves out the banner.
    process.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")});
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "isql-fb did not start (package firebird3.0-utils)";
        return {};
    }
    process.write(script);
    // End of input is what makes isql finish; with the channel left open it would wait for more
    // statements until the timeout.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    return output;
}

// The leading space lets the clause follow the closing quote of a file name directly, as in
// 'gym.fdb' user 'SYSDBA' password 'masterkey'.
QByteArray credentials(const QString &user, const QString &password)
{
    return " user '" + user.toLatin1() + "' password '" + password.toLatin1() + "'";
}

// The rows are SQL statements, each complete with its terminator, because the commit is appended
// straight after them. Character set none stores the bytes as given, so the Windows-1252 name is
// not converted on its way in.
void createDatabase(const QString &name, const QString &user, const QString &password,
                    const QByteArray &rows)
{
    isql("create database '" + QFile::encodeName(name) + "'" + credentials(user, password) +
         " default character set none;\n"
         "create table members (id integer not null primary key, name varchar(40));\n" +
         rows + "commit;\n");
}

// The result is isql's printed text, meant to be compared whole between two databases. The count
// covers the entire table while the listing stops at id 3, which keeps the output short for a
// table of 50003 rows. Casting to octets makes isql print a name in hexadecimal, so the second
// member shows as 4D75F16F7A.
QByteArray readMembers(const QString &name, const QString &user, const QString &password)
{
    return isql("connect '" + QFile::encodeName(name) + "'" + credentials(user, password) +
                ";\nset list on;\nselect count(*) as total from members;\n"
                "select id, cast(name as varchar(40) character set octets) as name from members\n"
                "  where id <= 3 order by id;\n");
}

// A cancel must not return while the service (run inside this process for a local file) still
// holds a file open.
bool openInThisProcess(const QString &path)
{
    // The links under /proc/self/fd name resolved paths, so the path is resolved too before
    // comparing; a symbolic link in it would otherwise hide a match.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd :
         fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// gbak asks for the next volume of a short backup on the controlling terminal when there is one,
// and then waits for an answer.
bool hasTerminal()
{
    // Opening /dev/tty fails when the process has no controlling terminal, and that is the whole
    // test. O_NOCTTY keeps the attempt itself from acquiring one.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Keeps the lines a service reports, so a test can look for one afterwards. The callback holds a
// pointer to this object, which must therefore stay in place and outlive the call it is passed to.
struct Recorder
{
    QStringList lines;
    ServiceLineCallback callback()
    {
        return [this](const QString &line) { lines << line; };
    }
    bool saw(const QString &text) const { return !lines.filter(text).isEmpty(); }
};

// Makes a database, backs it up and restores it under another name, so the original remains for
// comparison. The database names may be local paths or carry a server's address; the rows compared
// are read through isql, independently of the services under test.
void expectRoundTrip(const QString &database, const QString &backupFile, const QString &restored,
                     const QString &user, const QString &password)
{
    createDatabase(database, user, password, members);

    Recorder backupLines;
    EXPECT_EQ(backup(database, backupFile, user, password, backupLines.callback()),
              ServiceResult::Completed);
    // The table was created as an unquoted name, which Firebird stores in capitals, so the service
    // reports MEMBERS.
    EXPECT_TRUE(backupLines.saw(QStringLiteral("writing data for table MEMBERS")))
        << backupLines.lines.join('\n').toStdString();

    Recorder restoreLines;
    EXPECT_EQ(restore(backupFile, restored, user, password, restoreLines.callback()),
              ServiceResult::Completed);
    EXPECT_TRUE(restoreLines.saw(QStringLiteral("restoring data for table MEMBERS")))
        << restoreLines.lines.join('\n').toStdString();

    // The original's content is checked before the two are compared, as two outputs that both
    // lacked the rows would also be equal.
    const QByteArray original = readMembers(database, user, password);
    EXPECT_TRUE(original.contains("4D75F16F7A")) << original.constData();
    EXPECT_TRUE(original.contains("TOTAL                           3")) << original.constData();
    EXPECT_EQ(readMembers(restored, user, password), original);
}

TEST(Services, LocalBackupAndRestoreKeepTheData)
{
    const QString folder = freshFolder();
    expectRoundTrip(folder + "/gym.fdb", folder + "/gym.fbk", folder + "/restored.fdb", localUser,
                    localPassword);
}

TEST(Services, RestoreReplacesAnExistingDatabase)
{
    const QString folder = freshFolder();
    createDatabase(folder + "/gym.fdb", localUser, localPassword, members);
    // This database starts with member 7 alone. After the restore the count must be 3: a database
    // left untouched would give 1, and one with the rows merged would give 4.
    createDatabase(folder + "/other.fdb", localUser, localPassword,
                   "insert into members values (7, 'Otro');\n");
    ASSERT_EQ(backup(folder + "/gym.fdb", folder + "/gym.fbk", localUser, localPassword),
              ServiceResult::Completed);
    ASSERT_EQ(restore(folder + "/gym.fbk", folder + "/other.fdb", localUser, localPassword),
              ServiceResult::Completed);
    EXPECT_EQ(readMembers(folder + "/other.fdb", localUser, localPassword),
              readMembers(folder + "/gym.fdb", localUser, localPassword));
}

TEST(Services, FailuresAreReportedWithFirebirdsCode)
{
    // A sound database and a sound backup come first, so each case below has a single thing wrong
    // with its input.
    const QString folder = freshFolder();
    createDatabase(folder + "/gym.fdb", localUser, localPassword, members);
    ASSERT_EQ(backup(folder + "/gym.fdb", folder + "/gym.fbk", localUser, localPassword),
              ServiceResult::Completed);
    QFile notBackup(folder + "/notes.fbk");
    ASSERT_TRUE(notBackup.open(QIODevice::WriteOnly));
    notBackup.write("these are not the bytes of a backup\n");
    notBackup.close();

    struct Case
    {
        const char *name;
        std::function<ServiceResult()> call;
        long code;         // 0: any code but success
        QString inMessage; // text the message must carry
    };
    const Case cases[] = {
        {"backup of a missing database",
         [&] {
             return backup(folder + "/missing.fdb", folder + "/x.fbk", localUser, localPassword);
         },
         status::ioError, QStringLiteral("missing.fdb")},
        {"restore of a file that is no backup",
         [&] {
             return restore(folder + "/notes.fbk", folder + "/x.fdb", localUser, localPassword);
         },
         0, QStringLiteral("backup")},
        {"restore of a missing backup file",
         [&] {
             return restore(folder + "/absent.fbk", folder + "/x.fdb", localUser, localPassword);
         },
         0, QStringLiteral("absent.fbk")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Each call has to throw; coming back with a result of whatever kind counts as a
            // failure.
            const ServiceResult result = c.call();
            ADD_FAILURE() << "no error, result " << static_cast<int>(result);
        } catch (const DatabaseError &e) {
            if (c.code)
                EXPECT_EQ(e.code(), c.code) << e.message().toStdString();
            else
                EXPECT_NE(e.code(), 0) << e.message().toStdString();
            // The text looked for is the missing file's name in two of the cases, so the message
            // must tell which file was at fault.
            EXPECT_TRUE(e.message().contains(c.inMessage)) << e.message().toStdString();
        }
    }
}

// The service ends without an error status here; only its output tells.
TEST(Services, RestoreOfABackupCutShortFails)
{
    if (hasTerminal())
        GTEST_SKIP() << "gbak would ask on this terminal for the next volume and wait";
    const QString folder = freshFolder();
    createDatabase(folder + "/gym.fdb", localUser, localPassword, members);
    ASSERT_EQ(backup(folder + "/gym.fdb", folder + "/gym.fbk", localUser, localPassword),
              ServiceResult::Completed);
    QFile whole(folder + "/gym.fbk");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile half(folder + "/half.fbk");
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    // The first half keeps the valid beginning, so the restore recognises a backup and runs out of
    // data later, unlike the file of plain text in the test above.
    half.write(bytes.left(bytes.size() / 2));
    half.close();

    try {
        const ServiceResult result =
            restore(folder + "/half.fbk", folder + "/restored.fdb", localUser, localPassword);
        ADD_FAILURE() << "no error, result " << static_cast<int>(result);
    } catch (const DatabaseError &e) {
        // An exact code is expected, so an error about something else, such as a file that cannot
        // be opened, does not pass for the cut being noticed.
        EXPECT_EQ(e.code(), gbakUnexpectedEof) << e.message().toStdString();
    }
}

// The service runs on after its client goes, so stopping early must wait for it: afterwards no
// file may still be held, the files can go and the database opens as before.
TEST(Services, StoppingEarlyReturnsOnlyOnceTheServiceEnded)
{
    const QString folder = freshFolder();
    const QString database = folder + "/big.fdb";
    // The loop inserts ids 10 to 50009, which is 50000 rows, and the three members bring the total
    // to 50003. Starting at 10 leaves ids 1 to 3 free for them. The body contains semicolons, so
    // isql needs another terminator meanwhile, set back before the member rows follow. The size
    // gives the services enough work to be stopped in the middle.
    createDatabase(database, localUser, localPassword,
                   "set term ^;\n"
                   "execute block as declare i integer = 10; begin\n"
                   "  while (i < 50010) do begin\n"
                   "    insert into members values (:i, 'member ' || :i); i = i + 1; end\n"
                   "end^\n"
                   "set term ;^\n" +
                       members);
    const QByteArray before = readMembers(database, localUser, localPassword);
    ASSERT_TRUE(before.contains("TOTAL                           50003")) << before.constData();
    ASSERT_EQ(backup(database, folder + "/full.fbk", localUser, localPassword),
              ServiceResult::Completed);

    // A type of its own, so that the check below proves the callback's exception itself comes out,
    // not an error raised by the service.
    struct CallbackThrows : std::exception
    {
    };
    enum class Stop { CancelFlag, CallbackThrows };
    struct Case
    {
        const char *name;
        bool isBackup;
        Stop stop;
        QString file; // the file the service writes
    };
    const Case cases[] = {
        {"cancelled backup", true, Stop::CancelFlag, folder + "/cancelled.fbk"},
        {"cancelled restore", false, Stop::CancelFlag, folder + "/cancelled.fdb"},
        {"backup whose callback throws", true, Stop::CallbackThrows, folder + "/thrown.fbk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flag and counter are new for each case; a flag left set by the case before would stop
        // the next one too early.
        std::atomic<bool> cancel = false;
        int calls = 0;
        // The stop happens on the first line reported, when the service is known to be at work.
        // Depending on the case the callback either sets the flag and returns, or throws with the
        // flag still false.
        const ServiceLineCallback onLine = [&](const QString &) {
            ++calls;
            if (c.stop == Stop::CallbackThrows)
                throw CallbackThrows();
            cancel = true;
        };
        const auto call = [&] {
            return c.isBackup ? backup(database, c.file, localUser, localPassword, onLine, &cancel)
                              : restore(folder + "/full.fbk", c.file, localUser, localPassword,
                                        onLine, &cancel);
        };
        if (c.stop == Stop::CancelFlag)
            EXPECT_EQ(call(), ServiceResult::Cancelled);
        else
            EXPECT_THROW((void)call(), CallbackThrows);
        // Exactly one: none would mean the service was not under way when stopped, and a second
        // would mean output was still delivered after the stop.
        EXPECT_EQ(calls, 1) << "lines were handed on after the stop";
        EXPECT_FALSE(openInThisProcess(c.file));
        EXPECT_FALSE(openInThisProcess(database));
        // Linux lets an open file be removed, so this shows that the service had created its file;
        // that nothing holds it any more is shown by the descriptor checks before it.
        EXPECT_TRUE(QFile::remove(c.file));
    }
    // The stopped runs must leave their source as it was: the database connects again and gives
    // the same text as before them.
    EXPECT_EQ(readMembers(database, localUser, localPassword), before);
}

// Supplies the address and credentials of the test server. A test is skipped in SetUp when there
// is no address, so the bodies can rely on one.
class ServerServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestEnvironment::serverAddress();
        password = TestEnvironment::serverPassword();
        if (server.isEmpty())
            GTEST_SKIP() << "no test Firebird server: run scripts/test.sh, or start one with "
                            "scripts/test-server.sh and export TOLVANA_TEST_FB_SERVER and "
                            "TOLVANA_TEST_FB_PASSWORD";
    }
    // Puts the address before a path, so localhost/3051 and /tmp/gym.fdb give
    // localhost/3051:/tmp/gym.fdb. The tests use it for databases; backup files are passed as
    // plain paths.
    QString onServer(const QString &path) const { return server + ':' + path; }

    QString server;
    QString password;
    const QString user = QStringLiteral("SYSDBA");
};

TEST_F(ServerServices, BackupAndRestoreKeepTheData)
{
    // The server runs on this machine as the test's user: its paths are ours.
    const QString folder = freshFolder();
    expectRoundTrip(onServer(folder + "/gym.fdb"), folder + "/gym.fbk",
                    onServer(folder + "/restored.fdb"), user, password);
}

TEST_F(ServerServices, WrongPasswordIsRefused)
{
    const QString folder = freshFolder();
    createDatabase(onServer(folder + "/gym.fdb"), user, password, members);
    // A good backup has to exist, so that the restore below can fail over the password and not
    // over a missing file.
    ASSERT_EQ(backup(onServer(folder + "/gym.fdb"), folder + "/gym.fbk", user, password),
              ServiceResult::Completed);
    const QString wrong = password + "x";
    // Both calls write to names not used before, so the checks at the end can tell whether a
    // refused service left anything behind.
    const std::function<ServiceResult()> calls[] = {
        [&] { return backup(onServer(folder + "/gym.fdb"), folder + "/x.fbk", user, wrong); },
        [&] { return restore(folder + "/gym.fbk", onServer(folder + "/x.fdb"), user, wrong); },
    };
    for (const auto &call : calls) {
        try {
            (void)call();
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const DatabaseError &e) {
            // The login code is required from both services, so a failure of another kind does not
            // count as a refusal.
            EXPECT_EQ(e.code(), status::login) << e.message().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(folder + "/x.fbk"));
    EXPECT_FALSE(QFile::exists(folder + "/x.fdb"));
}

} // namespace
} // namespace tolvana::db
