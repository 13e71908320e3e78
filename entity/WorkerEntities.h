#pragma once

#include "entity/quorel_global.h"

#include <QString>

class TDataEntity;

// Entities and worker threads. The broker and its pooled instances belong to the GUI thread. A
// worker makes instances of its own (TEntityBroker::newUnpooledEntity) over its own attachment, and
// what it writes reaches the pooled instances only through calls queued to the GUI thread, once its
// changes are committed.

// Whether this thread may use the broker and the pooled instances: the GUI thread, or any thread
// while there is no application object (and so no GUI thread to keep them for).
QUOREL_EXPORT bool IsBrokerThread();

// An entity wrote to the database (an applied post or delete). On the broker's thread the broker
// refreshes every other pooled instance of its class at once; elsewhere the class is reported as
// NotifyClassChanged does.
QUOREL_EXPORT void NotifyEntityChanged(TDataEntity *Entity);

// The rows of a class changed in the database. On the broker's thread every pooled instance of the
// class refreshes at once. On a worker the GUI thread is asked, queued, to refresh them: when the
// thread's job ends if it runs one (TWorkerJob), else at once; a class whose refresh is still
// queued is not asked for again, since that refresh will read this change too.
QUOREL_EXPORT void NotifyClassChanged(const QString &Clase);

// One job of a worker thread, made on the worker before it writes and ended after it commits: the
// classes changed meanwhile are reported to the GUI thread when it ends, once each, so the windows
// reload once per class and only when they can read the job's rows. Nested jobs report when the
// outermost one ends.
class QUOREL_EXPORT TWorkerJob
{
public:
    TWorkerJob();
    ~TWorkerJob();
    TWorkerJob(const TWorkerJob &) = delete;
    TWorkerJob &operator=(const TWorkerJob &) = delete;
};
