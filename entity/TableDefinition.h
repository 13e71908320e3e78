#pragma once

#include "entity/quorel_global.h"

#include <QStringList>
#include <functional>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// The table definition an entity class gives (getCreateSQL): lines up to the first exactly empty
// line form the first section (tables); the lines after it, up to the next exactly empty line or
// the end, the second (objects that may refer to other classes' tables); later lines are never
// read. A line of blanks is not empty. Within a section lines add up to a statement until a line
// that holds
// ";" anywhere (that line included); lines left over without one are not run.
namespace TableDefinition {

// The lines of section 0 or 1.
QUOREL_EXPORT QStringList section(const QStringList &lines, int index);
// The statements of a section's lines.
QUOREL_EXPORT QStringList statements(const QStringList &sectionLines);
// Runs the statements of one section in the transaction. Every statement is tried; `onError`
// decides whether to go on (true) after a failure; without it the first failure propagates.
QUOREL_EXPORT void runSection(tolvana::db::Database &database,
                              tolvana::db::Transaction &transaction, const QStringList &lines,
                              int index,
                              const std::function<bool(const std::exception &)> &onError = {});

} // namespace TableDefinition
