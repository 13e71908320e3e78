/*
 * Brings entity changes made on worker threads to the broker on the GUI thread. On the broker's
 * thread a change is passed on at once; elsewhere it is collected while a TWorkerJob lives, or
 * else queued directly. A class name waits in the queue at most once, so repeated changes share
 * one refresh.
 */
#include "entity/WorkerEntities.h"

#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <mutex>
#include <utility>

using tolvana::ui::Application;

namespace {

// The classes changed by the job running on this thread, if one is.
struct JobChanges
{
    int depth = 0;
    QStringList classes;
};
// One per thread, so it needs no lock.
thread_local JobChanges t_job;

// Classes whose refresh is queued for the GUI thread and has not started yet.
std::mutex g_queuedMutex;
QSet<QString> g_queued;

void refreshOnGuiThread(const QString &Clase)
{
    {
        std::lock_guard lock(g_queuedMutex);
        // Removed before the refresh, so that a change reported while it runs can queue another.
        g_queued.remove(Clase);
    }
    if (Application::isBeingDestroyed())
        return;
    // A queued call has no caller to hear of a failure: it is logged.
    try {
        if (TEntityBroker *broker = CurrentEntityBroker())
            broker->classChanged(Clase);
    } catch (...) {
        if (const tolvana::data::Refusal failure = tolvana::data::currentRefusal(); !failure.silent)
            tolvana::sys::logFailure(QStringLiteral("EntityChanged ") + Clase, failure.message);
    }
}

void queueRefresh(const QString &Clase)
{
    if (Application::isBeingDestroyed())
        return;
    {
        std::lock_guard lock(g_queuedMutex);
        if (g_queued.contains(Clase))
            return;
        // Entered before posting, since the GUI thread may run the call at once. If posting fails
        // the name is taken out again, or it would block later refreshes of the class.
        g_queued.insert(Clase);
    }
    if (!Application::postToGuiThread([Clase] { refreshOnGuiThread(Clase); })) {
        std::lock_guard lock(g_queuedMutex);
        g_queued.remove(Clase);
    }
}

} // namespace

bool IsBrokerThread()
{
    return !QCoreApplication::instance() || Application::isGuiThread();
}

void NotifyEntityChanged(TDataEntity *Entity)
{
    if (!Entity)
        return;
    if (IsBrokerThread())
        EntityBroker()->EntityChanged(Entity);
    else
        NotifyClassChanged(Entity->clase());
}

void NotifyClassChanged(const QString &Clase)
{
    if (IsBrokerThread()) {
        if (TEntityBroker *broker = CurrentEntityBroker())
            broker->classChanged(Clase);
        return;
    }
    if (t_job.depth > 0) {
        if (!t_job.classes.contains(Clase))
            t_job.classes << Clase;
        return;
    }
    queueRefresh(Clase);
}

TWorkerJob::TWorkerJob()
{
    ++t_job.depth;
}

TWorkerJob::~TWorkerJob()
{
    // In nested jobs the inner ones leave their classes to the outermost.
    if (--t_job.depth > 0)
        return;
    const QStringList classes = std::exchange(t_job.classes, {});
    for (const QString &clase : classes)
        queueRefresh(clase);
}
