// Backup files that are wrong in some way, and an archiver that is missing or fails: each one is
// refused, nothing prepared from it is left behind, and the database stays as it was.
#include "modules/resguardos/engine/BackupCipher.h"
#include "modules/resguardos/engine/BackupFiles.h"
#include "modules/resguardos/engine/BackupTrailers.h"
#include "platform/sys/Error.h"
#include "tests/resguardos/EngineFixture.h"
#include "tests/support/DatabaseFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace tolvana::test {
namespace {

using namespace tolvana::resguardos;

class Faults : public EngineFixture
{
protected:
    // The date is fixed, so a second backup in the same test gets a suffixed name unless the first
    // is removed. EXPECT is used because ASSERT needs a void function; after a failed backup the
    // caller still gets whatever backupFile() answers.
    QString makeBackup(bool comprimir, const QString &clave)
    {
        auto backup = backupEngine(comprimir, clave);
        EXPECT_TRUE(backup->Backup()) << logText("backup.log").toStdString();
        return backup->backupFile();
    }

    // Encrypts `plain` as a backup with `clave` would be, into `target`.
    void encryptInto(const QByteArray &plain, const QString &clave, const QString &target)
    {
        const QString source = folder() + "/plain.tmp";
        writeFile(source, plain);
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::atomic<bool> cancel = false;
        ASSERT_TRUE(encryptFile(source, out, clave, cancel));
        QFile::remove(source);
    }

