// Every test program starts here: its folders (XDG data and config, the embedded engine's lock
// folder, temporary files) point into one temporary folder of its own, removed at the end, and Qt
// runs on the offscreen platform.
#include "platform/db/Client.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    tolvana::test::TestEnvironment environment;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The engine's threads end here, inside main, so nothing of it is still running when the
    // process's exit handlers (the leak check among them) run.
    tolvana::db::shutdownClient();
    return result;
}
