/*
 * Drives TWaitState through scripted calls on a simulated clock, with no real timer, cursor or
 * event loop. A scenario is a list of steps; run() plays each one against a new state wired to
 * FakeEffects, and after each step compares the level, the cursor, the timer, the period's start
 * and the interval with the step's expected values. The scenarios cover nesting, timeouts, what a
 * late end teaches the watchdog, and pauses for modal windows. One further test makes an effect
 * throw and checks what the state keeps.
 */
#include "visual/window/WaitState.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

enum class Op { Start, End, Timeout, Pause, Resume };

const char *name(Op op)
{
    switch (op) {
    case Op::Start:
        return "start";
    case Op::End:
        return "end";
    case Op::Timeout:
        return "timeout";
    case Op::Pause:
        return "pause";
    case Op::Resume:
        return "resume";
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // about an enumerator that has no case.
    return "?";
}

// Negative, so it can't be mistaken for a time the timer was started with.
constexpr int Stopped = -1;
// The period's start when there is none, as after an end that came in time.
constexpr quint32 None = 0;

// One call at a tick, and the state it leaves.
struct Step
{
    Op op;
    // Tick counts are unsigned 32-bit, so adding to one near the top wraps around to small values.
    quint32 at;
    int level;
    bool hourglass;
    int timer; // the time the watchdog was last started with, or Stopped
    quint32 waitStart;
    int interval;
};

struct Scenario
{
    const char *name;
    std::vector<Step> steps;
};

// A clock the test sets, a timer that only remembers, and a screen cursor: the hourglass keeps the
// cursor it replaced and puts it back (so showing it twice would lose the arrow).
struct FakeEffects
{
    // The effects capture this object's address: it has to outlive the state that uses them and
    // must not be copied or moved in between.
    quint32 now = 0;
    int timer = Stopped;
    QString cursor = QStringLiteral("arrow");
    // Room for one cursor only, unlike Qt's stack: a second show without a restore would save the
    // hourglass over the arrow.
    QString saved;

    bool hourglass() const { return cursor == QStringLiteral("hourglass"); }

    TWaitState::Effects effects()
    {
        // Filled by position: the clock, starting the timer, stopping it, showing the hourglass,
        // putting the cursor back.
        return {[this] { return now; }, [this](int ms) { timer = ms; }, [this] { timer = Stopped; },
                [this] {
                    saved = cursor;
                    cursor = QStringLiteral("hourglass");
                },
                [this] { cursor = saved; }};
    }
};

void run(const Scenario &scenario)
{
    SCOPED_TRACE(scenario.name);
    FakeEffects fake;
    TWaitState state(fake.effects());
    int index = 0;
    for (const Step &step : scenario.steps) {
        SCOPED_TRACE(testing::Message()
                     << "step " << ++index << ": " << name(step.op) << " at " << step.at);
        // The clock is set before the call, since the state reads the time during it.
        fake.now = step.at;
        switch (step.op) {
        case Op::Start:
            state.start();
            break;
        case Op::End:
            state.end();
            break;
        case Op::Timeout:
            state.timeout();
            break;
        case Op::Pause:
            state.pause();
            break;
        case Op::Resume:
            state.resume();
            break;
        }
        EXPECT_EQ(state.level(), step.level);
        EXPECT_EQ(fake.hourglass(), step.hourglass);
        // hourglass() alone would miss a restore with no show before it: saved would still be
        // empty, and the cursor would become empty rather than the arrow.
        if (!step.hourglass) {
            EXPECT_EQ(fake.cursor, QStringLiteral("arrow"));
        }
        EXPECT_EQ(fake.timer, step.timer);
        EXPECT_EQ(state.waitStart(), step.waitStart);
        EXPECT_EQ(state.interval(), step.interval);
    }
}

TEST(WaitState, LevelsCursorAndWatchdog)
{
    // nearWrap + 1500 comes out as 1244, yet 1244 - nearWrap in unsigned arithmetic is 1500 again,
    // so the late end learns 2000 just as it does without a wrap.
    const quint32 nearWrap = std::numeric_limits<quint32>::max() - 255; // wraps 256 ms later
    // A start, or an end that leaves a level open, begins a new period and restarts the timer; a
    // timeout keeps the period's start for the late end to measure from. With two levels open, the
    // start stays 1100 through both timeouts, so the end at 3200 measures 2100 ms and learns 4 x
    // (2100 div 3) = 2800.
    const std::vector<Scenario> scenarios = {
        {"two nested starts and two ends",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Start, 1100, 2, true, 900, 1100, 900},
          {Op::End, 1200, 1, true, 900, 1200, 900},
          {Op::End, 1300, 0, false, Stopped, None, 900}}},
        {"an operation of 1500 ms outlives the watchdog, which learns 4 x (1500 div 3)",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Timeout, 1900, 0, false, Stopped, 1000, 900},
          {Op::End, 2500, 0, false, Stopped, 1000, 2000}}},
        {"an end without a start changes nothing", {{Op::End, 5000, 0, false, Stopped, None, 900}}},
        {"a further end learns again from the same start",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Timeout, 1900, 0, false, Stopped, 1000, 900},
          {Op::End, 2500, 0, false, Stopped, 1000, 2000},
          {Op::End, 4000, 0, false, Stopped, 1000, 4000}}},
        {"the learned interval watches the next wait",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Timeout, 1900, 0, false, Stopped, 1000, 900},
          {Op::End, 2500, 0, false, Stopped, 1000, 2000},
          {Op::Start, 3000, 1, true, 2000, 3000, 2000},
          {Op::End, 3100, 0, false, Stopped, None, 2000}}},
        {"the tick count wraps around during the operation",
         {{Op::Start, nearWrap, 1, true, 900, nearWrap, 900},
          {Op::Timeout, nearWrap + 900, 0, false, Stopped, nearWrap, 900},
          {Op::End, nearWrap + 1500, 0, false, Stopped, nearWrap, 2000}}},
        {"a timeout with two levels open closes one and keeps the period's start",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Start, 1100, 2, true, 900, 1100, 900},
          {Op::Timeout, 2000, 1, true, 900, 1100, 900},
          {Op::Timeout, 2900, 0, false, Stopped, 1100, 900},
          {Op::End, 3200, 0, false, Stopped, 1100, 2800}}},
    };
    for (const Scenario &scenario : scenarios)
        run(scenario);
}

