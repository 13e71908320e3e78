#include "platform/ui/ActionUpdatePump.h"

#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace tolvana::ui {

namespace {

constexpr int kIdleIntervalMs = 100;

// Lives in the application object (and dies with it): the timers and the filter need the event
// loop, which the pump itself, a process-wide object, outlives.
class PumpDriver final : public QObject
{
public:
    PumpDriver(ActionUpdatePump &pump, QCoreApplication *app) : QObject(app)
    {
        m_soon.setSingleShot(true);
        m_soon.setInterval(0);
        connect(&m_soon, &QTimer::timeout, this, [&pump] { pump.updateNow(); });
        m_idle.setInterval(kIdleIntervalMs);
        m_idle.setTimerType(Qt::CoarseTimer);
        connect(&m_idle, &QTimer::timeout, this, [&pump] { pump.updateNow(); });
        m_idle.start();
        app->installEventFilter(this);
    }

    void schedule()
    {
        if (!m_soon.isActive())
            m_soon.start();
    }

    // An idle pass is due a full interval after the last pass, whatever started that one.
    void passDone() { m_idle.start(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchEnd:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QTimer m_soon;
    QTimer m_idle;
};

// The handler may have freed its action: the slot, not the pointer the pass started with, says.
void reportFailure(const Action *action, const data::Refusal &failure)
{
    // An Abort has nothing to say, here as anywhere.
    if (failure.silent)
        return;
    sys::logFailure(QStringLiteral("ui"),
                    QStringLiteral("Actualización de la acción «%1»: %2")
                        .arg(action ? action->objectName() : QString(), failure.message));
}

} // namespace

ActionUpdatePump &ActionUpdatePump::instance()
{
    static ActionUpdatePump pump;
    return pump;
}

void ActionUpdatePump::ensureDriver()
{
    if (m_driver)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    m_driver = new PumpDriver(*this, app);
}

bool ActionUpdatePump::add(Action *action)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return false;
    ensureDriver();
    m_actions.push_back(action);
    return true;
}

void ActionUpdatePump::remove(Action *action)
{
    const auto found = std::find(m_actions.rbegin(), m_actions.rend(), action);
    if (found == m_actions.rend())
        return;
    if (m_passDepth > 0) {
        *found = nullptr;
        m_hasHoles = true;
    } else {
        m_actions.erase(std::next(found).base());
    }
}

std::size_t ActionUpdatePump::liveActionCount() const
{
    return static_cast<std::size_t>(std::count_if(m_actions.cbegin(), m_actions.cend(),
                                                  [](Action *a) { return a != nullptr; }));
}

void ActionUpdatePump::schedule()
{
    // A worker's action that ran asks for nothing: its timers are the GUI thread's.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return;
    ensureDriver();
    if (m_driver)
        static_cast<PumpDriver *>(m_driver.data())->schedule();
}

void ActionUpdatePump::updateNow()
{
    if (Application::isBeingDestroyed())
        return;
    ++m_passDepth;
    // By index, up to the count at the start: a handler that creates actions must not keep the
    // pass going forever, and one that frees actions leaves holes instead of moving the rest.
    const std::size_t end = m_actions.size();
    for (std::size_t i = 0; i < end; ++i) {
        Action *action = m_actions[i];
        if (!action)
            continue;
        try {
            action->update();
        } catch (...) {
            reportFailure(m_actions[i], data::currentRefusal());
        }
    }
    if (--m_passDepth == 0 && m_hasHoles) {
        std::erase(m_actions, nullptr);
        m_hasHoles = false;
    }
    if (m_driver)
        static_cast<PumpDriver *>(m_driver.data())->passDone();
}

} // namespace tolvana::ui
