#pragma once

#include <QByteArray>

namespace tolvana::rtf::syntax {

inline bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether a group opened by this control word holds no text of the document (tables, style
// sheets, information, pictures, headers and the like).
bool isSkippedDestination(const QByteArray &word);

} // namespace tolvana::rtf::syntax
