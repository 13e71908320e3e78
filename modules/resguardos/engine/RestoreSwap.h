#pragma once

#include <QString>
#include <functional>

// How a restored database takes the place of the current one, and how the program finds and
// undoes a replacement that a crash or a kill cut short.
//
// A restore writes "<database>.restaurando" beside the database. The swap then keeps the current
// file under "<database>.anterior" (a hard link, or a copy where links are not possible) and
// renames the restored file over the database in one atomic step: at every moment a complete
// database lies under the database's own name. "<database>.anterior" goes once the swap is done.
namespace tolvana::resguardos {

QString restoringName(const QString &database);
QString previousName(const QString &database);

// Puts `restored` in the place of `database`. `betweenSteps` runs after the previous file is kept
// and before the rename (tests stop a process there). Throws BackupError; `database` is then as
// it was.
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
// Never throws: what cannot be put back is left as it is.
SwapRecovery recoverInterruptedRestore(const QString &databaseName);
// What to tell the user ("" for Nothing and PreviousRemoved, which lose nothing).
QString recoveryMessage(SwapRecovery recovery);

} // namespace tolvana::resguardos