    // An archive, as the archiver makes it, of what `fill` writes into a folder of its own.
    void archiveInto(const QString &archive, const std::function<bool(const QString &)> &fill)
    {
        QTemporaryDir content(folder() + "/contenido-XXXXXX");
        ASSERT_TRUE(content.isValid());
        ASSERT_TRUE(fill(content.path()));
        // The archive is made outside the content folder, so the archiver does not pack its own
        // output. With that folder as working directory and "." as the input, the names inside are
        // relative to it.
        const QString made = folder() + "/archivo.7z";
        QProcess archiver;
        archiver.setWorkingDirectory(content.path());
        archiver.start(defaultArchiver(), {"a", "-t7z", "-mx1", "--", made, "."});
        ASSERT_TRUE(archiver.waitForFinished(120000));
        ASSERT_EQ(archiver.exitCode(), 0) << archiver.readAll().data();
        QByteArray bytes = readFile(made);
        QFile::remove(made);
        // A ".7bk" ends in a compression trailer, so it passes for a finished backup; a ".7z"
        // stays bare for a test that hands it straight to runArchiver.
        if (archive.endsWith(".7bk"))
            bytes += compressionTrailer(2, "7z");
        writeFile(archive, bytes);
    }
};

TEST_F(Faults, AWrongPasswordIsAMismatchAndLeavesNothingDecrypted)
{
    REQUIRE_ARCHIVER();
    for (const bool comprimir : {false, true}) {
        SCOPED_TRACE(comprimir ? "compressed" : "not compressed");
        const QString file = makeBackup(comprimir, QStringLiteral("secreto"));
        const QString before = members();
        for (const QString &wrong :
             {QStringLiteral("Secreto"), QString(), QStringLiteral("秘密")}) {
            auto open = engine();
            open->SetClave(wrong);
            EXPECT_EQ(open->OpenRestore(file), orMismatch);
            EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
        }
        auto restore = engine();
        restore->SetClave(QStringLiteral("otra"));
        EXPECT_FALSE(restore->Restore(file));
        // No hook may have run: the password is checked before the program is asked to let go of
        // the database, and members() can use the connection that was open all along.
        EXPECT_TRUE(hookCalls.isEmpty()) << "the connection was closed for nothing";
        EXPECT_EQ(members(), before);
        // Left in place, it would push the next backup to a "-2" name and add a second entry to
        // the listings compared above.
        QFile::remove(file);
    }
}

// Each damaged file is refused by opening (a failure answer or a raised one) and by a restore.
TEST_F(Faults, DamagedFilesAreRefused)
{
    REQUIRE_ARCHIVER();
    // Three sound backups supply the bytes to damage: a bare server backup, a compressed one, and
    // one both compressed and encrypted. Each is removed once read, so the backup folder later
    // holds just the file of the case being run.
    const QString plain = makeBackup(false, {});
    const QByteArray server = readFile(plain);
    QFile::remove(plain);
    const QString zipped = makeBackup(true, {});
    const QByteArray archive = readFile(zipped);
    QFile::remove(zipped);
    const QString encrypted = makeBackup(true, QStringLiteral("clave"));
    const QByteArray cipher = readFile(encrypted);
    QFile::remove(encrypted);

    // The 4-byte little-endian identifier length starts 18 bytes before the end, which leaves 14
    // bytes after it for the date. Only the length is changed: the identifier stays "abc", so the
    // number no longer fits what is there.
    const auto withLength = [&](qint32 n) {
        QByteArray bytes = server + identificationTrailer(QStringLiteral("abc"), fixedDate());
        qToLittleEndian<qint32>(n, bytes.data() + bytes.size() - 18);
        return bytes;
    };
    QByteArray badDate = server + identificationTrailer(QStringLiteral("abc"), fixedDate());
    // Six bytes from the end of 20260314092653 is the hour, so 09 becomes 99 and the rest of the
    // date stays right.
    badDate.replace(badDate.size() - 6, 2, "99");

    struct Case
    {
        const char *name;
        QString file; // in the backup folder
        std::function<void(const QString &)> write;
    };
    const Case cases[] = {
        {"archive cut in half", "copia20260314092653.7bk",
         [&](const QString &f) { writeFile(f, archive.left(archive.size() / 2)); }},
        {"archive with its bytes flipped", "copia20260314092653.7bk",
         [&](const QString &f) {
             // Starting at byte 40 and stopping before the last 6 keeps the archive's beginning
             // and its compression trailer, so the file still passes for a compressed backup and
             // the damage is met further in. Every third byte is inverted, for instance 0x37 to
             // 0xC8.
             QByteArray bytes = archive;
             for (qsizetype i = 40; i < bytes.size() - 6; i += 3)
                 bytes[i] = char(~bytes[i]);
             writeFile(f, bytes);
         }},
        {"encrypted file cut short", "copia20260314092653.abk",
         [&](const QString &f) { writeFile(f, cipher.left(cipher.size() - 50)); }},
        {"encrypted file of 3 bytes", "copia20260314092653.abk",
         [&](const QString &f) { writeFile(f, cipher.left(3)); }},
        {"identifier length past the file", "copia20260314092653.abk",
         [&](const QString &f) {
             // 0x7FFFFFF0 is 2147483632, 15 below the largest qint32. Adding the 18 bytes of
             // length and date to it in 32 bits would overflow, so the bound has to be checked
             // without such a sum.
             encryptInto(withLength(0x7FFFFFF0), QStringLiteral("clave"), f);
         }},
        {"identifier length negative", "copia20260314092653.abk",
         [&](const QString &f) { encryptInto(withLength(-5), QStringLiteral("clave"), f); }},
        {"identifier length over 120", "copia20260314092653.abk",
         [&](const QString &f) { encryptInto(withLength(121), QStringLiteral("clave"), f); }},
        {"date that is no date", "copia20260314092653.abk",
         [&](const QString &f) { encryptInto(badDate, QStringLiteral("clave"), f); }},
    };
    const QString before = members();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = backupFolder() + '/' + c.file;
        c.write(file);
        auto open = engine();
        open->SetClave(QStringLiteral("clave"));
        // Damage may show as an answer other than orOk or as a raised sys::Error, and both count
        // as a refusal. The listing is compared while the engine is still alive, so the cleaning
        // up cannot be left to its destructor.
        try {
            EXPECT_NE(open->OpenRestore(file), orOk);
        } catch (const sys::Error &) {
        }
        EXPECT_EQ(filesIn(backupFolder()), QStringList{c.file});

        auto restore = engine();
        restore->SetClave(QStringLiteral("clave"));
        EXPECT_FALSE(restore->Restore(file));
        EXPECT_EQ(filesIn(backupFolder()), QStringList{c.file});
        EXPECT_EQ(members(), before);
        QFile::remove(file);
    }
    EXPECT_TRUE(hookCalls.isEmpty()) << hookCalls.join(' ').toStdString();
}

