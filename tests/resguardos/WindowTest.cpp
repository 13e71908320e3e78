// The register's window as the user works it: what it shows, restoring a chosen backup (with
// its password, from inside or outside the backup folder), when restoring is possible at all, and
// closing the program while a backup runs.
#include "frames/DEFrames.h"
#include "modules/resguardos/CopiaSeguridadForm.h"
#include "modules/resguardos/CopyThread.h"
#include "modules/resguardos/GetClaveForm.h"
#include "modules/resguardos/RegistroClases.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataEdit.h"
#include "tests/resguardos/RegisterFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/program/RestorePause.h"

#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace tolvana::test {
namespace {

// Works the register's form against a real database and compares what the program says with the
// message texts below, which must match it to the letter, \r included. Tests supply the user's
// choices through replaceable functions for the file, the folder and the password, and through the
// list of answers to questions. They then look at the messages, the rows of the table and the
// files in the folders. Backups and copies run beside the user interface, so a test has to keep
// the event loop turning until they end.
const QString kDestructiva = QStringLiteral(
    "La restauración de copias de seguridad es una operación destructiva.\rSi continúa perderá "
    "los datos que tiene actualmente la base de datos del programa.\r¿Desea continuar?");
const QString kNoCoincide = QStringLiteral(
    "La contraseña de la copia de seguridad no coincide, o bien el archivo está corrupto.");
const QString kCerrar = QStringLiteral(
    "Hay una copia de seguridad o restauración en curso. ¿Desea cancelarla y salir?");
const QString kSinCopia = QStringLiteral(
    "No puede realizarse una copia de seguridad mientras se restaura la base de datos.");
const QString kFallida = QStringLiteral("Ha fallado la restauración de la base de datos. La base "
                                        "de datos puede haber quedado en estado inconsistente.");
const QString kNoRealizada = QStringLiteral("No se realizó la restauración de la copia de "
                                            "seguridad. La base de datos no fue modificada.");

// Keeps one form and its entity for the length of a test. Both are held by QPointer, which turns
// null if something else deletes the object first.
class Window : public RegisterFixture
{
protected:
    void SetUp() override
    {
        RegisterFixture::SetUp();
        // A restore replaces the database file, so the program must let go of it meanwhile. The
        // first function closes the entity before its database; the second goes the other way,
        // with database and transaction ready before the entity opens.
        m_pause = restorepause::add(
            [this] {
                // Null in a test that has not called form(), as when it works through registro()
                // alone.
                if (m_entity)
                    m_entity->Close();
                database().close();
            },
            [this](bool) {
                database().open();
                transaction().ensureActive();
                if (m_entity)
                    m_entity->Open();
            });
    }
    void TearDown() override
    {
        // The password function is static and would otherwise answer for the next test too,
        // through references to variables that are gone.
        TGetClaveForm::respuesta() = {};
        // The form goes while the database is still there. Deleting a null pointer does nothing,
        // so a test without a form is fine.
        delete m_form.data();
        // The registered functions capture this fixture, so they must be removed before it is torn
        // down.
        restorepause::remove(m_pause);
        RegisterFixture::TearDown();
    }

    // Builds the form at the first call and returns the same one afterwards. The entity is
    // attached before the form is shown, and m_entity is set here so that the pause can close and
    // reopen it.
    TCopiaSeguridadForm &form()
    {
        if (!m_form) {
            m_form = new TCopiaSeguridadForm;
            m_entity = registro();
            m_form->SetDataEntity(m_entity);
            m_form->resize(1000, 500);
            m_form->show();
        }
        return *m_form;
    }
    // Calls update() first so that the action works out its state now; isEnabled() alone would
    // give the state from the last update.
    static bool enabled(tolvana::ui::Action *A)
    {
        A->update();
        return A->isEnabled();
    }
    int rows() { return scalar("SELECT COUNT(*) FROM CopiaSeguridad").toInt(); }

private:
    QPointer<TCopiaSeguridadForm> m_form;
    QPointer<TEntidadCopiaSeguridad> m_entity;
    int m_pause = 0;
};

TEST_F(Window, ShowsTheBackupsWithThePasswordHiddenAndOffersItsActions)
{
    // Dates relative to today keep the rows in the past whenever the test runs: 20, 13 and 6 days
    // ago.
    const QDate day = QDate::currentDate().addDays(-20);
    fila(1, QDateTime(day, QTime(9, 15, 2)), "*", 1);
    fila(2, QDateTime(day.addDays(7), QTime(18, 40, 0)), {}, 0);
    fila(3, QDateTime(day.addDays(14), QTime(7, 5, 30)), {}, 1);
    TCopiaSeguridadForm &f = form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 60000));
    EXPECT_TRUE(f.FrameClave->isVisible());
    EXPECT_TRUE(f.comprimir->isVisible());
    EXPECT_TRUE(f.ARestaurar->isVisible());
    EXPECT_TRUE(enabled(f.ACopiar));
    EXPECT_TRUE(enabled(f.ARestaurar));
    EXPECT_TRUE(f.grab().save(screenshotPath(QStringLiteral("resguardos-backup-window.png"))));
}

