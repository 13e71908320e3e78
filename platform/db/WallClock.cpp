/*
 * Builds date-times that carry a plain date and time of day under a UTC label. Every conversion
 * ends in wallClock() unless the value is already UTC.
 */
#include "platform/db/WallClock.h"

namespace tolvana::db {

QDateTime wallClock(QDate date, QTime time)
{
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

QDateTime wallClockOf(const QDateTime &value)
{
    if (value.timeSpec() == Qt::UTC)
        return value;
    // Keeps the reading, not the moment: 10:00 at UTC+2 becomes 10:00 UTC, not 08:00.
    return wallClock(value.date(), value.time());
}

QDateTime wallClockOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return wallClockOf(*static_cast<const QDateTime *>(value.constData()));
    case QMetaType::QDate:
        return wallClock(*static_cast<const QDate *>(value.constData()));
    default:
        return wallClockOf(value.toDateTime()); // text in ISO form; null when it is none
    }
}

QDateTime wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return wallClock(now.date(), now.time());
}

} // namespace tolvana::db
