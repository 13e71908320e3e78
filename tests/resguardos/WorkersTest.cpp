// The backup and restore workers as the program runs them: on threads of their own, with their
// progress window, the program's connection let go around a restore, and a cancel pressed on the
// window at once.
#include "modules/resguardos/ProgressForm.h"
#include "tests/resguardos/ModuleFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace tolvana::test {
namespace {

// The tests look for this exact wording among the recorded messages, so a change to the text shown
// after a failed backup has to be made here as well.
const QString kBackupFailed =
    QStringLiteral("La realización de la copia ha fallado. Verifique la configuración");
const QString kRestoreFailed =
    QStringLiteral("Ha fallado la restauración de la base de datos. La base de datos puede haber "
                   "quedado en estado inconsistente.");

class Workers : public ModuleFixture
{
protected:
    // Being called and succeeding are kept apart, so a test can tell a worker that reported
    // failure from one that never reported. Everything starts as false, and a callback that never
    // ran cannot pass for a success.
    struct Outcome
    {
        bool called = false;
        bool success = false;
        QString file;
    };

    // Starts a backup worker and processes events until it is gone; `whileRunning` runs at each
    // pass.
    Outcome backup(bool comprimir, const QString &clave,
                   const std::function<void()> &whileRunning = {})
    {
        Outcome outcome;
        // The callback fills the local outcome by reference, so the wait below has to come before
        // the return.
        TBackupThread::Create(
            QStringLiteral("qwertyuiopasdfghjklzxcvbnmqwertyuiopasdf"),
            [&](TBackupThread *thread) {
                outcome.called = true;
                outcome.success = thread->Success();
                outcome.file = thread->backupFile();
            },
            comprimir, fixedDate(), clave);
        waitForWorkers(whileRunning);
        return outcome;
    }

    // ASSERT_EQ can only be used in a function that returns void, which is why the wait is
    // separate from backup(). A failure there leaves this helper, not the calling test.
    static void waitForWorkers(const std::function<void()> &whileRunning = {})
    {
        QElapsedTimer clock;
        clock.start();
        // Both counts must reach zero. The limit of 120000 ms turns a worker that hangs into a
        // failed assertion instead of an endless loop.
        while ((resguardos::runningBackups() > 0 || resguardos::runningRestores() > 0) &&
               clock.elapsed() < 120000) {
            if (whileRunning)
                whileRunning();
            // The workers live on other threads, but their window and the calls queued for this
            // thread need its event loop. Each pass handles events for at most 20 ms and then
            // looks at the counts again.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(resguardos::runningBackups() + resguardos::runningRestores(), 0);
    }

    // Presses the cancel of the first progress window that shows.
    static std::function<void()> cancelOnSight()
    {
        // The flag lives inside the lambda, hence mutable: each call to cancelOnSight() gives a
        // function with its own unused press, and later passes return at once.
        return [pressed = false]() mutable {
            if (pressed)
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TProgressForm *>(w); form && form->isVisible()) {
                    QTest::mouseClick(form->Button1, Qt::LeftButton);
                    pressed = true;
                }
        };
    }
};

// Presses the cancel of each progress window the moment it is shown.
class PressCancelWhenShown : public QObject
{
public:
    // A filter on the application sees an event before the object it is meant for, so the click
    // happens inside the call that shows the window, with no event loop pass in between.
    PressCancelWhenShown() { qApp->installEventFilter(this); }
    ~PressCancelWhenShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *form = qobject_cast<TProgressForm *>(watched);
            form && event->type() == QEvent::Show)
            form->Button1->click();
        // Returning false lets the event go on to the window, which is still shown as usual.
        return false;
    }
};

struct Kind
{
    const char *name;
    bool comprimir;
    QString clave;
    QString extension;
};

