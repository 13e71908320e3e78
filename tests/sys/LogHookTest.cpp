/*
 * Checks that the process-wide log hook can be set, cleared and swapped at any moment, even from
 * inside itself or while other threads report. Each test installs lambdas that record or count
 * calls, sends reports through logFailure, and compares what arrived.
 */
#include "platform/sys/LogHook.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tolvana::sys;

namespace {

class LogHookTest : public ::testing::Test
{
protected:
    // The hooks capture a test's locals by reference, so none may stay installed once the test has
    // ended.
    void TearDown() override { setLogHook({}); }
};

TEST_F(LogHookTest, NothingHappensUntilAHookIsSetAndAfterItIsCleared)
{
    logFailure(QStringLiteral("config"), QStringLiteral("antes")); // must not crash or be kept
    QStringList seen;
    setLogHook([&](const QString &context, const QString &message) {
        seen << context + QStringLiteral(": ") + message;
    });
    logFailure(QStringLiteral("config"), QStringLiteral("durante"));
    setLogHook({});
    logFailure(QStringLiteral("config"), QStringLiteral("después"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("config: durante")});
}

TEST_F(LogHookTest, AHookMayReplaceItselfOrThrowWithoutHarm)
{
    int calls = 0;
    setLogHook([&](const QString &, const QString &) {
        ++calls;
        // The hook clears itself while it runs, so the nested report below finds no hook and
        // cannot recurse. "dos" finds none either, and calls stays 1.
        setLogHook({});
        logFailure(QStringLiteral("x"), QStringLiteral("desde el hook"));
        throw std::runtime_error("el registro falla");
    });
    EXPECT_NO_THROW(logFailure(QStringLiteral("x"), QStringLiteral("uno")));
    logFailure(QStringLiteral("x"), QStringLiteral("dos"));
    EXPECT_EQ(calls, 1);
}

// Every report reaches one of the hooks while another thread keeps swapping them.
TEST_F(LogHookTest, ReportsFromManyThreadsWhileTheHookIsReplaced)
{
    constexpr int kThreads = 4;
    constexpr int kReports = 2000;
    // Atomic, because the four reporter threads may run the same hook at once.
    std::atomic<int> first{0}, second{0};
    const LogHook countFirst = [&](const QString &, const QString &) { ++first; };
    const LogHook countSecond = [&](const QString &, const QString &) { ++second; };
    setLogHook(countFirst);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (bool toggle = false; !done; toggle = !toggle)
            setLogHook(toggle ? countFirst : countSecond);
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t)
        reporters.emplace_back([] {
            for (int i = 0; i < kReports; ++i)
                logFailure(QStringLiteral("hilo"), QString::number(i));
        });
    for (auto &r : reporters)
        r.join();
    // The swapper stops only after the reporters are joined, so the swapping spans all their
    // reports.
    done = true;
    swapper.join();
    setLogHook({});
    // How the reports split between the hooks depends on timing; only the sum is fixed, at 4 *
    // 2000 = 8000.
    EXPECT_EQ(first + second, kThreads * kReports);
}

} // namespace