// Putting the cursor back may fail; the period's start is kept all the same, so the operation's
// end still learns from it.
TEST(WaitState, ATimeoutKeepsTheStartWhenEndingFails)
{
    FakeEffects fake;
    TWaitState::Effects effects = fake.effects();
    // Only this effect is replaced; the clock and the timer are still the fake's.
    effects.restoreCursor = [] { throw std::runtime_error("sin cursor"); };
    TWaitState state(effects);
    fake.now = 1000;
    state.start();
    fake.now = 1900;
    // The exception reaches the caller, but by then the level is down and the timer stopped. The
    // start at 1000 remains, so the end at 2500 measures 1500 ms and learns 2000.
    EXPECT_THROW(state.timeout(), std::runtime_error);
    EXPECT_EQ(state.level(), 0);
    EXPECT_EQ(fake.timer, Stopped);
    EXPECT_EQ(state.waitStart(), 1000u);
    fake.now = 2500;
    state.end();
    EXPECT_EQ(state.interval(), 2000);
}

// A message box shown during an operation waits for the user: the watchdog neither fires while it
// is open nor learns the time it was open, and the user reads it with the normal cursor.
TEST(WaitState, AModalDialogPausesTheWatch)
{
    // A resume moves the period's start on by the length of the pause and restarts the timer with
    // what was left. In the first scenario the pause at 1300 comes 300 ms into the period and
    // lasts 30000 ms: the start becomes 31000 and the timer gets 900 - 300 = 600. Nested pauses
    // count as one, from the first pause to the last resume: 1100 to 3000 is 1900 ms, so the start
    // becomes 2900 and 800 ms are left. A wait started inside the dialog has its own running
    // timer, and its start is not moved by the resume.
    const std::vector<Scenario> scenarios = {
        {"30 s reading a box during the operation is not learned",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Pause, 1300, 1, false, Stopped, 1000, 900},
          {Op::Timeout, 1900, 1, false, Stopped, 1000, 900}, // a shot already under way
          {Op::Resume, 31300, 1, true, 600, 31000, 900},
          {Op::Timeout, 31900, 0, false, Stopped, 31000, 900},
          {Op::End, 32500, 0, false, Stopped, 31000, 2000}}},
        {"a box read after the watchdog fired is not learned either",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Timeout, 1900, 0, false, Stopped, 1000, 900},
          {Op::Pause, 2000, 0, false, Stopped, 1000, 900},
          {Op::Resume, 32000, 0, false, Stopped, 31000, 900},
          {Op::End, 32500, 0, false, Stopped, 31000, 2000}}},
        {"a late end while the box is open learns the time until it opened",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Timeout, 1900, 0, false, Stopped, 1000, 900},
          {Op::Pause, 2500, 0, false, Stopped, 1000, 900},
          // The start moves on by the time the watch stood still.
          {Op::End, 9000, 0, false, Stopped, 7500, 2000}}},
        {"a wait opened inside the dialog is watched; the one outside stays paused",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Pause, 1100, 1, false, Stopped, 1000, 900},
          {Op::Start, 1200, 2, true, 900, 1200, 900},
          {Op::End, 1500, 1, false, Stopped, 1500, 900},
          {Op::Resume, 5000, 1, true, 900, 5000, 900},
          {Op::End, 5100, 0, false, Stopped, None, 900}}},
        {"the watchdog ends a wait opened inside the dialog",
         {{Op::Pause, 1000, 0, false, Stopped, None, 900},
          {Op::Start, 1100, 1, true, 900, 1100, 900},
          {Op::Timeout, 2000, 0, false, Stopped, 1100, 900},
          {Op::End, 2600, 0, false, Stopped, 1100, 2000},
          {Op::Resume, 9000, 0, false, Stopped, 1100, 2000}}},
        {"nested dialogs: the watch goes on when the last one closes",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Pause, 1100, 1, false, Stopped, 1000, 900},
          {Op::Pause, 1200, 1, false, Stopped, 1000, 900},
          {Op::Resume, 2000, 1, false, Stopped, 1000, 900},
          {Op::Resume, 3000, 1, true, 800, 2900, 900}}},
        {"the operation ends while the dialog is open",
         {{Op::Start, 1000, 1, true, 900, 1000, 900},
          {Op::Pause, 1100, 1, false, Stopped, 1000, 900},
          {Op::End, 1200, 0, false, Stopped, None, 900},
          {Op::Resume, 2000, 0, false, Stopped, None, 900}}},
        {"a resume without a pause changes nothing",
         {{Op::Start, 1000, 1, true, 900, 1000, 900}, {Op::Resume, 1100, 1, true, 900, 1000, 900}}},
    };
    // Each scenario gets a new state, so an interval learned in one does not carry over to the
    // next.
    for (const Scenario &scenario : scenarios)
        run(scenario);
}

} // namespace
