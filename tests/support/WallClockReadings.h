#pragma once

#include "platform/db/WallClock.h"

#include <QString>
#include <vector>

namespace tolvana::test {

// Date-time readings that a daylight-saving change skips or repeats in America/Santiago (it skips
// midnight on 2026-09-06 and repeats 23:00-24:00 on 2026-04-04) or in Europe/Madrid (it skips
// 2:00-3:00 on 2026-03-29 and repeats it on 2026-10-25), and an ordinary one last. Stored
// date-times have no zone: each reading must come back as it went, whatever zone the program runs
// in. The date and time tests run under those zones and under UTC (tests/CMakeLists.txt).
struct Reading
{
    const char *name;
    QDate date;
    QTime time;

    QDateTime value() const { return db::wallClock(date, time); }
    // As Firebird casts a TIMESTAMP to text: "2026-09-06 00:00:00.0000".
    QString storedText() const
    {
        return date.toString(u"yyyy-MM-dd ") + time.toString(u"HH:mm:ss.zzz") + QLatin1Char('0');
    }
};

inline const std::vector<Reading> &gapReadings()
{
    static const std::vector<Reading> readings = {
        {"midnight Santiago skips", QDate(2026, 9, 6), QTime(0, 0)},
        {"half past in Santiago's skipped hour", QDate(2026, 9, 6), QTime(0, 30, 15)},
        {"hour Madrid skips", QDate(2026, 3, 29), QTime(2, 30)},
        {"repeated hour in Santiago", QDate(2026, 4, 4), QTime(23, 30)},
        {"repeated hour in Madrid", QDate(2026, 10, 25), QTime(2, 30)},
        {"ordinary", QDate(2024, 3, 5), QTime(10, 15, 30)},
    };
    return readings;
}

// The day whose midnight Santiago skips: a date on it is stored at 0:00, never at 1:00.
inline QDate daySantiagoStartsAtOne()
{
    return QDate(2026, 9, 6);
}

} // namespace tolvana::test
