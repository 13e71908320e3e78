// The program's one wait state: the hourglass, the watchdog timer, the pause while a modal window
// is open, and calls from other threads. Each test leaves no level open.
#include "platform/sys/LogHook.h"
#include "tests/support/WidgetTesting.h"
#include "visual/window/WaitState.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

// The shape of the application's override cursor, or nullopt when no override is set.
// overrideCursor() returns null in that case, so the pointer is checked before its shape is read.
std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

TEST(ProcessWaitState, NestedWaitsShowTheHourglassAndPutBackTheCursorTheyFound)
{
    // A cursor already overridden before the wait: Qt keeps override cursors on a stack, so ending
    // the outer wait has to uncover this cross again and not the plain cursor.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    StartWaitState();
    StartWaitState();
    EXPECT_EQ(WaitLevel(), 2);
    EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    ASSERT_TRUE(WaitTimer());
    EXPECT_TRUE(WaitTimer()->isActive());
    EndWaitState();
    EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    EndWaitState();
    EXPECT_EQ(WaitLevel(), 0);
    EXPECT_FALSE(WaitTimer()->isActive());
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    // Takes off the test's own cross. An empty stack afterwards shows that two starts and two ends
    // left no hourglass behind.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST(ProcessWaitState, TheWatchdogEndsAWaitWhoseEndNeverComesAndLearnsFromTheLateEnd)
{
    StartWaitState();
    // Read before the wait, because the late end further down changes the interval.
    const int interval = waitState().interval();
    // qWaitFor runs the event loop, without which the watchdog's timer could not fire. Five
    // intervals leave room for a slow machine, and the wait stops as soon as the level drops to 0.
    EXPECT_TRUE(QTest::qWaitFor([] { return WaitLevel() == 0; }, interval * 5));
    EXPECT_EQ(overrideShape(), std::nullopt);
    EndWaitState();
    // The late end learns 4 x (elapsed div 3). The bound is that of a wait of just one interval,
    // for example 4 x (900 div 3) = 1200; the real wait may be longer, hence "at least".
    EXPECT_GE(waitState().interval(), 4 * (interval / 3));
}

// One way for a dialog to go away, with the text that names it in a failure.
struct ModalClose
{
    const char *how;
    std::function<void(QDialog *)> close;
};

// The user reads a dialog opened during an operation, with the normal cursor: the watchdog neither
// fires nor runs, and it goes on from where it was once the dialog is gone, however it goes.
TEST(ProcessWaitState, AModalWindowPausesTheWatchdogUntilItGoes)
{
    const ModalClose closes[] = {
        {"hidden", [](QDialog *dialog) { dialog->hide(); }},
        {"answered", [](QDialog *dialog) { dialog->done(QDialog::Accepted); }},
        {"deleted while shown", [](QDialog *dialog) { delete dialog; }},
    };
    for (const ModalClose &close : closes) {
        SCOPED_TRACE(close.how);
        StartWaitState();
        // The third way of closing deletes the dialog itself. The QPointer then turns null, so the
        // loop can still tell whether there is a dialog left to free.
        QPointer<QDialog> dialog = new QDialog;
        dialog->setWindowTitle(QStringLiteral("Diálogo modal"));
        dialog->resize(240, 80);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        dialog->grab().save(tolvana::test::screenshotPath("wait-state-modal-dialog.png"));
        // Checked without waiting on the event loop: the pause has to take hold as the dialog is
        // shown.
        EXPECT_TRUE(waitState().isPaused());
        EXPECT_FALSE(WaitTimer()->isActive());
        EXPECT_EQ(overrideShape(), std::nullopt);
        // Longer than the watchdog's interval: it would have ended the wait by now.
        QTest::qWait(waitState().interval() + 200);
        EXPECT_EQ(WaitLevel(), 1);
        close.close(dialog);
        EXPECT_FALSE(waitState().isPaused());
        EXPECT_TRUE(WaitTimer()->isActive());
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        EndWaitState();
        EXPECT_EQ(overrideShape(), std::nullopt);
        // Frees the dialog that was hidden or answered; for the deleted one data() is null and the
        // delete does nothing.
        delete dialog.data();
    }
    EXPECT_EQ(WaitLevel(), 0);
}

TEST(ProcessWaitState, AMessageBoxPausesTheWatchdogAndAPlainWindowDoesNot)
{
    StartWaitState();
    QWidget plain;
    plain.show();
    EXPECT_FALSE(waitState().isPaused());
    EXPECT_TRUE(WaitTimer()->isActive());

    QMessageBox box(QMessageBox::Information, QStringLiteral("Aviso"),
                    QStringLiteral("El usuario lee este mensaje"));
    // Empty until the shot has run, so the check after exec() tells "the timer was stopped" from
    // "the shot did not run".
    std::optional<bool> timerRanInside;
    // Queued before exec(), which blocks until the box closes. The shot runs in the box's own
    // event loop, looks at the timer while the box is open, and closes it so that exec() returns.
    QTimer::singleShot(0, [&] {
        timerRanInside = WaitTimer()->isActive();
        box.grab().save(tolvana::test::screenshotPath("wait-state-paused-by-message-box.png"));
        box.done(QMessageBox::Ok);
    });
    box.exec();
    EXPECT_EQ(timerRanInside, std::optional(false));
    EXPECT_TRUE(WaitTimer()->isActive());
    EndWaitState();
    EXPECT_EQ(WaitLevel(), 0);
}

TEST(ProcessWaitState, CallsFromAnotherThreadAreIgnoredAndLogged)
{
    QStringList logged;
    // The hook holds a reference to the local list, so it has to be taken out before the test
    // returns.
    tolvana::sys::setLogHook([&](const QString &, const QString &message) { logged << message; });
    // join() lets the three calls finish before the list is read. The messages are then compared
    // in call order, one for each call.
    std::thread([] {
        StartWaitState();
        EndWaitState();
        WaitStateTimeout();
    }).join();
    tolvana::sys::setLogHook({});
    EXPECT_EQ(WaitLevel(), 0);
    EXPECT_EQ(overrideShape(), std::nullopt);
    const QString ignored =
        QStringLiteral(" llamado fuera del hilo de la interfaz: no se tiene en cuenta");
    EXPECT_EQ(logged, QStringList({QStringLiteral("StartWaitState") + ignored,
                                   QStringLiteral("EndWaitState") + ignored,
                                   QStringLiteral("WaitStateTimeout") + ignored}));
}

} // namespace
