/*
 * Checks the pump that runs the update handlers of the live actions, through a single instance
 * shared by the whole test program. Actions join it when constructed and leave it when destroyed,
 * so the tests compare counts with an earlier reading and keep their actions local. updateNow()
 * runs a pass directly, which makes the results independent of timers; one test instead lets user
 * input bring the pass. The remaining cases cover passes that meet freed actions, throwing
 * handlers, another thread or an application being destroyed.
 */
#include "platform/ui/ActionUpdatePump.h"

#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "tests/support/Printers.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace tolvana::ui;

namespace {

ActionUpdatePump &pump()
{
    return ActionUpdatePump::instance();
}

TEST(ActionUpdatePump, ActionsJoinWhenMadeAndLeaveWhenFreed)
{
    // A relative starting point, since other actions may be alive in the process.
    const std::size_t before = pump().liveActionCount();
    int updates = 0;
    {
        Action action;
        action.onUpdate = [&](Action &) { ++updates; };
        EXPECT_EQ(pump().liveActionCount(), before + 1);
        pump().updateNow();
        EXPECT_EQ(updates, 1);
    }
    EXPECT_EQ(pump().liveActionCount(), before);
    pump().updateNow();
    EXPECT_EQ(updates, 1);
}

// Handlers close windows: the actions they free may come before or after them in the pass, and
// one may free itself.
TEST(ActionUpdatePump, ActionsFreedDuringAPassAreSkippedSafely)
{
    // The order of construction is the order of the pass: the first is updated before it is freed,
    // the last is freed before its turn.
    auto *earlier = new Action;
    auto *self = new Action;
    auto *later = new Action;
    QStringList updated;
    earlier->onUpdate = [&](Action &) { updated << QStringLiteral("anterior"); };
    later->onUpdate = [&](Action &) { updated << QStringLiteral("posterior"); };
    // Declared outside the handler so that the new action survives the pass and is met by the next
    // one.
    std::unique_ptr<Action> bornInPass;
    self->onUpdate = [&](Action &a) {
        updated << QStringLiteral("propia");
        delete earlier;
        delete later;
        bornInPass = std::make_unique<Action>();
        bornInPass->onUpdate = [&](Action &) { updated << QStringLiteral("nueva"); };
        // Last on purpose: the handler and its captures belong to the action and may vanish with
        // it.
        delete &a;
    };
    const std::size_t before = pump().liveActionCount();

    pump().updateNow();
    EXPECT_EQ(updated, (QStringList{"anterior", "propia"}));
    // Three actions were freed and one was made, so the count drops by 2.
    EXPECT_EQ(pump().liveActionCount(), before - 3 + 1);

    updated.clear();
    pump().updateNow();
    EXPECT_EQ(updated, QStringList{"nueva"});
}

TEST(ActionUpdatePump, AFailingHandlerIsReportedAndThePassGoesOn)
{
    QStringList logged;
    tolvana::sys::setLogHook([&](const QString &, const QString &message) { logged << message; });
    Action failing;
    failing.setObjectName(QStringLiteral("cobrar"));
    failing.onUpdate = [](Action &) { throw std::runtime_error("sin conexión"); };
    Action next;
    bool nextUpdated = false;
    next.onUpdate = [&](Action &) { nextUpdated = true; };

    EXPECT_NO_THROW(pump().updateNow());
    // Detached before the checks, because the hook refers to a local list and a failing ASSERT
    // leaves the test at once.
    tolvana::sys::setLogHook({});
    EXPECT_TRUE(nextUpdated);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("cobrar")));
    EXPECT_TRUE(logged[0].contains(QStringLiteral("sin conexión")));
}

// The log says what the user would have been told; a refusal with nothing to say leaves no line.
TEST(ActionUpdatePump, AFailureIsLoggedInItsOwnWords)
{
    // One way for a handler to fail and the exact lines expected in the log. In the encoding case
    // position 1 of the text, counted from 0, is the second character, and the message quotes that
    // one alone.
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        QStringList logged;
    } cases[] = {
        {"a data error",
         [] { throw tolvana::data::DataError(QStringLiteral("Sin acceso a «Caja»")); },
         {QStringLiteral("Actualización de la acción «cobrar»: Sin acceso a «Caja»")}},
        {"a text the column cannot hold",
         [] { throw tolvana::text::EncodingError(QStringLiteral("aŜ"), 1); },
         {QStringLiteral(
             "Actualización de la acción «cobrar»: El texto contiene un carácter que no "
             "se puede guardar: «Ŝ»")}},
        {"an abort", [] { throw tolvana::data::Abort(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList logged;
        tolvana::sys::setLogHook(
            [&](const QString &, const QString &message) { logged << message; });
        // Local to the round, so it leaves the pump before the next case; otherwise its failure
        // would be logged again there.
        Action failing;
        failing.setObjectName(QStringLiteral("cobrar"));
        failing.onUpdate = [&c](Action &) { c.fail(); };
        pump().updateNow();
        tolvana::sys::setLogHook({});
        EXPECT_EQ(logged, c.logged);
    }
}

TEST(ActionUpdatePump, UserInputBringsAPassOnceEventsSettle)
{
    QPushButton button(QStringLiteral("Aceptar"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button, 60000));
    Action action;
    int updates = 0;
    action.onUpdate = [&](Action &) { ++updates; };
    pump().updateNow(); // the idle pass is now a full interval away
    // Discards the pass made just above, so that what is counted next comes after the click.
    updates = 0;

    QTest::mouseClick(&button, Qt::LeftButton);
    QCoreApplication::processEvents();
    // A lower bound, because further passes may happen while events are processed.
    EXPECT_GE(updates, 1);
}

// A worker's entities make actions too: the GUI thread's passes never read them, and the worker
// neither changes the pump's list when it makes them nor when it frees them.
TEST(ActionUpdatePump, AWorkersActionsStayOutOfThePasses)
{
    // Written on the worker and read on the test's thread, hence atomic.
    std::atomic<bool> updated{false};
    // The promises order the threads: the first tells that the worker's action exists, the second
    // keeps it alive until the pass is over.
    std::promise<void> made;
    std::promise<void> passed;
    std::thread worker([&] {
        Action action;
        action.onUpdate = [&](Action &) { updated = true; };
        action.execute(); // asks the GUI thread's timers for nothing
        // execute() ran the update handler on the worker itself, which set the flag; it is cleared
        // before the other thread goes on.
        updated = false;
        made.set_value();
        passed.get_future().wait();
    });
    made.get_future().wait();
    pump().updateNow();
    // Has to come before join(), as the worker waits for it and would otherwise not finish.
    passed.set_value();
    worker.join();
    // A second pass, now that the worker has freed its action, shows that nothing of it stayed
    // behind in the pump.
    pump().updateNow();
    EXPECT_FALSE(updated);
}

TEST(ActionUpdatePump, RestsWhileTheApplicationIsBeingDestroyed)
{
    Action action;
    int updates = 0;
    action.onUpdate = [&](Action &) { ++updates; };
    Application::setBeingDestroyed(true);
    pump().updateNow();
    // The flag is shared by the whole program, so it is reset at once; left on, it would keep the
    // pump at rest in later tests.
    Application::setBeingDestroyed(false);
    EXPECT_EQ(updates, 0);
}

} // namespace
