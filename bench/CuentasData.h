#pragma once

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// Adds to a database of persons (bench::personas::fill) what the services and accounts modules
// keep: the accounts columns and tables, services with their instructors (about 5 % of the
// persons), one to three enrolments per other person (about 20 % of them paid by another person),
// and a year of automatic entries up to the month before the current one: each person's own fee,
// the fees carried for the persons paid for, most fees paid by hand, the instructors' payments.
// The same seed gives the same data.
namespace bench::cuentas {

// Alters the tables to the accounts modules' shape and adds the data; commits as it goes.
void fill(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction,
          unsigned Seed = 1);

} // namespace bench::cuentas
