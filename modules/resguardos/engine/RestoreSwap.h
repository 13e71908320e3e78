#pragma once

#include "modules/resguardos/engine/BackupError.h"

#include <QString>
#include <functional>
#include <memory>

// How a restored database takes the place of the current one, and how the program finds and
// undoes a replacement that a crash or a kill cut short.
//
// A restore writes "<database>.restaurando" beside the database. The swap then keeps the current
// file under "<database>.anterior" (a hard link, or a copy where links are not possible) and
// renames the restored file over the database in one atomic step: at every moment a complete
// database lies under the database's own name. "<database>.anterior" goes once the swap is done.
//
// All of it works on the file the database's name stands for: when that name is a symbolic link,
// the side files go beside the file it names and the swap replaces that file, never the link.
// A restore holds the database's restore lock for its whole run, and keeps every other program
// from opening the database from the moment it lets go of it until the restored file is in its
// place; it does not begin while another program has the database open. The recovery of another
// program touches nothing while it cannot take that lock, or while another program has the
// database open.
namespace tolvana::resguardos {

QString restoringName(const QString &database);
QString previousName(const QString &database);

// The file `path` stands for, every symbolic link on the way followed (also to a file not there
// yet), as an absolute path.
QString resolvedFile(const QString &path);

// The restore lock of a database file (a resolved path): an advisory lock on a file beside it,
// "<database>.bloqueo", which goes when the lock is let go. The file is readable by every user,
// so a restore by another user of a shared folder is seen as one.
class RestoreLock
{
public:
    // Takes the lock, trying for up to `waitMs`; null when another process holds it all that
    // time. Throws BackupError, naming the file and the system's reason, when the lock file
    // cannot be used (a link, a folder, anything but a regular file, a file that cannot be
    // opened): that says nothing of a restore under way.
    static std::unique_ptr<RestoreLock> take(const QString &database, int waitMs = 0);
    ~RestoreLock();
    RestoreLock(const RestoreLock &) = delete;
    RestoreLock &operator=(const RestoreLock &) = delete;

private:
    RestoreLock(int fd, const QString &path) : m_fd(fd), m_path(path) {}
    int m_fd;
    QString m_path;
};
QString lockName(const QString &database);

// Another program has the database open: a restore does not replace it.
class DatabaseInUse : public BackupError
{
public:
    using BackupError::BackupError;
};

// Keeps every program from opening a database file (a resolved path) while it is held: the
// embedded engine opens a database only when it can take an exclusive lock on its file, and this
// holds that same lock. The program's own connection must be closed before it is taken.
class DatabaseHold
{
public:
    // Null when there is no file to hold. Throws DatabaseInUse when another program has the
    // database open all of `waitMs`, BackupError when its file cannot be opened to find out.
    static std::unique_ptr<DatabaseHold> take(const QString &database, int waitMs = 0);
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;
    // Whether the file under `database` now is the one held.
    bool holds(const QString &database) const;

private:
    explicit DatabaseHold(int fd) : m_fd(fd) {}
    int m_fd;
};

// Why a side file (".restaurando", ".bloqueo") cannot be a restore's: "" when it is missing or a
// regular file, else the system's reason.
QString sideFileProblem(const QString &path);

// Puts `restored` in the place of `database` (the file a link names, when it is one), never
// while another program has the database open: from the check to the rename no program can open
// it. `held` is a hold the caller took on the database earlier (the swap takes its own when it
// is null or holds another file). `betweenSteps` runs after the previous file is kept and before
// the rename (tests stop a process there). Throws BackupError; `database` is then as it was.
void swapIn(const QString &database, const QString &restored,
            const std::function<void()> &betweenSteps = {}, const DatabaseHold *held = nullptr);

enum class SwapRecovery {
    Nothing,         // no sign of a restore cut short
    PreviousBack,    // the database was missing: the file kept before the swap is back
    RestoreDropped,  // a restore had not taken the database's place: what it left is removed
    PreviousRemoved, // the swap had ended; only the kept file was left, and it is removed
};

// Looks beside a local database file (`databaseName` as connected: a server's name, or a name
// that is not a path, is left alone) for what a restore cut short left, and puts things back.
// Nothing is touched while another program restores the database or has it open; only regular
// files are taken for a restore's. Never throws: what cannot be put back is left as it is, and
// the answer tells only what was done.
SwapRecovery recoverInterruptedRestore(const QString &databaseName);
// What to tell the user ("" for Nothing and PreviousRemoved, which lose nothing).
QString recoveryMessage(SwapRecovery recovery);

} // namespace tolvana::resguardos
