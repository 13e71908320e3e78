#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace tolvana::ui {

namespace {

std::atomic<bool> g_terminating{false};
std::atomic<bool> g_beingDestroyed{false};

// How often a waiting thread looks at the shutdown flag: a poll, because the GUI thread that sets
// the flag does not know who is waiting.
constexpr std::chrono::milliseconds kShutdownPoll{20};

struct GuiCall
{
    enum class State { Pending, Running, Done, Dropped };

    std::mutex mutex;
    std::condition_variable finished;
    State state = State::Pending;
    std::exception_ptr error;

    void finish(State final, std::exception_ptr e = {})
    {
        {
            std::lock_guard lock(mutex);
            state = final;
            error = std::move(e);
        }
        finished.notify_all();
    }
};

// Rides inside the queued call: when Qt discards the call unrun (the application object went
// away with it still queued), the waiting thread learns it here.
struct DropNotice
{
    explicit DropNotice(std::shared_ptr<GuiCall> c) : call(std::move(c)) {}
    DropNotice(const DropNotice &) = delete;
    DropNotice &operator=(const DropNotice &) = delete;

    ~DropNotice()
    {
        bool dropped = false;
        {
            std::lock_guard lock(call->mutex);
            if (call->state == GuiCall::State::Pending) {
                call->state = GuiCall::State::Dropped;
                dropped = true;
            }
        }
        if (dropped)
            call->finished.notify_all();
    }

    std::shared_ptr<GuiCall> call;
};

std::mutex g_titleLock;
QString g_title;

} // namespace

QString Application::title()
{
    {
        const std::lock_guard lock(g_titleLock);
        if (!g_title.isEmpty())
            return g_title;
    }
    return QCoreApplication::applicationName();
}

void Application::setTitle(const QString &title)
{
    const std::lock_guard lock(g_titleLock);
    g_title = title;
}

bool Application::isTerminating()
{
    return g_terminating.load();
}

void Application::setTerminating(bool terminating)
{
    g_terminating.store(terminating);
}

void Application::requestTerminate()
{
    setTerminating(true);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Queued: quit() only ends a loop already inside exec(), and this reaches the main loop
        // even when it has not started yet.
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
}

bool Application::isBeingDestroyed()
{
    return g_beingDestroyed.load();
}

void Application::setBeingDestroyed(bool beingDestroyed)
{
    g_beingDestroyed.store(beingDestroyed);
}

bool Application::isGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool Application::runOnGuiThread(std::function<void()> function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        function();
        return true;
    }
    if (isBeingDestroyed())
        return false;

    auto call = std::make_shared<GuiCall>();
    auto notice = std::make_shared<DropNotice>(call);
    QMetaObject::invokeMethod(
        app,
        [call, notice, function = std::move(function)] {
            {
                std::lock_guard lock(call->mutex);
                if (call->state != GuiCall::State::Pending)
                    return; // the caller gave up waiting
                call->state = GuiCall::State::Running;
            }
            try {
                function();
                call->finish(GuiCall::State::Done);
            } catch (...) {
                call->finish(GuiCall::State::Done, std::current_exception());
            }
        },
        Qt::QueuedConnection);
    notice.reset(); // the queued call holds the only copy now

    std::unique_lock lock(call->mutex);
    for (;;) {
        switch (call->state) {
        case GuiCall::State::Done:
            if (call->error)
                std::rethrow_exception(call->error);
            return true;
        case GuiCall::State::Dropped:
            return false;
        case GuiCall::State::Pending:
            if (isBeingDestroyed()) {
                call->state = GuiCall::State::Dropped;
                return false;
            }
            break;
        case GuiCall::State::Running:
            break; // started: it finishes whatever happens meanwhile
        }
        call->finished.wait_for(lock, kShutdownPoll);
    }
}

bool Application::postToGuiThread(std::function<void()> function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
    return true;
}

} // namespace tolvana::ui
