#pragma once

#include <QString>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// Fills a database with realistic persons and account movements: the persons and movements tables
// as the persons module creates them, surnames and names from common lists, telephones and
// addresses, birth dates over seventy years, and per person a history of monthly fees, payments
// (some only partly collected) and surcharges, with rich-text concepts. The same seed gives the
// same data. Later modules add their own tables to the same database.
namespace bench::personas {

struct Size
{
    int persons;
    int movements;
};
// A typical gym and a large one.
constexpr Size kTypical{3000, 150000};
constexpr Size kLarge{30000, 2000000};

// Creates the tables (when missing) and adds the data; commits as it goes.
void fill(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction, const Size &Size,
          unsigned Seed = 1);

} // namespace bench::personas
