#pragma once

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
// A restore holds the database's restore lock for its whole run; the recovery of another program
// touches nothing while it cannot take that lock, or while another program has the database open.
namespace tolvana::resguardos {

QString restoringName(const QString &database);
QString previousName(const QString &database);

// The file `path` stands for, every symbolic link on the way followed (also to a file not there
// yet), as an absolute path.
QString resolvedFile(const QString &path);

// The restore lock of a database file (a resolved path): an advisory lock on a file beside it,
// "<database>.bloqueo", which goes when the lock is let go.
class RestoreLock
{
public:
    // Takes the lock, trying for up to `waitMs`; null when another holds it all that time (or
    // the lock file cannot be made).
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

// Puts `restored` in the place of `database` (the file a link names, when it is one).
// `betweenSteps` runs after the previous file is kept and before the rename (tests stop a process
// there). Throws BackupError; `database` is then as it was.
void swapIn(const QString &database, const QString &restored,
            const std::function<void()> &betweenSteps = {});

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