// Here the restore gets as far as closing the connection and then fails, unlike the refusals in
// the tests above. The "after failed" hook has to reopen the database, or the queries that follow
// would have no transaction.
TEST_F(Faults, AFailedRestoreKeepsTheDatabaseUsable)
{
    const QString before = members();
    struct Case
    {
        const char *name;
        QByteArray content;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"not a backup", QByteArray("no es una copia de seguridad\n").repeated(100), {}},
        {"the program cannot let go of the database",
         {},
         [] { throw sys::Error(QStringLiteral("el trabajo de cuentas no se detuvo")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hookCalls.clear();
        errors.clear();
        QString file = backupFolder() + "/otra.fbk";
        QDir().mkpath(backupFolder());
        // Empty content marks the case that needs a sound backup. Member 5000 is added after it,
        // so the database differs from the backup and a restore that went through would show in
        // members().
        if (c.content.isEmpty()) {
            file = makeBackup(false, {});
            addMembers(1, 5000);
        } else {
            writeFile(file, c.content);
        }
        const QString current = members();
        auto restore = engine();
        if (c.before) {
            // The fixture's hook is kept and called first, so the connection is already closed
            // when the exception is raised; AfterRestore must still follow with false.
            const auto close = restore->BeforeRestore;
            restore->BeforeRestore = [close, &c] {
                close();
                c.before();
            };
        }
        EXPECT_FALSE(restore->Restore(file));
        EXPECT_EQ(hookCalls, (QStringList{"before", "after failed"}));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith("Se produjo un error durante la restauración: "))
            << errors.first().toStdString();
        EXPECT_EQ(restore->LastErrorMessage(), errors.first());
        EXPECT_EQ(members(), current);
        addMembers(1, 9000); // still writable
        EXPECT_EQ(filesIn(folder()), (QStringList{"copias", "gym.fdb"}));
        QFile::remove(file);
        // Removes members 5000 and 9000, so the next case and the last comparison start from the
        // 50 of SetUp.
        exec("DELETE FROM socios WHERE id >= 5000");
    }
    EXPECT_EQ(members(), before);
}

TEST_F(Faults, AnArchiverThatCannotRunOrFailsFailsTheBackup)
{
    const QString failing = folder() + "/failing-7za";
    writeFile(failing, "#!/bin/sh\nexit 8\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::ExeOwner);
    struct Case
    {
        const char *name;
        QString program;
        QString inLog;
        QStringList errors;
    };
    const Case cases[] = {
        {"missing", folder() + "/no-such-7za", "No se puede realizar la compresión (", {}},
        {"out of memory",
         failing,
         "No se puede realizar la compresión (8)",
         {"No hay memoria suficiente para realizar la compresión"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        for (const QString &clave : {QString(), QStringLiteral("clave")}) {
            auto backup = backupEngine(true, clave);
            backup->setArchiver(c.program);
            EXPECT_FALSE(backup->Backup());
            EXPECT_TRUE(filesIn(backupFolder()).isEmpty())
                << filesIn(backupFolder()).join(' ').toStdString();
            EXPECT_TRUE(logText("backup.log").contains(c.inLog));
        }
        // The list is cleared once per case and two backups run, without and with a password, so
        // the expected messages come twice: two about memory for exit code 8, and none for the
        // missing program, which is told in the log alone.
        EXPECT_EQ(errors, c.errors + c.errors);
    }
}

TEST_F(Faults, AnArchiverThatCannotStartIsLoggedWithTheSystemsError)
{
    const QString notExecutable = folder() + "/no-ejecutable-7za";
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    // No execute bit is set for anyone, so starting it fails with EACCES even for root.
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);
    const QString notAProgram = folder() + "/no-programa-7za";
    // This one may be executed but has neither "#!" nor a known program header, so the system
    // refuses it with ENOEXEC.
    writeFile(notAProgram, QByteArray("\x01\x02\x03\x04 no es un programa"));
    QFile::setPermissions(notAProgram, QFile::ReadOwner | QFile::ExeOwner);
    struct Case
    {
        const char *name;
        QString program;
        int error;
    };
    for (const Case &c : {Case{"missing", folder() + "/no-such-7za", ENOENT},
                          Case{"not executable", notExecutable, EACCES},
                          Case{"not a program", notAProgram, ENOEXEC}}) {
        SCOPED_TRACE(c.name);
        auto backup = backupEngine(true, {});
        backup->setArchiver(c.program);
        EXPECT_FALSE(backup->Backup());
        // The number alone is not enough: ENOEXEC is 8 on Linux, the same as the exit code that
        // stands for lack of memory in the test above. The system's text after the colon tells
        // them apart; strerror gives it in the local encoding.
        EXPECT_TRUE(logText("backup.log")
                        .contains(QStringLiteral("No se puede realizar la compresión (%1):%2")
                                      .arg(c.error)
                                      .arg(QString::fromLocal8Bit(std::strerror(c.error)))))
            << logText("backup.log").right(300).toStdString();
        EXPECT_TRUE(filesIn(backupFolder()).isEmpty());
    }
}

TEST_F(Faults, AFolderNamedLikeASwitchIsAFolderToTheArchiver)
{
    REQUIRE_ARCHIVER();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder()));
    // The destructor puts the working directory back even when an assertion returns early, so
    // later tests do not start in a folder that is being deleted.
    struct Back
    {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{previous};
    // A relative folder that starts with a dash is the hard case: passed as it stands, the
    // archiver would read it as a switch. It resolves against the working directory set above, so
    // the backup lands in "-x" under folder().
    settings.set(QStringLiteral("Directorio"), QStringLiteral("-x"));
    const QString before = members();
    for (const QString &clave : {QString(), QStringLiteral("clave")}) {
        SCOPED_TRACE(clave.isEmpty() ? "compressed" : "compressed and encrypted");
        const QString file = makeBackup(true, clave);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_EQ(QFileInfo(file).absolutePath(), folder() + "/-x");
        addMembers(2, 8000);
        auto restore = engine();
        restore->SetClave(clave);
        EXPECT_TRUE(restore->Restore(file)) << logText("restore.log").right(500).toStdString();
        EXPECT_EQ(members(), before);
        QFile::remove(file);
    }
}

TEST_F(Faults, WithoutTheArchiverACompressedBackupIsNotRestored)
{
    REQUIRE_ARCHIVER();
    const QString file = makeBackup(true, QStringLiteral("clave"));
    const QString before = members();
    auto open = engine();
    open->SetClave(QStringLiteral("clave"));
    // The password is right, so opening gets past decryption and fails at extraction. The archive
    // decrypted on the way must go too, which the listing checks.
    open->setArchiver(folder() + "/no-such-7za");
    EXPECT_THROW((void)open->OpenRestore(file), sys::Error);
    EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});

    auto restore = engine();
    restore->SetClave(QStringLiteral("clave"));
    restore->setArchiver(folder() + "/no-such-7za");
    EXPECT_FALSE(restore->Restore(file));
    EXPECT_TRUE(hookCalls.isEmpty());
    EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(members(), before);
    EXPECT_TRUE(logText("restore.log").contains("No se puede realizar la extracción ("));
}

