#pragma once

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// Adds to a database of persons and services (bench::personas::fill, then
// bench::prestaciones::fill) what the accounts module keeps: its columns and tables, about 20 % of
// the current enrolments paid by another person, and a year of automatic entries up to the month
// before the current one: each person's own fee, the fees carried for the persons paid for, most
// fees paid by hand, the instructors' payments. The same seed gives the same data.
namespace bench::cuentas {

// Alters the tables to the accounts modules' shape and adds the data; commits as it goes.
void fill(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction,
          unsigned Seed = 1);

} // namespace bench::cuentas