// A new backup's moment is typed into the places of its mask: day, month, year, hours and
// minutes as digits alone.
TEST_F(Window, ANewBackupsMomentIsTypedIntoItsMask)
{
    TCopiaSeguridadForm &f = form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, 60000));
    auto *frame = f.findChild<TDEDBEditFrame *>(QStringLiteral("FrameFecha"));
    ASSERT_TRUE(frame);
    TDataEntity *e = f.DataEntity();
    // An appended record makes the field editable. It is cancelled at the end and not posted,
    // because posting a record starts a backup.
    e->Query->append();
    tolvana::ui::DataEdit *edit = frame->DBEdit1;
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->displayText(), QStringLiteral("__/__/____ __:__"));
    // Typing starts at the first place of the mask, and the separators are passed over:
    // 140320260730 becomes 14/03/2026 07:30.
    edit->home(false);
    const QDate today = QDate::currentDate();
    QTest::keyClicks(edit, today.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("0730"));
    EXPECT_EQ(edit->displayText(), today.toString(QStringLiteral("dd/MM/yyyy")) + " 07:30");
    EXPECT_TRUE(f.grab().save(screenshotPath(QStringLiteral("resguardos-fecha-con-mascara.png"))));
    // Moving the focus away makes the edit hand its text to the field, so the field is read after
    // this.
    f.FrameClave->DBEdit1->setFocus(Qt::TabFocusReason);
    const QDateTime fecha = e->Query->fieldByName("Fecha")->asDateTime();
    EXPECT_EQ(fecha.date(), today);
    EXPECT_EQ(fecha.time(), QTime(7, 30));
    e->Query->cancel();
}

