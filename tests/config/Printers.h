#pragma once

#include <QString>
#include <ostream>

// Readable test names and failure messages for Qt strings (GoogleTest would print UTF-16 units).
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << "«" << text.toStdString() << "»";
}
