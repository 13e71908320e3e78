#include "visual/window/WaitState.h"

#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenCursor.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

TWaitState::TWaitState(Effects effects) : m_effects(std::move(effects)) {}

quint32 TWaitState::now() const
{
    return m_effects.ticks ? m_effects.ticks() : 0;
}

// Moves the recorded start on by the time the watch stood still, so that the time since the start
// counts only watched time.
void TWaitState::thaw(quint32 now)
{
    if (frozen() && m_recorded)
        m_start += now - m_frozenSince;
}

void TWaitState::freezeIfPaused(quint32 now)
{
    if (frozen())
        m_frozenSince = now;
}

// Runs the watchdog for what is left of the interval since the start.
void TWaitState::armTimer(quint32 now)
{
    if (frozen() || !m_effects.startTimer)
        return;
    const qint64 left = qint64(m_interval) - qint64(quint32(now - m_start));
    m_effects.startTimer(int(std::clamp<qint64>(left, 0, m_interval)));
}

// Four thirds of the time the operation took; the interval is an int of milliseconds, so a start
// recorded weeks ago cannot make it overflow.
void TWaitState::learnFrom(quint32 now)
{
    const qint64 took = quint32(now - m_start);
    m_interval = int(std::min<qint64>(4 * (took / 3), std::numeric_limits<int>::max()));
}

// The hourglass while a watched level is open: a user reading a dialog sees the normal cursor,
// and the hourglass comes back when the dialog goes and the wait goes on.
void TWaitState::showCursor()
{
    const bool busy = m_level > 0 && !frozen();
    if (busy == m_hourglass)
        return;
    m_hourglass = busy;
    const std::function<void()> &effect = busy ? m_effects.showHourglass : m_effects.restoreCursor;
    if (effect)
        effect();
}

void TWaitState::start()
{
    const quint32 at = now();
    thaw(at);
    ++m_level;
    if (m_level > 1 && m_effects.stopTimer)
        m_effects.stopTimer();
    m_start = at;
    m_recorded = true;
    m_startFromBefore = false;
    armTimer(at);
    freezeIfPaused(at);
    // Last, so that a level is never open without its watchdog.
    showCursor();
}

void TWaitState::end()
{
    const quint32 at = now();
    thaw(at);
    if (m_level == 0) {
        // A late end: the watchdog has already ended this wait. The start stays recorded.
        if (m_recorded)
            learnFrom(at);
        freezeIfPaused(at);
        return;
    }
    if (m_effects.stopTimer)
        m_effects.stopTimer();
    --m_level;
    if (m_pauseDepth > 0)
        m_pausedLevel = std::min(m_pausedLevel, m_level);
    if (m_level == 0) {
        m_start = 0;
        m_recorded = false;
        m_startFromBefore = false;
        freezeIfPaused(at);
        showCursor();
        return;
    }
    m_start = at;
    m_recorded = true;
    armTimer(at);
    freezeIfPaused(at);
    showCursor();
}

void TWaitState::timeout()
{
    // A shot already on its way when the watch stood still.
    if (frozen())
        return;
    struct KeepStart
    {
        TWaitState &state;
        quint32 start;
        bool recorded;
        ~KeepStart()
        {
            state.m_start = start;
            state.m_recorded = recorded;
        }
    } keep{*this, m_start, m_recorded};
    end();
}

void TWaitState::pause()
{
    if (m_pauseDepth++ > 0)
        return;
    const quint32 at = now();
    m_pausedLevel = m_level;
    m_startFromBefore = m_level == 0 && m_recorded;
    m_frozenSince = at;
    if (m_level > 0 && m_effects.stopTimer)
        m_effects.stopTimer();
    showCursor();
}

void TWaitState::resume()
{
    if (m_pauseDepth == 0)
        return;
    if (m_pauseDepth > 1) {
        --m_pauseDepth;
        return;
    }
    const quint32 at = now();
    const bool wasFrozen = frozen();
    thaw(at);
    m_pauseDepth = 0;
    m_startFromBefore = false;
    if (wasFrozen && m_level > 0)
        armTimer(at);
    showCursor();
}

