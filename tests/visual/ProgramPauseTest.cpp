// What stops around a restore and what is asked before the program closes.
#include "visual/program/CloseQuery.h"
#include "visual/program/RestorePause.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

namespace pause = tolvana::restorepause;

// Adds a participant that records its calls under `name`, and removes it at the end.
struct Recorder
{
    // The callbacks keep a reference to the log but copies of the name and the flag, so the log
    // must be declared before the recorder and outlive it.
    Recorder(QStringList &log, const QString &name, bool throws = false)
    {
        id = pause::add(
            [&log, name, throws] {
                // Logged before the throw, so a stop that fails still shows its place in the
                // order.
                log << "stop " + name;
                if (throws)
                    throw std::runtime_error("no se detuvo");
            },
            [&log, name](bool restored) {
                log << "start " + name + (restored ? " restored" : " failed");
            });
    }
    ~Recorder() { pause::remove(id); }
    int id;
};

// Participants stop in the reverse of the order they were added and start in that order, so the
// connection, added first, serves the others throughout. The worker's exception neither ends the
// round nor prevents its own restart.
TEST(RestorePause, TheConnectionStopsLastAndStartsFirstAndOneThatFailsKeepsNoOtherRunning)
{
    QStringList log;
    Recorder connection(log, "connection");
    Recorder worker(log, "worker", /*throws=*/true);
    Recorder other(log, "other");
    pause::stopAll();
    pause::startAll(true);
    EXPECT_EQ(log, (QStringList{"stop other", "stop worker", "stop connection",
                                "start connection restored", "start worker restored",
                                "start other restored"}));
}

TEST(RestorePause, OneGoneMeanwhileIsNotStartedAndOneAddedMeanwhileWasNeverStopped)
{
    QStringList log;
    Recorder connection(log, "connection");
    // Held by pointer so that it can be removed between the stop and the start.
    auto worker = std::make_unique<Recorder>(log, "worker");
    pause::stopAll();
    worker.reset();
    Recorder late(log, "late");
    pause::startAll(false);
    EXPECT_EQ(log, (QStringList{"stop worker", "stop connection", "start connection failed"}));
}

TEST(CloseQuery, TheFirstRefusalKeepsTheProgramAndAsksNoFurther)
{
    namespace close = tolvana::closequery;
    struct Case
    {
        bool first, second, answer;
        QStringList asked;
    };
    for (const Case &c :
         {Case{true, true, true, {"first", "second"}}, Case{false, true, false, {"first"}},
          Case{true, false, false, {"first", "second"}}}) {
        QStringList asked;
        // The comma operator logs the question and then returns the answer.
        const int a = close::add([&] { return asked << "first", c.first; });
        const int b = close::add([&] { return asked << "second", c.second; });
        EXPECT_EQ(close::mayClose(), c.answer);
        EXPECT_EQ(asked, c.asked);
        // Both are removed in each round, since they refer to the local list and would also be
        // asked in the next.
        close::remove(a);
        close::remove(b);
    }
}

} // namespace
