/*
 * Converts between UTF-16 text and Windows-1252 bytes, one unit to one byte. kHigh serves both
 * directions: indexed when decoding, searched by encodeOne() when encoding. toCp1252() and
 * firstInvalidCp1252() share that lookup, so a text that isCp1252() accepts will not make
 * toCp1252() throw EncodingError.
 */
#include "platform/text/Cp1252.h"

#include <array>

namespace tolvana::text {

namespace {

// 0x80-0x9F of Windows-1252. Five positions are undefined there; we map them to the C1 control of
// the same value, as Windows itself does, so every byte round-trips.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The table index is the offset from 0x80: U+2026 stands at 5 and becomes 0x85. A C1 control
    // not in the table, such as U+0080, falls through to -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

// Joins a surrogate pair into one character; a half without its partner is returned as it is. The
// position must lie inside the text.
char32_t characterAt(const QString &text, qsizetype position)
{
    const QChar c = text.at(position);
    if (c.isHighSurrogate() && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(position + 1));
    return c.unicode();
}

QString refusalOf(char32_t character)
{
    const char32_t c[] = {character};
    return QStringLiteral("El texto contiene un carácter que no se puede guardar: «%1»")
        .arg(QString::fromUcs4(c, 1));
}

} // namespace

EncodingError::EncodingError(const QString &text, qsizetype position, char32_t character)
    : sys::Error(refusalOf(character)), m_text(text), m_position(position), m_character(character)
{}

EncodingError::EncodingError(const QString &text, qsizetype position)
    : EncodingError(text, position, characterAt(text, position))
{}

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    char *dst = out.data();
    const char16_t *src = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = encodeOne(src[i]);
        // encodeOne() accepts no surrogate, so a pair is refused at its first half, where
        // characterAt() can name it whole.
        if (b < 0)
            throw EncodingError(text, i);
        dst[i] = static_cast<char>(b);
    }
    return out;
}

QString fromCp1252(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned, or bytes from 0x80 up could be negative and miss the table range.
        const unsigned char b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    return fromCp1252(bytes.constData(), bytes.size());
}

qsizetype firstInvalidCp1252(const QString &text)
{
    const char16_t *src = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (encodeOne(src[i]) < 0)
            return i;
    return -1;
}

bool isCp1252(const QString &text)
{
    return firstInvalidCp1252(text) < 0;
}

QString cutToLength(const QString &text, qsizetype length)
{
    if (length <= 0 || text.size() <= length)
        return text;
    qsizetype end = length;
    // For "ab" plus a surrogate pair cut to 3, the last unit kept would be half the pair, so end
    // drops to 2. With a length of 1 and a pair in front, the result is empty.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace tolvana::text