// An archive that takes more of its disk than the extraction's bounds allow is stopped there:
// too many bytes, more than the one file a backup holds (one byte or none each: what they take
// is blocks and inodes), or a disk left short of free inodes. What it wrote goes, the user is told
// why in words of extracting, and the database stays as it was.
TEST_F(Faults, AnExtractionPastItsBoundsStopsAndLeavesNothing)
{
    REQUIRE_ARCHIVER();
    const QString backup = makeBackup(true, {});
    // 64 MB of zeros that an archive of a few kilobytes holds.
    const QString expanding = backupFolder() + "/copia20260314092654.7bk";
    archiveInto(expanding, [](const QString &into) {
        QFile file(into + "/copia20260314092653.fbk");
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(64) << 20);
    });
    const auto manyFiles = [](const QByteArray &content) {
        return [content](const QString &into) {
            for (int i = 0; i < 2000; ++i)
                writeFile(into + QStringLiteral("/f%1").arg(i), content);
            return true;
        };
    };
    const QString oneByteFiles = backupFolder() + "/copia20260314092655.7bk";
    archiveInto(oneByteFiles, manyFiles("x"));
    const QString emptyFiles = backupFolder() + "/copia20260314092656.7bk";
    archiveInto(emptyFiles, manyFiles({}));
    struct statvfs disk;
    ASSERT_EQ(::statvfs(QFile::encodeName(backupFolder()).constData(), &disk), 0);

    const QString noSpace = QStringLiteral("No hay espacio para extraer la copia de seguridad: ");
    const QString moreThanOne = QStringLiteral("La copia de seguridad contiene más de un archivo");
    struct Case
    {
        const char *name;
        QString file;
        qint64 limit;       // -1: the free space less the margin
        qint64 inodeMargin; // -1: the engine's
        QString error;      // how it begins
    };
    // The limits are set against known sizes: a backup of the 50 members is larger than 4096
    // bytes, and the 64 << 20 = 67108864 zeros pass 1048576 after a 64th of them. A margin of 2 to
    // the 62 inodes is more than a disk has free, so that case needs no full disk.
    const Case cases[] = {
        {"a backup larger than the bound", backup, 4096, -1, noSpace + "ocupaba más de 4096"},
        {"an archive that expands a thousandfold", expanding, qint64(1) << 20, -1,
         noSpace + "ocupaba más de 1048576"},
        {"many one-byte files", oneByteFiles, -1, -1, moreThanOne},
        {"many empty files", emptyFiles, -1, -1, moreThanOne},
        {"a disk with fewer free inodes than the margin", backup, -1, qint64(1) << 62,
         noSpace + "quedaban menos de"},
    };
    const QString before = members();
    const QStringList files = filesIn(backupFolder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // statvfs gives a total of 0 inodes on file systems that make them on demand, where a
        // margin of free ones means nothing.
        if (c.inodeMargin >= 0 && disk.f_files == 0)
            continue; // this disk does not count its inodes
        errors.clear();
        // The log grows from one restore to the next, so the word is looked for just in what this
        // one added.
        const QString logBefore = logText("restore.log");
        auto restore = engine();
        restore->setExtractionLimit(c.limit);
        if (c.inodeMargin >= 0)
            restore->setExtractionInodeMargin(c.inodeMargin);
        EXPECT_FALSE(restore->Restore(c.file));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(c.error)) << errors.first().toStdString();
        EXPECT_TRUE(errors.first().endsWith("lo extraído se eliminó."));
        EXPECT_FALSE(logText("restore.log").mid(logBefore.size()).contains("compresión"));
        EXPECT_EQ(filesIn(backupFolder()), files);
        EXPECT_TRUE(hookCalls.isEmpty()) << hookCalls.join(' ').toStdString();
        EXPECT_EQ(members(), before);
    }
}

