#pragma once

#include "visual/tarsine_global.h"

#include <QtGlobal>
#include <functional>

class QObject;
class QTimer;

// The wait state of the program: while an entity works on the database the cursor is the
// hourglass, and a watchdog ends a wait whose end never comes. When an operation's end arrives
// after the watchdog has already ended its wait, the watchdog learns four thirds of the time the
// operation took.
//
// While a modal dialog is open the wait is paused: the watchdog neither fires nor counts the time
// the user spends reading the dialog, so one long read does not make every later watch that long,
// and the user reads it with the normal cursor. Waits opened inside the dialog are watched as
// usual.
//
// The rules live here, with the clock, the timer and the cursor given as effects, so that they can
// be driven by a test; the program's one wait state is reached through the functions below.
class TARSINE_EXPORT TWaitState
{
public:
    struct Effects
    {
        std::function<quint32()> ticks; // milliseconds of a clock that may wrap around
        std::function<void(int ms)> startTimer;
        std::function<void()> stopTimer;
        std::function<void()> showHourglass; // keeps the cursor it replaces
        std::function<void()> restoreCursor; // puts that cursor back
    };

    static constexpr int InitialInterval = 900;

    explicit TWaitState(Effects effects);

    void start();
    void end();
    // The watchdog fired: one level ends, and the period's start is kept so that the operation's
    // own end, arriving later, is a late end.
    void timeout();

    // Pauses nest; the watch goes on when the outermost pause ends.
    void pause();
    void resume();
    bool isPaused() const { return m_pauseDepth > 0; }

    int level() const { return m_level; }
    // 0 when none is recorded (hasWaitStart() tells a start recorded at tick 0 apart).
    quint32 waitStart() const { return m_recorded ? m_start : 0; }
    bool hasWaitStart() const { return m_recorded; }
    int interval() const { return m_interval; }

private:
    quint32 now() const;
    // The levels open when the pause began (or fewer, once they end) are not watched while it
    // lasts, nor is a start recorded before it; what opens inside the pause is.
    bool frozen() const
    {
        return m_pauseDepth > 0 && (m_level > 0 ? m_level <= m_pausedLevel : m_startFromBefore);
    }
    void thaw(quint32 now);
    void freezeIfPaused(quint32 now);
    void armTimer(quint32 now);
    void learnFrom(quint32 now);
    void showCursor();

    Effects m_effects;
    int m_level = 0;
    quint32 m_start = 0;
    bool m_recorded = false;
    int m_interval = InitialInterval;
    int m_pauseDepth = 0;
    int m_pausedLevel = 0;
    bool m_startFromBefore = false; // with no level open: the recorded start predates the pause
    quint32 m_frozenSince = 0;
    bool m_hourglass = false;
};

// The program's one wait state, shared by every window: a start in one window and the end in
// another pair up. GUI thread only: a call from another thread is ignored and logged.
TARSINE_EXPORT void StartWaitState(QObject *Sender = nullptr);
TARSINE_EXPORT void EndWaitState(QObject *Sender = nullptr);
TARSINE_EXPORT void WaitStateTimeout(QObject *Sender = nullptr);
TARSINE_EXPORT int WaitLevel();
// The watchdog, made on first use and owned by the application; none without an application.
TARSINE_EXPORT QTimer *WaitTimer();
// The program's wait state itself, for what the functions above do not tell.
TARSINE_EXPORT const TWaitState &waitState();
