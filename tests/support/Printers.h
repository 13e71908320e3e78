#pragma once

// Readable test names and failure messages for Qt values in GoogleTest, which would otherwise
// print a QString as its UTF-16 units. Every test file sees these (the build includes them first),
// so one program never prints a type two ways.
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
QT_END_NAMESPACE
