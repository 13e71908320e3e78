// Backups of every kind written and restored on a real database, with the real archiver: the data
// comes back, each file has its format, nothing else is left in the folders.
#include "modules/resguardos/engine/BackupTrailers.h"
#include "platform/text/Cp1252.h"
#include "tests/resguardos/EngineFixture.h"

#include <QFile>
#include <QFileInfo>

namespace tolvana::test {
namespace {

using resguardos::ContentKind;

// Runs one test body over the list of backup kinds at the end, from a plain server backup to one
// both compressed and encrypted. One engine makes the backup, a second opens it to check what was
// written, and a third restores it, so the later two depend on the file and not on what the first
// holds in memory. They meet in the fixture's database and backup folder. The order matters: the
// data is recorded before the backup and changed before the restore, or the last comparison would
// prove nothing.
struct Kind
{
    const char *name;
    bool comprimir;
    QString formato; // "" for none stored: "7z"
    QString clave;
    QString extension;
    ContentKind content; // of the file, or of the decrypted file for an encrypted one
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Kind; without it a failure shows the raw bytes of the struct.
void PrintTo(const Kind &kind, std::ostream *os)
{
    *os << kind.name;
}

class RoundTrip : public EngineFixture, public ::testing::WithParamInterface<Kind>
{
};

TEST_P(RoundTrip, RestoresTheDataOfTheBackup)
{
    const Kind &kind = GetParam();
    if (kind.comprimir)
        REQUIRE_ARCHIVER();
    // Without a stored format the engine picks its own, which the trailer check below expects to
    // be 7z.
    if (!kind.formato.isEmpty())
        settings.set(QStringLiteral("Formato"), kind.formato);
    const QString before = members();

    auto backup = backupEngine(kind.comprimir, kind.clave);
    QList<TbkStage> stages;
    backup->OnProgress = [&](TbkStage stage) { stages << stage; };
    ASSERT_TRUE(backup->Backup()) << logText("backup.log").toStdString();
    const QString file = backup->backupFile();
    EXPECT_EQ(QFileInfo(file).fileName(), "copia20260314092653." + kind.extension);
    EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
    // Qt's permission bits are hexadecimal digits, not octal ones: 0x0070 is the group and 0x0007
    // the others, so 0x0077 covers both.
    EXPECT_EQ(QFile::permissions(file) & 0x0077, 0) << "readable by others";
    EXPECT_EQ(stages.first(), bkStarting);
    EXPECT_EQ(stages.last(), bkFinish);
    EXPECT_EQ(stages.contains(bkCompress), kind.comprimir);
    EXPECT_EQ(stages.contains(bkEncrypt), !kind.clave.isEmpty());
    const QByteArray bytes = readFile(file);
    // The content can be recognised in the file itself only when there is no password. Otherwise
    // the file is searched for the password in its Windows-1252 bytes.
    if (kind.clave.isEmpty()) {
        EXPECT_EQ(resguardos::contentKind(file), kind.content);
    } else {
        EXPECT_FALSE(bytes.contains(text::toCp1252(kind.clave))) << "the password is in clear";
    }
    if (kind.comprimir && kind.clave.isEmpty()) {
        EXPECT_EQ(bytes.right(6),
                  resguardos::compressionTrailer(6, kind.formato.isEmpty() ? QStringLiteral("7z")
                                                                           : kind.formato));
    }

    // Added rows and a changed one make the database differ from the backup in both ways.
    addMembers(10, 1000);
    exec(QStringLiteral("UPDATE socios SET nombre = 'cambiado' WHERE id = 3"));
    ASSERT_NE(members(), before);

    // Opening reads back what the backup wrote, and leaves the server backup beside the file.
    auto check = engine();
    check->SetClave(kind.clave);
    const TorResult opened = check->OpenRestore(file);
    const bool trailer = kind.comprimir || !kind.clave.isEmpty();
    // A plain backup has no trailer, so it opens as orUntrusted instead of orOk, with no
    // identifier to compare. That does not bar it: the restore further down must still succeed.
    EXPECT_EQ(opened, trailer ? orOk : orUntrusted);
    EXPECT_EQ(check->Fecha(), fixedDate());
    if (trailer) {
        EXPECT_EQ(check->Identificador(), "qwertyuiopasdfghjklzxcvbnmqwertyuiopasdf");
    }
    const QString prepared = check->preparedFile();
    EXPECT_EQ(QFileInfo(prepared).suffix(), "fbk");
    EXPECT_EQ(QFile::permissions(prepared) & 0x0077, 0) << "readable by others";
    EXPECT_FALSE(readFile(prepared).contains(kind.clave.isEmpty() ? QByteArray("\x01\x02\x03")
                                                                  : text::toCp1252(kind.clave)));
    QStringList expected{QFileInfo(file).fileName()};
    // If the prepared file is the backup itself, it must be neither listed twice nor deleted,
    // because the restore below still needs it.
    if (prepared != file)
        expected << QFileInfo(prepared).fileName();
    expected.sort();
    EXPECT_EQ(filesIn(backupFolder()), expected);
    if (prepared != file)
        QFile::remove(prepared);
    EXPECT_TRUE(informations.isEmpty()) << informations.join('\n').toStdString();

    // The restore of the file itself prepares it again and removes what it prepared.
    auto restore = engine();
    restore->SetClave(kind.clave);
    ASSERT_TRUE(restore->Restore(file))
        << errors.join('\n').toStdString() << logText("restore.log").toStdString();
    EXPECT_EQ(hookCalls, (QStringList{"before", "after restored"}));
    EXPECT_EQ(members(), before);
    EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(filesIn(folder()), (QStringList{"copias", "gym.fdb"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The last password is 24 characters plus 56 of é, which makes 80 characters and also 80 bytes in
// Windows-1252. The names become part of the test names, where GoogleTest wants letters and
// digits, hence no separators in them.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, RoundTrip,
    ::testing::Values(Kind{"plain", false, {}, {}, "fbk", ContentKind::Other},
                      Kind{"sevenzip", true, {}, {}, "7bk", ContentKind::SevenZip},
                      Kind{"zip", true, "zip", {}, "7bk", ContentKind::Zip},
                      Kind{"gzip", true, "gzip", {}, "7bk", ContentKind::Gzip},
                      Kind{"bzip2", true, "bzip2", {}, "7bk", ContentKind::Bzip2},
                      Kind{"tar", true, "tar", {}, "7bk", ContentKind::Tar},
                      Kind{"encrypted", false, {}, "Contraseña ñ€", "abk", ContentKind::Other},
                      Kind{"sevenzipencrypted", true, {}, "secreto", "abk", ContentKind::SevenZip},
                      Kind{"bzip2encrypted", true, "bzip2",
                           "Clave larga de ochenta: " + QString(56, QChar(0xE9)), "abk",
                           ContentKind::Bzip2}),
    [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvana::test
