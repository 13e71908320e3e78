#pragma once

// Readable test names and failure messages for Qt values in GoogleTest, which would otherwise
// print a QString as its UTF-16 units. Every test file sees these (the build includes them first),
// so one program never prints a type two ways.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << "«" << s.toStdString() << "»";
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(l[i], os);
    }
    *os << '}';
}
inline void PrintTo(const QVariant &v, std::ostream *os)
{
    if (!v.isValid())
        *os << "NULL";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
inline void PrintTo(const QDate &d, std::ostream *os)
{
    *os << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}
inline void PrintTo(const QTime &t, std::ostream *os)
{
    *os << (t.isValid() ? t.toString(u"HH:mm:ss.zzz").toStdString() : std::string("invalid time"));
}
// The reading, how it is kept (wall clock, local or zoned) and whether Qt takes it as valid: a
// local reading in a gap is not.
inline void PrintTo(const QDateTime &dt, std::ostream *os)
{
    PrintTo(dt.date(), os);
    *os << ' ';
    PrintTo(dt.time(), os);
    const Qt::TimeSpec kept = dt.timeSpec();
    *os << (kept == Qt::UTC         ? " (wall clock)"
            : kept == Qt::LocalTime ? " (local)"
                                    : " (zone)")
        << (dt.isValid() ? "" : " invalid");
}
QT_END_NAMESPACE