TEST_F(Window, RestoringIsOffWhileABackupRunsAndOnAgainAfterIt)
{
    TCopiaSeguridadForm &f = form();
    TEntidadCopiaSeguridad *e = registro();
    bool ended = false;
    e->onBackupEnded = [&](bool) { ended = true; };
    e->Query->append();
    e->Query->fieldByName("Comprimir")->setValue(0);
    // Posting the record is what starts the backup, so restoring must be off from the next line
    // on.
    e->Query->post();
    EXPECT_FALSE(enabled(f.ARestaurar));
    // The end of the backup is reported through the event loop; waiting without processing events
    // would hang here.
    while (!ended)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QElapsedTimer clock;
    clock.start();
    // The callback may come a little before the backup leaves the running count, so up to ten
    // seconds are allowed for the count to reach zero before the action is looked at.
    while (resguardos::runningBackups() > 0 && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(enabled(f.ARestaurar));
    EXPECT_EQ(rows(), 1);
}

TEST_F(Window, ARestoreBringsBackTheDataAndRemovesOnlyWhatItCopied)
{
    REQUIRE_ARCHIVER();
    struct Case
    {
        const char *name;
        QString clave;
        bool inFolder; // chosen from the backup folder itself
        QString typed; // the password typed when asked
        bool restored;
        bool nameTaken = false; // the folder holds another file of the chosen one's name
    };
    const Case cases[] = {
        {"plain from elsewhere", "", false, "", true},
        {"plain from the folder", "", true, "", true},
        {"encrypted, right password", "clave", false, "clave", true},
        {"encrypted, wrong password", "clave", false, "otra", false},
        {"plain from elsewhere, its name taken", "", false, "", true, true},
    };
    TEntidadCopiaSeguridad *e = registro();
    QDateTime fecha = QDateTime(QDate::currentDate().addDays(-30), QTime(12, 0, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // File names carry the date and time, so a minute more per case gives each backup a name
        // of its own.
        fecha = fecha.addSecs(60);
        ASSERT_TRUE(nuevaCopia(*e, c.clave, 0, fecha));
        const QString made =
            backupFolder() + '/' +
            TEntidadCopiaSeguridad::nombreArchivo(fecha, !c.clave.isEmpty(), false);
        ASSERT_TRUE(QFileInfo::exists(made));
        QString chosen = made;
        // Moved, not copied: the backup folder no longer holds the file, and whatever the restore
        // brings in must be gone again afterwards.
        if (!c.inFolder) {
            chosen = folder() + '/' + QFileInfo(made).fileName();
            ASSERT_TRUE(QFile::rename(made, chosen));
        }
        // Another file now sits in the backup folder under the chosen file's name. The restore
        // must work around it and leave its content alone.
        if (c.nameTaken)
            writeFile(made, "otra copia");
        const int before = rows();
        exec("DELETE FROM CopiaSeguridad");
        transaction().commitRetaining();
        // Listed after the move and the planted file, so the later comparison shows both a
        // leftover copy and a file wrongly removed.
        const QStringList folderBefore = filesIn(backupFolder());

        TCopiaSeguridadForm &f = form();
        // Messages pile up over the cases; counting from here looks at those of this case alone.
        const qsizetype shown = messages().size();
        f.elegirCopia = [&] { return chosen; };
        TGetClaveForm::respuesta() = [&] { return c.typed; };
        answers = {mrYes, mrYes, mrYes, mrYes};
        f.ARestaurarExecute();
        EXPECT_TRUE(messages().mid(shown).contains(kDestructiva));
        // A backup does not contain its own row, which is written after the file is made. A
        // restore therefore gives one row fewer than before: from 1, it leaves 0.
        EXPECT_EQ(rows(), c.restored ? before - 1 : 0);
        EXPECT_EQ(messages().mid(shown).contains(kNoCoincide), !c.restored);
        EXPECT_TRUE(QFileInfo::exists(chosen));
        EXPECT_EQ(filesIn(backupFolder()), folderBefore);
        if (c.nameTaken) {
            EXPECT_EQ(readFile(made), "otra copia");
        }
        if (!c.inFolder)
            QFile::remove(chosen);
    }
}

TEST_F(Window, ClosingWhileABackupRunsAsksAndYesStopsIt)
{
    // With no, the program must stay open and the backup goes on to its own end; with yes, the
    // close is allowed and the backup is stopped. Both ways onBackupEnded has to be called, or the
    // wait below does not finish.
    for (int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "yes" : "no");
        TEntidadCopiaSeguridad *e = registro();
        bool ended = false, success = true;
        e->onBackupEnded = [&](bool ok) {
            ended = true;
            success = ok;
        };
        e->Query->append();
        e->Query->fieldByName("Comprimir")->setValue(0);
        e->Query->post();
        answers = {answer};
        const bool closes = resguardos::mayClose();
        EXPECT_TRUE(messages().contains(kCerrar));
        EXPECT_EQ(closes, answer == mrYes);
        while (!ended)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (answer == mrYes) {
            EXPECT_EQ(resguardos::runningBackups(), 0);
        }
        // The callback refers to variables of this pass of the loop, so it is cleared before they
        // go out of scope.
        e->onBackupEnded = {};
        resguardos::stopAllAndWait();
    }
}

TEST_F(Window, WhileABackupIsCheckedNothingElseStartsAndAnAgreedCloseEndsTheCheck)
{
    // An archiver that takes its time: the check of a compressed backup stays under way while
    // the user tries everything else.
    const QString slow = folder() + "/lento-7za";
    // The script sleeps for a minute, far longer than the tries below need. It must be executable
    // by its owner to be started at all.
    writeFile(slow, "#!/bin/sh\nsleep 60\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::ExeOwner);
    setContext(slow);
    const QString chosen = folder() + "/copia20261201120000.7bk";
    // Filler followed by a six-byte ending. The script reads none of it, so it need not be a real
    // archive.
    writeFile(chosen, QByteArray(4096, 'z') + "77z   ");
    TCopiaSeguridadForm &f = form();
    TEntidadCopiaSeguridad *e = registro();
    int stops = 0;
    // Counts how often a restore asks the program to let go of the database; zero at the end shows
    // that the check was as far as it got.
    const int watch = restorepause::add([&] { ++stops; }, {});

    bool acted = false, restoreOff = false, backupRefused = false, closes = false;
    // ARestaurarExecute() does not return until the check is over, so the tries have to come from
    // a timer that fires in the event loop running meanwhile.
    QTimer tries;
    tries.setInterval(50);
    QObject::connect(&tries, &QTimer::timeout, [&] {
        bool checking = false;
        // The check is recognised by its visible window; ticks that come before it appears do
        // nothing.
        for (QWidget *w : QApplication::topLevelWidgets())
            checking =
                checking || (w->isVisible() && w->windowTitle() == "Validando copia de seguridad");
        if (!checking || acted)
            return;
        // Set before the tries, because they can run an event loop of their own in which this
        // timer fires again.
        acted = true;
        f.grab().save(screenshotPath(QStringLiteral("resguardos-restore-being-checked.png")));
        restoreOff = !enabled(f.ARestaurar);
        try {
            e->Query->append();
        } catch (const data::Abort &) {
            // The refusal arrives as an exception. It is caught here, since Qt does not support
            // exceptions leaving a slot.
            backupRefused = true;
        }
        // Had the append gone through, the record would be left half entered; cancelling it lets
        // the test go on to its checks.
        if (e->Query->state() == data::DatasetState::Insert)
            e->Query->cancel();
        // Comes last because agreeing to close ends the check, and the other tries need it still
        // under way.
        closes = resguardos::mayClose();
    });
    tries.start();
    f.elegirCopia = [&] { return chosen; };
    f.ARestaurarExecute();
    tries.stop();
    restorepause::remove(watch);

    ASSERT_TRUE(acted);
    EXPECT_TRUE(restoreOff);
    EXPECT_TRUE(backupRefused);
    EXPECT_TRUE(messages().contains(kSinCopia));
    EXPECT_TRUE(messages().contains(kCerrar));
    EXPECT_TRUE(closes);
    // The close ended the check: nothing was restored, nothing is running, nothing is left.
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(resguardos::runningRestores(), 0);
    EXPECT_EQ(resguardos::runningBackups(), 0);
    EXPECT_FALSE(resguardos::RestoreInHand::any());
    EXPECT_TRUE(filesIn(backupFolder()).isEmpty())
        << filesIn(backupFolder()).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_FALSE(messages().contains(kFallida));
    EXPECT_TRUE(enabled(f.ARestaurar));
    EXPECT_EQ(rows(), 0);
}

TEST_F(Window, APlainBackupUnderAnotherNameIsRestoredOnceTheUserAgrees)
{
    TEntidadCopiaSeguridad *e = registro();
    const QDateTime fecha(QDate::currentDate().addDays(-3), QTime(9, 30, 0));
    ASSERT_TRUE(nuevaCopia(*e, {}, 0, fecha));
    // This name has neither the date nor the .fbk extension that the program gives a plain backup.
    const QString chosen = folder() + "/resguardo.gbk";
    ASSERT_TRUE(QFile::copy(
        backupFolder() + '/' + TEntidadCopiaSeguridad::nombreArchivo(fecha, false, false), chosen));
    ASSERT_EQ(rows(), 1); // written once its backup was made: not in the backup

    TCopiaSeguridadForm &f = form();
    f.elegirCopia = [&] { return chosen; };
    const qsizetype shown = messages().size();
    f.ARestaurarExecute(); // every question answered yes
    EXPECT_TRUE(f.grab().save(screenshotPath(QStringLiteral("resguardos-restored-gbk.png"))));
    EXPECT_EQ(rows(), 0) << messages().mid(shown).join('\n').toStdString();
    // Neither failure text may appear: one says the database may be inconsistent, the other that
    // it was not modified, and both would be untrue here.
    EXPECT_FALSE(messages().mid(shown).contains(kFallida));
    EXPECT_FALSE(messages().mid(shown).contains(kNoRealizada));
    EXPECT_TRUE(QFileInfo::exists(chosen));
}

TEST_F(Window, ARestoreThatEndsBeforeReachingTheDatabaseSaysTheDatabaseWasNotTouched)
{
    TEntidadCopiaSeguridad *e = registro();
    const QDateTime fecha(QDate::currentDate().addDays(-3), QTime(9, 45, 0));
    ASSERT_TRUE(nuevaCopia(*e, QStringLiteral("clave"), 0, fecha));
    const QString file =
        backupFolder() + '/' + TEntidadCopiaSeguridad::nombreArchivo(fecha, true, false);
    int stops = 0;
    const int watch = restorepause::add([&] { ++stops; }, {});
    const qsizetype shown = messages().size();
    // Called directly with a wrong password, past the form and its questions, so the restore ends
    // while the file is still being opened.
    EXPECT_FALSE(TRestoreThread::restoreAndWait(file, QStringLiteral("otra")));
    restorepause::remove(watch);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(messages().mid(shown).contains(kNoRealizada));
    EXPECT_FALSE(messages().mid(shown).contains(kFallida));
    // The row is still there because the database was not replaced; the backup itself does not
    // contain it.
    EXPECT_EQ(rows(), 1);
}

// The program told to end while a backup's file is copied out, over a file of its name that the
// user agreed to replace: the copy stops instead of holding the program up, the file in the
// target folder stays as it was, nothing of the copy is left and nothing is said.
TEST_F(Window, TheProgramEndingStopsACopyUnderWayAndTheTargetStaysAsItWas)
{
    const QDateTime fecha(QDate::currentDate().addDays(-1), QTime(10, 0, 0));
    fila(1, fecha, {}, 0);
    const QString name = TEntidadCopiaSeguridad::nombreArchivo(fecha, false, false);
    ASSERT_TRUE(QDir().mkpath(backupFolder()));
    // 8 << 20 is 8,388,608 bytes, so the copy is still unfinished when its first piece has been
    // written.
    writeFile(backupFolder() + '/' + name, QByteArray(8 << 20, 'n')); // several pieces
    const QString target = folder() + "/destino";
    ASSERT_TRUE(QDir().mkpath(target));
    writeFile(target + '/' + name, "la copia anterior");

    TCopiaSeguridadForm &f = form();
    f.elegirDestino = [&] { return target; };
    answers = {mrYes}; // replace the file there
    // Atomic because the copy's thread writes them and the test's thread reads them.
    std::atomic<int> pieces = 0;
    std::atomic<bool> stopSeen = false;
    TCopyThread::pieceWritten() = [&](TCopyThread &copy) {
        // The first piece alone ends the program; later ones pass straight through.
        if (pieces++ > 0)
            return;
        // Queued to the application object, so that exit() runs in the main thread's event loop
        // and not in the copy's thread.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        // Held here until the program's end asks the copy to stop, or long enough to tell that
        // nothing asked.
        QDeadlineTimer deadline(20000);
        while (!copy.stopRequested() && !deadline.hasExpired())
            QThread::msleep(5);
        // Tells a stop that was asked for from a wait that merely ran out after 20 seconds.
        stopSeen = copy.stopRequested();
    };
    // The function is static and refers to local variables, so it is cleared however the test
    // ends.
    const auto unwatch = qScopeGuard([] { TCopyThread::pieceWritten() = {}; });
    // Waits for the event loop started by exec() below, so that the copy is under way inside the
    // loop that is told to end.
    QTimer::singleShot(0, &f, [&f] { f.ACopiarExecute(); });
    QTimer guard; // ends a broken test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // Longer than the 20 seconds the copy can be held, so that wait runs out first. The exit code
    // tells the two apart: 0 from the first piece, 1 from this guard.
    guard.start(60000);
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_GE(pieces, 1);
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(readFile(target + '/' + name), "la copia anterior");
    EXPECT_EQ(filesIn(target), QStringList{name});
    // The question about replacing the file is the sole message, so stopping the copy is not
    // reported as a failure.
    EXPECT_EQ(messages(), QStringList{"El archivo ya existe en el directorio seleccionado. ¿Desea "
                                      "sobrescribirlo?"});
}

// The copy's folder browser opens at the user's documents folder as the desktop names it, and at
// the home folder when that folder is not there.
TEST_F(Window, TheCopysFolderBrowserOpensAtTheDocumentsFolder)
{
    fila(1, QDateTime(QDate::currentDate().addDays(-1), QTime(10, 0, 0)), {}, 0);
    const QString documentos = folder() + "/Mis documentos";
    ASSERT_TRUE(QDir().mkpath(documentos));
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    // Removed however the test ends, so that later tests do not find this list of folders.
    const auto forget = qScopeGuard([&] { QFile::remove(userDirs); });
    struct Case
    {
        const char *name;
        QString named; // in the desktop's list of the user's folders
        QString opened;
    };
    const Case cases[] = {
        {"a documents folder that is there", documentos, documentos},
        {"one that is not", folder() + "/No existe", QDir::homePath()},
    };
    TCopiaSeguridadForm &f = form();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, before the browser opens, in the form the desktop uses: a
        // variable name and a quoted path.
        writeFile(userDirs, "XDG_DOCUMENTS_DIR=\"" + c.named.toUtf8() + "\"\n");
        QString opened;
        QTimer answer; // the browser's own loop runs this; cancelling it copies nothing
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // Null until the browser is up, so the timer tries again every 10 milliseconds.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            opened = dialog->directory().absolutePath();
            if (c.opened == documentos)
                EXPECT_TRUE(dialog->grab().save(
                    screenshotPath(QStringLiteral("resguardos-copy-folder-browser.png"))));
            dialog->reject();
        });
        answer.start(10);
        f.ACopiarExecute();
        EXPECT_EQ(opened, c.opened);
    }
    EXPECT_EQ(messages(), QStringList());
}

} // namespace
} // namespace tolvana::test
