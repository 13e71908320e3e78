#pragma once

// Backup and restore through Firebird's service manager: the server's own for a database on a
// server, the embedded engine's (run inside this process) for a local file.
#include "platform/platform_global.h"

#include <QString>
#include <atomic>
#include <functional>

namespace tolvana::db {

// Receives each line of the service's verbose output as it comes ("gbak:..."), on the calling
// thread.
using ServiceLineCallback = std::function<void(const QString &line)>;

// How a backup or restore ended when it did not fail.
//  - Completed: the service reported the job finished.
//  - Cancelled: the caller raised the cancel flag. Firebird 3 cannot stop a running backup or
//    restore: once asked, it runs to its end whether the client reads its output or detaches
//    (and a client that only stops reading stalls it with the database and the file held open).
//    So the call stops handing on lines, waits until the service has ended and only then
//    returns: the backup file or the restored database may be complete or partial, nobody writes
//    it any more, and the caller may delete it. A flag already raised before the start starts
//    nothing.
enum class ServiceResult { Completed, Cancelled };

// Writes a backup of `databaseName` ("/path/file.fdb", "host:path" or "host/port:path") to
// `backupFile` (a path on the machine that holds the database).
//
// `user` and `password` log in to the service manager (a server checks them; the embedded engine
// takes the user as given). `cancel`, when given, is polled at least once a second.
//
// Throws DatabaseError with Firebird's code and the service's message when the service fails,
// including a service that ends without reporting the backup finished; text::EncodingError when
// the user or password holds a character outside Windows-1252. Whatever the callback throws is
// thrown again once the service has ended. Only a lost connection to a server leaves a call
// without knowing whether the service still runs.
[[nodiscard]] TOLVANA_PLATFORM_EXPORT ServiceResult
backup(const QString &databaseName, const QString &backupFile, const QString &user,
       const QString &password, const ServiceLineCallback &onLine = {},
       const std::atomic<bool> *cancel = nullptr);

// Restores `backupFile` into `databaseName`, replacing the database when it exists. The same
// rules as backup(). A failed or cancelled restore can leave a partial database behind, and the
// previous database is gone either way.
//
// Known Firebird 3 quirk: a backup file that ends early makes the embedded engine ask on the
// process's terminal (or standard input) for the next volume; without a terminal the restore then
// ends as a failure, but with one it waits for someone to answer there.
[[nodiscard]] TOLVANA_PLATFORM_EXPORT ServiceResult
restore(const QString &backupFile, const QString &databaseName, const QString &user,
        const QString &password, const ServiceLineCallback &onLine = {},
        const std::atomic<bool> *cancel = nullptr);

} // namespace tolvana::db
