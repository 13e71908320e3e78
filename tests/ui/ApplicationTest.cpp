#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace tolvana::ui;

namespace {

class ApplicationTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Application::setTerminating(false);
        Application::setBeingDestroyed(false);
    }

    // Serves the GUI thread's queue until the worker has finished.
    static void serveUntil(const std::atomic<bool> &done)
    {
        while (!done.load()) {
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
    }
};

TEST_F(ApplicationTest, AWorkerRunsAFunctionInTheGuiThreadAndWaitsForIt)
{
    QThread *ranIn = nullptr;
    std::atomic<bool> done{false};
    bool answered = false;
    bool sawResult = false;
    std::thread worker([&] {
        answered = Application::runOnGuiThread([&] { ranIn = QThread::currentThread(); });
        sawResult = ranIn != nullptr; // set before the call returned
        done = true;
    });
    serveUntil(done);
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(sawResult);
    EXPECT_EQ(ranIn, QCoreApplication::instance()->thread());
}

TEST_F(ApplicationTest, TheGuiThreadRunsItDirectly)
{
    bool ran = false;
    EXPECT_TRUE(Application::runOnGuiThread([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(ApplicationTest, AnExceptionReachesTheWaitingWorker)
{
    std::atomic<bool> done{false};
    bool caught = false;
    std::thread worker([&] {
        try {
            Application::runOnGuiThread([] { throw std::runtime_error("la base no responde"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
        done = true;
    });
    serveUntil(done);
    worker.join();
    EXPECT_TRUE(caught);
}

// The GUI thread, tearing the program down, waits for its workers without serving their calls:
// the workers must give up instead of waiting forever, and their calls must not run later.
TEST_F(ApplicationTest, AWorkerGivesUpWhileTheProgramIsBeingDestroyed)
{
    std::atomic<bool> queued{false};
    bool answered = true;
    bool ran = false;
    std::thread worker([&] {
        queued = true;
        answered = Application::runOnGuiThread([&] { ran = true; });
    });
    while (!queued.load())
        std::this_thread::yield();
    Application::setBeingDestroyed(true);
    worker.join(); // with no event served meanwhile
    Application::setBeingDestroyed(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(ran);
}

TEST_F(ApplicationTest, PostedFunctionsRunLaterInTheGuiThread)
{
    QThread *ranIn = nullptr;
    std::thread worker(
        [&] { Application::postToGuiThread([&] { ranIn = QThread::currentThread(); }); });
    worker.join();
    EXPECT_EQ(ranIn, nullptr);
    bool fromGui = false;
    Application::postToGuiThread([&] { fromGui = true; });
    EXPECT_FALSE(fromGui);
    QCoreApplication::processEvents();
    EXPECT_EQ(ranIn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(fromGui);
}

// quit() before exec() is lost; a terminate request made then must still end the loop.
TEST_F(ApplicationTest, ARequestToTerminateEndsTheLoopWhetherMadeBeforeOrInsideIt)
{
    for (const bool beforeLoop : {true, false}) {
        SCOPED_TRACE(beforeLoop ? "before" : "inside");
        Application::setTerminating(false);
        if (beforeLoop)
            Application::requestTerminate();
        else
            QTimer::singleShot(0, [] { Application::requestTerminate(); });
        // Only there to end a broken test instead of hanging it.
        bool rescued = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            rescued = true;
            QCoreApplication::exit(1);
        });
        rescue.start(30000);
        QCoreApplication::exec();
        EXPECT_FALSE(rescued);
        EXPECT_TRUE(Application::isTerminating());
    }
}

} // namespace
