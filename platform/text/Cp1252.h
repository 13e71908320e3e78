#pragma once

#include "platform/platform_global.h"
#include "platform/sys/Error.h"

#include <QByteArray>
#include <QString>

namespace tolvana::text {

// Every 8-bit text the system stores, hashes or enciphers is Windows-1252: Latin-1 plus the
// Windows table for 0x80-0x9F.

// Thrown when a text holds a character that Windows-1252 cannot carry. Its message names the
// character: "El texto contiene un carácter que no se puede guardar: «X»".
class TOLVANA_PLATFORM_EXPORT EncodingError : public sys::Error
{
public:
    EncodingError(const QString &text, qsizetype position, char32_t character);
    // The character at that position of the text: a character beyond the basic plane is the
    // whole surrogate pair, named once.
    EncodingError(const QString &text, qsizetype position);
    QString text() const { return m_text; }
    qsizetype position() const { return m_position; }
    char32_t character() const { return m_character; }

private:
    QString m_text;
    qsizetype m_position;
    char32_t m_character;
};

TOLVANA_PLATFORM_EXPORT QByteArray toCp1252(const QString &text); // throws EncodingError
TOLVANA_PLATFORM_EXPORT QString fromCp1252(const QByteArray &bytes);
TOLVANA_PLATFORM_EXPORT QString fromCp1252(const char *data, qsizetype size);
// The first character that cannot be encoded, or -1 when all can.
TOLVANA_PLATFORM_EXPORT qsizetype firstInvalidCp1252(const QString &text);
TOLVANA_PLATFORM_EXPORT bool isCp1252(const QString &text);
// The text cut to at most `length` characters, counted as the stored bytes are (one each: ñ, á and
// € count one); a length of 0 or less leaves it whole. A character beyond the basic plane (which
// no stored text holds) is never split in two.
TOLVANA_PLATFORM_EXPORT QString cutToLength(const QString &text, qsizetype length);

} // namespace tolvana::text
