#include "platform/ui/WhenExposed.h"

#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <exception>
#include <gtest/gtest.h>

namespace {

// Handles events as a modal dialog's loop does; what an event handler threw is a failure here.
void handleEvents()
{
    try {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "an event handler threw: " << e.what();
    }
}

// The work waiting for the window runs once, also when the window is put on the screen again
// while that work still runs its own loop (a modal dialog it opened).
TEST(WhenExposed, RunsOnceWhenTheWindowIsExposedAgainWhileItRuns)
{
    QLabel window(QStringLiteral("Tolvana"));
    window.resize(240, 80);
    int runs = 0;
    bool exposedAgain = false;
    // Asked for as the windows ask for it, from their show.
    window.show();
    tolvana::ui::whenExposed(&window, [&] {
        ++runs;
        window.hide();
        window.show();
        exposedAgain = QTest::qWaitForWindowExposed(&window, 60000);
        handleEvents();
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    for (int i = 0; i < 100 && runs == 0; ++i)
        handleEvents();
    handleEvents();
    window.grab().save(tolvana::test::screenshotPath(QStringLiteral("when-exposed-window.png")));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(exposedAgain);
}

} // namespace