// Without a bound on its entries, many one-byte files are still stopped by the blocks they take.
TEST_F(Faults, AnExtractionCountsTheBlocksItsFilesTakeNotTheirBytes)
{
    REQUIRE_ARCHIVER();
    const QString probe = folder() + "/sonda";
    writeFile(probe, "x");
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(probe).constData(), &info), 0);
    // A file system may keep a tiny file inside its inode, and then there are no blocks for this
    // bound to count.
    if (info.st_blocks == 0)
        GTEST_SKIP() << "this disk keeps a one-byte file in no block";
    const QString archive = folder() + "/muchos.7z";
    archiveInto(archive, [](const QString &into) {
        for (int i = 0; i < 300; ++i)
            writeFile(into + QStringLiteral("/f%1").arg(i), "x");
        return true;
    });
    // runArchiver is called directly because the engine answers an archive of many files with its
    // "más de un archivo" error, which would hide the bound tested here.
    ArchiverJob job;
    job.program = defaultArchiver();
    job.mode = "e";
    job.format = "7z";
    job.workFolder = folder();
    job.outputFolder = folder() + "/salida";
    ASSERT_TRUE(QDir().mkpath(job.outputFolder));
    job.archive = archive;
    // Counted by content, 300 bytes are far below the 65536 allowed. Counted by blocks, even at
    // the 512 bytes that are the unit of st_blocks, 300 files take at least 153600 and pass it.
    job.outputLimits.bytes = 64 * 1024; // 300 bytes, and at least 300 blocks
    const std::atomic<bool> cancel = false;
    const ArchiverOutcome outcome = runArchiver(job, cancel);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exceeded, OutputBound::Space);
}

