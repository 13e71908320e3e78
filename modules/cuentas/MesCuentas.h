#pragma once

#include <QDate>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// What the database itself says about the month's fee run, read on the caller's attachment.
namespace cuentas {

// The tables and columns the runs work on are all there: the persons with their active flag, the
// enrolments with their paying account, the movements with their automatic date and account, and
// the computed months. A new database gets them only after the module's classes made them.
bool tablasListas(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion);

// Some active, enrolled person has not been computed for Hoy's month yet. The tables must be
// there (tablasListas).
bool mesPendiente(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion, QDate Hoy);

} // namespace cuentas
