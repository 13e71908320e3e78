#pragma once

#include "platform/platform_global.h"

#include <QDateTime>
#include <QVariant>

namespace tolvana::db {

// A TIMESTAMP holds a date and a time of day and no time zone. The program holds such a value as
// a QDateTime in UTC, used as a plain wall-clock reading: no daylight-saving rule applies to it,
// so every reading exists (the hour skipped when the clocks go forward, a midnight a zone skips)
// and none is ever moved. Every date-time the program stores, shows, edits or compares is made
// here; a date-time from elsewhere (local time, another zone) counts by the date and time of day
// it reads, never by the moment it names.

// The date at that time of day (midnight when no time is given); null when the date is.
TOLVANA_PLATFORM_EXPORT QDateTime wallClock(QDate date, QTime time = QTime(0, 0));
// The date and time of day a date-time reads in its own zone, as a wall-clock value. A local
// date-time that falls in a gap (invalid for Qt) still reads its date and time.
TOLVANA_PLATFORM_EXPORT QDateTime wallClockOf(const QDateTime &value);
// A date, a date-time or an ISO text held by a variant, as a wall-clock value (a date at
// midnight); null for anything else. Never QVariant::toDateTime for this: it turns a date into
// local midnight, which a zone may skip.
TOLVANA_PLATFORM_EXPORT QDateTime wallClockOf(const QVariant &value);
// What the computer's clock reads now, in its own zone.
TOLVANA_PLATFORM_EXPORT QDateTime wallClockNow();

} // namespace tolvana::db