TEST_F(Workers, EveryKindOfBackupRestoresThroughTheWorkersWithTheConnectionLetGoMeanwhile)
{
    REQUIRE_ARCHIVER();
    // A password decides the extension ahead of compression: with one, both kinds end in .abk;
    // without one, compression changes .fbk into .7bk.
    const Kind kinds[] = {
        {"plain", false, {}, ".fbk"},
        {"compressed", true, {}, ".7bk"},
        {"encrypted", false, QStringLiteral("contraseña"), ".abk"},
        {"compressed and encrypted", true, QStringLiteral("contraseña"), ".abk"},
    };
    int next = 1000;
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        // Cleared before the backup rather than before the restore, so the exact list compared
        // below also shows that making a backup runs none of the hooks.
        hookCalls.clear();
        const QString saved = members();
        const Outcome made = backup(k.comprimir, k.clave);
        ASSERT_TRUE(made.called);
        ASSERT_TRUE(made.success);
        EXPECT_TRUE(made.file.endsWith(k.extension)) << made.file.toStdString();
        // The second argument is 1010, 1020, 1030 and 1040 in the four rounds, so no round repeats
        // the value of another.
        addMembers(3, next += 10);
        // Without a real difference here, a restore that did nothing would pass the comparison
        // below.
        ASSERT_NE(members(), saved);

        EXPECT_TRUE(TRestoreThread::restoreAndWait(made.file, k.clave));
        EXPECT_EQ(members(), saved);
        EXPECT_EQ(hookCalls, (QStringList{"before", "after restored"}));
        EXPECT_FALSE(messages().contains(kRestoreFailed));
        QFile::remove(made.file);
    }
}

TEST_F(Workers, ACancelPressedAsSoonAsTheWindowShowsStopsTheBackupAndLeavesNoFile)
{
    // Pressed while the window is being shown, before the engine has started.
    PressCancelWhenShown press;
    const Outcome made = backup(false, {});
    // A cancelled backup still reports back; it does so with success false.
    ASSERT_TRUE(made.called);
    EXPECT_FALSE(made.success);
    EXPECT_TRUE(messages().contains(kBackupFailed));
    EXPECT_TRUE(filesIn(backupFolder()).isEmpty())
        << filesIn(backupFolder()).join(' ').toStdString();
}

TEST_F(Workers, ACancelledOrFailedRestoreIsAFailureAndKeepsTheDatabase)
{
    const Outcome made = backup(false, {});
    ASSERT_TRUE(made.success);
    const QString damaged = folder() + "/damaged.fbk";
    // Keeps at most the first 4096 bytes, so the file begins like a real backup and then breaks
    // off.
    writeFile(damaged, readFile(made.file).left(4096));
    // Added after the backup was made, so a restore that went through would lose these members and
    // be noticed.
    addMembers(3, 5000);
    const QString current = members();

    struct Case
    {
        const char *name;
        QString file;
        bool cancel;
    };
    for (const Case &c : {Case{"cancelled", made.file, true}, Case{"damaged", damaged, false}}) {
        SCOPED_TRACE(c.name);
        // The user cancels as the restore is about to replace the database: the program has
        // just let go of it.
        const int pressCancel = c.cancel ? restorepause::add(cancelOnSight(), {}) : 0;
        // Starts as true, the opposite of what is expected, so the result has to come from the
        // restore itself.
        bool restored = true;
        bool done = false;
        // Queued, so the restore starts from inside the event loop below, as it would from a
        // user's action. The lambda uses locals of this round by reference, which is why the loop
        // waits for done.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                restored = TRestoreThread::restoreAndWait(c.file, {});
                done = true;
            },
            Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Removed before the assertion that may leave the test, so the hook does not stay behind
        // for later tests. In the damaged case the value is 0, as no hook was added.
        restorepause::remove(pressCancel);
        ASSERT_TRUE(done);
        EXPECT_FALSE(restored);
        EXPECT_TRUE(messages().contains(kRestoreFailed));
        EXPECT_EQ(members(), current);
    }
}

TEST(ProgressWindow, ItsCancelAsksTheOperationToStopAndItsBarKeepsMoving)
{
    TProgressForm form;
    int asked = 0;
    form.OnCancel = [&] { ++asked; };
    form.setWindowTitle(QStringLiteral("Realizando Copia de Seguridad"));
    form.show();
    form.placeTopRight();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
    for (int i = 0; i < 4; ++i)
        form.step();
    form.grab().save(screenshotPath(QStringLiteral("resguardos-progress-window.png")));
    const int before = form.ProgressBar1->value();
    // Takes maximum() + 1 steps. With a maximum of 100 that is 101, one full turn through 0 to
    // 100, so a bar that wraps is back where it was, while one that stops when full would read
    // 100.
    for (int i = 0; i <= form.ProgressBar1->maximum(); ++i)
        form.step();
    EXPECT_EQ(form.ProgressBar1->value(), before) << "the bar starts again when full";
    // One click must do both things: call OnCancel exactly once and hide the window.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace tolvana::test
