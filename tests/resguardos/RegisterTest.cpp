// The register of backups: a row is written only when its backup succeeded, the password never
// reaches the table, a backup never takes another's file, what may change afterwards, deleting
// with and without the file, and copying a backup out.
#include "tests/resguardos/RegisterFixture.h"

#include <QFile>
#include <QFileInfo>

namespace tolvana::test {
namespace {

const QString kBackupFailed =
    QStringLiteral("La realización de la copia ha fallado. Verifique la configuración");

// Adds nothing to the fixture; it gives these tests their suite name.
class Register : public RegisterFixture
{
};

TEST_F(Register, ANewRowIsWrittenWithItsFileOnlyWhenItsBackupSucceeded)
{
    REQUIRE_ARCHIVER();
    struct Case
    {
        const char *name;
        QString clave;
        int comprimir;
        QString archiver; // "" the installed one
        bool written;
        QString extension;
        QString storedClave;
    };
    // Encryption decides the extension before compression does: with both, the file is .abk, not
    // .7bk. The last case names an archiver that does not exist, so its backup must fail.
    const Case cases[] = {
        {"plain", "", 0, "", true, ".fbk", ""},
        {"compressed", "", 1, "", true, ".7bk", ""},
        {"encrypted", "secreta", 0, "", true, ".abk", TEntidadCopiaSeguridad::marcaClave()},
        {"both", "secreta", 1, "", true, ".abk", TEntidadCopiaSeguridad::marcaClave()},
        {"no archiver", "secreta", 1, folder() + "/no-existe/7za", false, "", ""},
    };
    QDateTime fecha = QDateTime::currentDateTime().addDays(-10);
    // Seconds and milliseconds are dropped, so the moment given equals the one read back, which is
    // compared to the second.
    fecha = QDateTime(fecha.date(), QTime(fecha.time().hour(), fecha.time().minute()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setContext(c.archiver);
        // Each case gets a minute of its own, so no backup finds its file name taken and has its
        // moment moved on.
        fecha = fecha.addSecs(60);
        TEntidadCopiaSeguridad *e = registro();
        // Rows of earlier cases stay in the table, so each case is measured against what was there
        // just before it.
        const QStringList before = storedRows();
        EXPECT_EQ(nuevaCopia(*e, c.clave, c.comprimir, fecha), c.written);
        const QString file =
            backupFolder() + '/' +
            TEntidadCopiaSeguridad::nombreArchivo(fecha, !c.clave.isEmpty(), c.comprimir == 1);
        if (c.written) {
            EXPECT_EQ(storedRows(),
                      before + QStringList{fecha.toString("yyyyMMddhhmmss") + '|' + c.storedClave +
                                           '|' + QString::number(c.comprimir)});
            EXPECT_TRUE(file.endsWith(c.extension));
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        } else {
            EXPECT_EQ(storedRows(), before);
            EXPECT_TRUE(messages().contains(kBackupFailed));
            // The failed row must leave the dataset as well as the table: after the four good
            // cases both hold 4 rows, and still 4 after the fifth.
            EXPECT_EQ(e->Query->recordCount(), before.size());
        }
        // Whether the backup succeeded or failed, the entity must not be left with a row waiting
        // for one.
        EXPECT_FALSE(e->pendiente());
    }
}

TEST_F(Register, ABackupOfAMomentWhoseFileExistsIsMovedOnAndLeavesTheOtherFileAlone)
{
    const QDateTime fecha = QDateTime::currentDateTime().addDays(-1);
    // The second is fixed at 10 and the milliseconds are dropped, so the moved moment is exactly
    // second 11.
    const QDateTime segundo(fecha.date(), QTime(fecha.time().hour(), fecha.time().minute(), 10));
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    // The file in the way has the name of an encrypted, compressed backup, while the one made
    // below is plain. Their extensions differ, so this shows that a moment counts as taken
    // whatever the kind of the file that has it.
    const QString ajeno =
        backupFolder() + '/' + TEntidadCopiaSeguridad::nombreArchivo(segundo, true, true);
    writeFile(ajeno, "otra copia");
    TEntidadCopiaSeguridad *e = registro();
    ASSERT_TRUE(nuevaCopia(*e, {}, 0, segundo));
    EXPECT_EQ(readFile(ajeno), "otra copia");
    // The row must carry the moved moment, or it would no longer lead to its own file: second 10
    // was asked for, second 11 is stored.
    EXPECT_EQ(storedRows(), QStringList{segundo.addSecs(1).toString("yyyyMMddhhmmss") + "||0"});
    EXPECT_TRUE(
        QFileInfo::exists(backupFolder() + '/' +
                          TEntidadCopiaSeguridad::nombreArchivo(segundo.addSecs(1), false, false)));
}

TEST_F(Register, ARowNamesTheFileItsBackupWroteWhenAnotherTookItsNameMeanwhile)
{
    const QDateTime fecha = QDateTime::currentDateTime().addDays(-1);
    const QDateTime segundo(fecha.date(), QTime(fecha.time().hour(), fecha.time().minute(), 20));
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    TEntidadCopiaSeguridad *e = registro();
    // Both kinds are tried because they end in different files, .fbk and .abk, and each has to
    // report the name it really took.
    for (const QString &clave : {QString(), QStringLiteral("clave")}) {
        SCOPED_TRACE(clave.isEmpty() ? "plain" : "encrypted");
        // The row of the first pass would spoil the exact comparison below. It is deleted by SQL,
        // so the dataset has to be refreshed to drop it too.
        exec("DELETE FROM CopiaSeguridad");
        transaction().commitRetaining();
        e->Query->refresh();
        const QString ajeno =
            backupFolder() + '/' +
            TEntidadCopiaSeguridad::nombreArchivo(segundo, !clave.isEmpty(), false);
        data::Dataset &q = *e->Query;
        // The steps of nuevaCopia are written out here because the other file must appear between
        // the post and the first turn of the event loop.
        q.append();
        q.fieldByName("Fecha")->setValue(segundo);
        q.fieldByName("Clave")->setValue(clave.isEmpty() ? QVariant() : QVariant(clave));
        q.fieldByName("Comprimir")->setValue(0);
        bool ended = false, success = false;
        e->onBackupEnded = [&](bool ok) {
            ended = true;
            success = ok;
        };
        q.post();
        // The worker waits for the GUI thread before it reserves its file: another file takes
        // the row's name now, after the row was checked.
        writeFile(ajeno, "otra copia");
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        e->onBackupEnded = {};
        ASSERT_TRUE(success);

        // The row was posted with second 20 and its name was free then; the backup ends up at
        // second 21, and row, file and archivoActual must all agree on that.
        const QDateTime movido = segundo.addSecs(1);
        const QString propio =
            TEntidadCopiaSeguridad::nombreArchivo(movido, !clave.isEmpty(), false);
        EXPECT_EQ(storedRows(), QStringList{movido.toString("yyyyMMddhhmmss") + '|' +
                                            (clave.isEmpty() ? "" : "*") + "|0"});
        // The exact list also shows that the backup left no temporary file. The other file comes
        // first because second 20 sorts before 21.
        EXPECT_EQ(filesIn(backupFolder()), (QStringList{QFileInfo(ajeno).fileName(), propio}));
        EXPECT_EQ(readFile(ajeno), "otra copia");
        EXPECT_EQ(e->archivoActual(), backupFolder() + '/' + propio);
        // Both files go, so the second pass starts with an empty folder.
        QFile::remove(ajeno);
        QFile::remove(backupFolder() + '/' + propio);
    }
}

TEST_F(Register, APasswordStoredByAnOlderVersionIsReplacedByTheMarkerWhenTheRegisterOpens)
{
    const QDateTime fecha(QDate::currentDate().addDays(-2), QTime(8, 0, 0));
    // Three states of the password column: readable text, none, and the marker already in place.
    // Only the first may change; an empty one must not gain a marker, which would make a plain
    // backup look encrypted.
    fila(1, fecha, QStringLiteral("secreto"), 1);
    fila(2, fecha.addSecs(60), {}, 0);
    fila(3, fecha.addSecs(120), TEntidadCopiaSeguridad::marcaClave(), 0);
    TEntidadCopiaSeguridad *e = registro();
    ASSERT_TRUE(e->GetActive());
    EXPECT_EQ(storedRows(), (QStringList{fecha.toString("yyyyMMddhhmmss") + "|*|1",
                                         fecha.addSecs(60).toString("yyyyMMddhhmmss") + "||0",
                                         fecha.addSecs(120).toString("yyyyMMddhhmmss") + "|*|0"}));
}

TEST_F(Register, TheDateMustLieWithinTheLastYearAndTheNextDay)
{
    struct Case
    {
        const char *name;
        qint64 secondsFromNow;
        bool valid;
    };
    // The limits are 365 days back and one day ahead. Each is tried a minute to either side, for
    // example at -31536060 and -31535940 seconds, so the time the test itself takes does not carry
    // a value across.
    const qint64 day = 86400;
    const Case cases[] = {
        {"a year and a minute ago", -365 * day - 60, false},
        {"a year less a minute ago", -365 * day + 60, true},
        {"now", 0, true},
        {"a day less a minute ahead", day - 60, true},
        {"a day and a minute ahead", day + 60, false},
    };
    TEntidadCopiaSeguridad *e = registro();
    // One new row serves all the cases and is cancelled at the end; it is not posted, so no backup
    // starts.
    e->Query->append();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e->Query->fieldByName("Fecha")->setValue(
            QDateTime::currentDateTime().addSecs(c.secondsFromNow));
        bool invalid = false;
        // Only entries about Fecha count; the unfinished row may be invalid for other fields too.
        for (const auto &entry : e->invalids())
            invalid = invalid || entry.second == e->Query->fieldByName("Fecha");
        EXPECT_EQ(invalid, !c.valid);
    }
    e->Query->cancel();
}

TEST_F(Register, AfterTheBackupOnlyTheNotesChange)
{
    const QDateTime fecha = QDateTime::currentDateTime().addDays(-3);
    fila(1, fecha, "*", 1);
    TEntidadCopiaSeguridad *e = registro();
    e->Query->edit();
    // These fields say which file belongs to the row and how it was made, so a change would part
    // the row from its backup.
    for (const char *name : {"Fecha", "Clave", "Comprimir"})
        EXPECT_TRUE(e->Query->fieldByName(name)->isReadOnly()) << name;
    e->Query->fieldByName("Observaciones")->setValue("antes de la mudanza");
    e->Query->post();
    // Read from the table, not the dataset, to show that the note was really stored.
    EXPECT_EQ(scalar("SELECT CAST(Observaciones AS VARCHAR(100)) FROM CopiaSeguridad").toString(),
              "antes de la mudanza");
    // The next new row may be given its moment and kind again.
    e->Query->append();
    for (const char *name : {"Fecha", "Clave", "Comprimir"})
        EXPECT_FALSE(e->Query->fieldByName(name)->isReadOnly()) << name;
    e->Query->cancel();
}

TEST_F(Register, DeletingARowOffersToDeleteItsFileOnlyWhenThereIsOne)
{
    struct Case
    {
        const char *name;
        bool fileThere;
        int answerFile;
        bool asked;
        bool fileLeft;
    };
    const Case cases[] = {
        {"file deleted too", true, mrYes, true, false},
        {"file kept", true, mrNo, true, true},
        {"no file", false, mrYes, false, false},
    };
    const QString question =
        QStringLiteral("¿Desea eliminar también el archivo físico del resguardo?");
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    int numero = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row number doubles as the second, 10:00:01 to 10:00:03, so each case has a file name
        // of its own.
        const QDateTime fecha = QDateTime(QDate::currentDate().addDays(-5), QTime(10, 0, ++numero));
        fila(numero, fecha, {}, 1);
        const QString file =
            backupFolder() + '/' + TEntidadCopiaSeguridad::nombreArchivo(fecha, false, true);
        if (c.fileThere)
            writeFile(file, "copia");
        TEntidadCopiaSeguridad *e = registro();
        // The register is already open from the second case on, and the row was inserted by SQL,
        // so locate would not find it without this.
        e->RefreshDataSet();
        ASSERT_TRUE(e->Query->locate("Numero", numero));
        // Messages pile up over the cases, so only the difference in the count belongs to this
        // one.
        const int asked = messages().count(question);
        // The first answer confirms deleting the row, the second is for the file. Without a file
        // the second question does not come, and the unused answer is overwritten by the next
        // case.
        answers = {mrYes, c.answerFile};
        e->Query->deleteRecord();
        EXPECT_EQ(messages().count(question) - asked, c.asked ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(file), c.fileLeft);
        // The row goes in every case, also when the user keeps the file.
        EXPECT_EQ(
            scalar(
                QStringLiteral("SELECT COUNT(*) FROM CopiaSeguridad WHERE Numero = %1").arg(numero))
                .toInt(),
            0);
    }
}

TEST_F(Register, CopyingABackupOutNeverWritesOverAFileUnlessAskedTo)
{
    const QDateTime fecha = QDateTime(QDate::currentDate().addDays(-2), QTime(8, 30, 0));
    fila(1, fecha, {}, 0);
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    const QString name = TEntidadCopiaSeguridad::nombreArchivo(fecha, false, false);
    writeFile(backupFolder() + '/' + name, "la copia");
    const QString out = folder() + "/afuera";
    ASSERT_TRUE(QDir().mkpath(out));
    TEntidadCopiaSeguridad *e = registro();

    // The result tells three outcomes apart: 1 copied, 2 a file of that name is there and was left
    // alone, 0 not copied, here because the target folder does not exist.
    EXPECT_EQ(e->CopiarResguardo(out, false), 1);
    EXPECT_EQ(readFile(out + '/' + name), "la copia");
    // Different content makes an overwrite visible: it must survive the call without permission
    // and be gone after the one with it.
    writeFile(out + '/' + name, "otra cosa");
    EXPECT_EQ(e->CopiarResguardo(out, false), 2);
    EXPECT_EQ(readFile(out + '/' + name), "otra cosa");
    EXPECT_EQ(e->CopiarResguardo(out, true), 1);
    EXPECT_EQ(readFile(out + '/' + name), "la copia");
    EXPECT_EQ(e->CopiarResguardo(folder() + "/no-existe", false), 0);
}

TEST_F(Register, NewIdentifiersAreLowerCaseLettersOfFortyToSixtyEightAndNeverRepeat)
{
    TEntidadCopiaSeguridad *e = registro();
    QSet<QString> seen;
    // Length and letters are random, so a single identifier would prove little; 200 are drawn, and
    // both ends of the range, 40 and 68, are allowed.
    for (int i = 0; i < 200; ++i) {
        const QString id = e->NewIdentificador();
        ASSERT_GE(id.size(), 40);
        ASSERT_LE(id.size(), 68);
        for (QChar ch : id)
            ASSERT_TRUE(ch >= u'a' && ch <= u'z') << id.toStdString();
        ASSERT_FALSE(seen.contains(id));
        seen.insert(id);
    }
}

} // namespace
} // namespace tolvana::test