namespace {

using tolvana::ui::Application;

// The wait state puts back the cursor it found, whatever else was set or restored in between.
using tolvana::ui::screenCursor;
using tolvana::ui::setScreenCursor;

quint32 tickCount()
{
    // Milliseconds of the monotonic clock, cut to 32 bits as the system's tick count is.
    QElapsedTimer clock;
    clock.start();
    return quint32(clock.msecsSinceReference());
}

// Pauses the wait state while any modal window is shown: a message box asked during an operation
// waits for the user, not for the database.
class ModalWatch : public QObject
{
public:
    explicit ModalWatch(TWaitState &state, QObject *parent) : QObject(parent), m_state(state)
    {
        if (QWidget *modal = QApplication::activeModalWidget())
            add(modal);
        update();
    }

    ~ModalWatch() override
    {
        if (m_paused)
            m_state.resume();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous() &&
            watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->windowModality() != Qt::NonModal) {
                if (type == QEvent::Show)
                    add(widget);
                else
                    m_modal.removeAll(widget);
                update();
            }
        }
        return false;
    }

private:
    void add(QWidget *widget)
    {
        if (m_modal.contains(widget))
            return;
        m_modal.append(widget);
        // A modal window deleted while shown may never send its hide.
        connect(widget, &QObject::destroyed, this, [this] { update(); });
    }

    void update()
    {
        m_modal.removeAll(nullptr);
        const bool open = !m_modal.isEmpty();
        if (open == m_paused)
            return;
        m_paused = open;
        if (open)
            m_state.pause();
        else
            m_state.resume();
    }

    TWaitState &m_state;
    QList<QPointer<QWidget>> m_modal;
    bool m_paused = false;
};

struct ProcessWait
{
    TWaitState state;
    QPointer<QTimer> timer;
    QPointer<ModalWatch> watch;
    std::optional<QCursor> waitCursor; // the cursor the first level replaced
};

ProcessWait &processWait();

TWaitState::Effects processEffects()
{
    TWaitState::Effects effects;
    effects.ticks = tickCount;
    effects.startTimer = [](int ms) {
        if (QTimer *timer = processWait().timer)
            timer->start(ms);
    };
    effects.stopTimer = [] {
        if (QTimer *timer = processWait().timer)
            timer->stop();
    };
    effects.showHourglass = [] {
        processWait().waitCursor = screenCursor();
        setScreenCursor(QCursor(Qt::WaitCursor));
    };
    effects.restoreCursor = [] { setScreenCursor(processWait().waitCursor); };
    return effects;
}

ProcessWait &processWait()
{
    static ProcessWait wait{TWaitState(processEffects()), {}, {}, {}};
    return wait;
}

bool calledOnGuiThread(const char *function)
{
    if (Application::isGuiThread())
        return true;
    tolvana::sys::logFailure(
        QStringLiteral("window"),
        QStringLiteral("%1 llamado fuera del hilo de la interfaz: no se tiene en cuenta")
            .arg(QLatin1String(function)));
    return false;
}

} // namespace

QTimer *WaitTimer()
{
    ProcessWait &wait = processWait();
    if (!Application::isGuiThread())
        return wait.timer;
    QCoreApplication *app = QCoreApplication::instance();
    if (!wait.timer) {
        auto *timer = new QTimer(app);
        timer->setObjectName(QStringLiteral("WaitTimer"));
        timer->setInterval(TWaitState::InitialInterval);
        // A coarse timer may fire up to 5% early, and a late end would then learn an interval
        // shorter than the one it had: the watch only lengthens when it never fires early.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [] { WaitStateTimeout(); });
        wait.timer = timer;
    }
    if (!wait.watch && qobject_cast<QApplication *>(app)) {
        wait.watch = new ModalWatch(wait.state, app);
        app->installEventFilter(wait.watch);
    }
    return wait.timer;
}

void StartWaitState(QObject *)
{
    if (!calledOnGuiThread("StartWaitState"))
        return;
    WaitTimer(); // the modal watch is in place before the first wait
    processWait().state.start();
}

void EndWaitState(QObject *)
{
    if (calledOnGuiThread("EndWaitState"))
        processWait().state.end();
}

void WaitStateTimeout(QObject *)
{
    if (calledOnGuiThread("WaitStateTimeout"))
        processWait().state.timeout();
}

int WaitLevel()
{
    return processWait().state.level();
}

const TWaitState &waitState()
{
    return processWait().state;
}
