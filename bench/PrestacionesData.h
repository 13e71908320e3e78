#pragma once

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// Adds services, their weekly schedules and the persons' enrolments to a database that already
// holds the generated persons: services with common activity names, prices and percentages and an
// instructor among the persons, one to a dozen slots a week each, and enrolments of persons spread
// over the last two years, some ended, most at the service's price. The same seed gives the same
// data.
namespace bench::prestaciones {

struct Size
{
    int services;
    int schedules;
    int enrolments;
};
// A typical gym and a large one.
constexpr Size kTypical{30, 150, 6000};
constexpr Size kLarge{150, 900, 60000};

// Creates the tables (when missing) and adds the data; commits as it goes.
void fill(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction, const Size &Size,
          unsigned Seed = 1);

} // namespace bench::prestaciones