// A ".7bk" whose trailer names nothing known still restores, from what its content shows, after
// the note to the user.
TEST_F(Faults, AnUnknownCompressionTrailerIsToldAndTheContentDecides)
{
    REQUIRE_ARCHIVER();
    // The backup is made as gzip and the setting then goes back to 7z, so neither the rewritten
    // trailer nor the settings name the real format and the content has to show it.
    settings.set(QStringLiteral("Formato"), QStringLiteral("gzip"));
    const QString file = makeBackup(true, {});
    QByteArray bytes = readFile(file);
    // The trailer is the last 6 bytes, a digit and a name padded to five characters, so it is
    // replaced without changing the length or the compressed data before it.
    bytes.replace(bytes.size() - 6, 6, "0rar  ");
    writeFile(file, bytes);
    settings.set(QStringLiteral("Formato"), QStringLiteral("7z"));
    const QString before = members();
    addMembers(3, 700);

    auto restore = engine();
    EXPECT_TRUE(restore->Restore(file)) << logText("restore.log").toStdString();
    ASSERT_EQ(informations.size(), 1);
    EXPECT_TRUE(informations.first().startsWith(
        "El resguardo no tiene especificado el formato de compresión utilizado."));
    EXPECT_EQ(members(), before);
    EXPECT_EQ(readFile(file), bytes) << "the chosen file was changed";
}

TEST_F(Faults, ABackupNeverWritesOverAnotherFile)
{
    REQUIRE_ARCHIVER();
    QDir().mkpath(backupFolder());
    // Another extension is enough to take the name: with this ".7bk" there, the plain backup
    // becomes "-2.fbk". Each later backup finds the earlier ones and counts on, to "-3.fbk" and
    // then "-4.abk".
    writeFile(backupFolder() + "/copia20260314092653.7bk", "otra copia");
    const QString first = makeBackup(false, {});
    const QString second = makeBackup(false, {});
    const QString third = makeBackup(true, QStringLiteral("c"));
    EXPECT_EQ(filesIn(backupFolder()),
              (QStringList{"copia20260314092653-2.fbk", "copia20260314092653-3.fbk",
                           "copia20260314092653-4.abk", "copia20260314092653.7bk"}));
    EXPECT_EQ(readFile(backupFolder() + "/copia20260314092653.7bk"), "otra copia");
    EXPECT_EQ(QFileInfo(first).fileName(), "copia20260314092653-2.fbk");
    EXPECT_EQ(QFileInfo(second).fileName(), "copia20260314092653-3.fbk");
    EXPECT_EQ(QFileInfo(third).fileName(), "copia20260314092653-4.abk");

    // A suffixed plain backup still tells its date by its name.
    auto open = engine();
    EXPECT_EQ(open->OpenRestore(second), orUntrusted);
    EXPECT_EQ(open->Fecha(), fixedDate());
    // Preparing an archive next to a server backup of its name keeps both.
    auto prepare = engine();
    prepare->SetClave(QStringLiteral("c"));
    const QString fbk = backupFolder() + "/copia20260314092653-4.fbk";
    writeFile(fbk, "ya estaba");
    EXPECT_EQ(prepare->OpenRestore(third), orOk);
    EXPECT_EQ(readFile(fbk), "ya estaba");
    // The prepared file would be "copia20260314092653-4.fbk", which the file just written has
    // taken. The "-4" belongs to the name and is not counted on to 5; a further suffix is added,
    // giving "-4-2.fbk".
    EXPECT_EQ(QFileInfo(prepare->preparedFile()).fileName(), "copia20260314092653-4-2.fbk");
}

TEST_F(Faults, TheSettingsGiveTheCompressionTrailer)
{
    REQUIRE_ARCHIVER();
    struct Case
    {
        const char *compresion; // nullptr: not stored
        const char *formato;
        QByteArray trailer;
    };
    // The digit is the stored level plus one, 8 giving 9 and 0 giving 1; a level that is missing
    // or not a number counts as 5 and gives 6. The format follows, padded to five characters, and
    // a missing or unknown one such as rar becomes 7z.
    const Case cases[] = {
        {nullptr, nullptr, "67z   "}, {"8", "zip", "9zip  "}, {"0", "bzip2", "1bzip2"},
        {"abc", "tar", "6tar  "},     {"4", "rar", "57z   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trailer.constData());
        MemoryPrefStore store;
        // The folder is stored with a slash at its end, and the backup's path must still come out
        // without a doubled one.
        store.set(QStringLiteral("Directorio"), backupFolder() + '/');
        if (c.compresion)
            store.set(QStringLiteral("Compresion"), QString::fromLatin1(c.compresion));
        if (c.formato)
            store.set(QStringLiteral("Formato"), QString::fromLatin1(c.formato));
        TbkDataModule backup(databasePath(), embeddedParameters(), &store);
        backup.SetComprimir(true);
        backup.SetFecha(fixedDate());
        backup.SetIdentificador(QStringLiteral("abc"));
        ASSERT_TRUE(backup.Backup()) << logText("backup.log").toStdString();
        EXPECT_EQ(readFile(backup.backupFile()).right(6), c.trailer);
        EXPECT_EQ(QFileInfo(backup.backupFile()).path(), backupFolder());
        QFile::remove(backup.backupFile());
    }
}

// Each operation adds its own part to its log, after a line with its time; the password never
// reaches a log.
TEST_F(Faults, LogsKeepEveryOperation)
{
    REQUIRE_ARCHIVER();
    // The log may already hold parts from earlier tests. Its text is kept so that startsWith can
    // show that new parts are appended, and so that the counts below cover these two backups
    // alone.
    const QString backupLogBefore = logText("backup.log");
    const QString first = makeBackup(true, QStringLiteral("ClaveSecreta"));
    const QString second = makeBackup(false, {});
    const QString log = logText("backup.log");
    ASSERT_TRUE(log.startsWith(backupLogBefore));
    const QString added = log.mid(backupLogBefore.size());
    EXPECT_EQ(
        added.count(QRegularExpression("\r\n==== \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d ====")),
        2);
    // The order of the notes is not checked. Those about compressing and encrypting can come from
    // the first backup alone, as the second does neither.
    for (const char *note : {"agregando identificador de copia de seguridad",
                             "comprimiendo copia de seguridad ", "eliminando archivo previo ",
                             "archivo comprimido: ", "agregando parámetros de compresión",
                             "encriptando copia de seguridad",
                             "eliminando archivo previo: ", "encriptación finalizada: "})
        EXPECT_TRUE(added.contains(QString::fromUtf8(note))) << note;
    EXPECT_TRUE(added.contains("gbak:closing file, committing, and finishing"));
    EXPECT_FALSE(added.contains("ClaveSecreta"));

    auto restore = engine();
    restore->SetClave(QStringLiteral("ClaveSecreta"));
    // Restoring the first backup needs both the password and the archiver, so the log would show
    // the password if either step wrote it there.
    ASSERT_TRUE(restore->Restore(first));
    const QString restoreLog = logText("restore.log");
    EXPECT_TRUE(restoreLog.contains("gbak:finishing, closing, and going home"));
    EXPECT_TRUE(restoreLog.contains(" e -t7z")) << "the archiver's notes were lost";
    EXPECT_FALSE(restoreLog.contains("ClaveSecreta"));
}

} // namespace
} // namespace tolvana::test
