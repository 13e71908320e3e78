#include "platform/rtf/RtfText.h"

#include "platform/rtf/RtfSyntax_p.h"
#include "platform/text/Cp1252.h"

#include <vector>

namespace tolvana::rtf {

namespace {

using syntax::hexDigit;
using syntax::isLetter;

QChar decodeByte(char c)
{
    return text::fromCp1252(&c, 1).at(0);
}

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    QString read()
    {
        m_groups.push_back({});
        const qsizetype n = m_data.size();
        while (m_at < n) {
            const char c = m_data[m_at];
            if (c == '{') {
                ++m_at;
                // The new group starts as a copy, so it inherits skip and uc; the matching brace
                // pops it and brings the outer values back. A group nested in a skipped one
                // therefore stays skipped.
                m_groups.push_back(m_groups.back());
                m_groups.back().first = true;
                m_fallback = 0;
            } else if (c == '}') {
                ++m_at;
                // The entry pushed before the loop is never popped, so group() has something to
                // return even after a surplus closing brace.
                if (m_groups.size() > 1)
                    m_groups.pop_back();
                m_fallback = 0;
            } else if (c == '\\') {
                ++m_at;
                control();
            } else {
                ++m_at;
                if (c == '\r' || c == '\n')
                    continue;
                character(decodeByte(c));
            }
        }
        if (m_out.endsWith(QLatin1Char('\n')))
            m_out.chop(1);
        return m_out;
    }

private:
    struct Group
    {
        bool skip = false;
        int uc = 1;
        bool first = false; // nothing read in the group yet: a destination word may open it
    };

    Group &group() { return m_groups.back(); }

    // A character of the text: it counts against the fallback of a \u before it.
    void character(QChar ch)
    {
        group().first = false;
        if (m_fallback > 0) {
            --m_fallback;
            return;
        }
        if (!group().skip)
            m_out.append(ch);
    }

    void text(QChar ch)
    {
        m_fallback = 0;
        group().first = false;
        if (!group().skip)
            m_out.append(ch);
    }

    void control()
    {
        const qsizetype n = m_data.size();
        if (m_at >= n)
            return;
        const char c = m_data[m_at];
        if (!isLetter(c)) {
            ++m_at;
            switch (c) {
            case '\'': {
                const int hi = m_at < n ? hexDigit(m_data[m_at]) : -1;
                const int lo = m_at + 1 < n ? hexDigit(m_data[m_at + 1]) : -1;
                // Without two hex digits only the \' is dropped and reading goes on right after
                // it. With them, \'e9 gives 14 * 16 + 9 = 233, é.
                if (hi < 0 || lo < 0)
                    return;
                m_at += 2;
                character(decodeByte(static_cast<char>(hi * 16 + lo)));
                return;
            }
            case '{':
            case '}':
            case '\\':
                character(QLatin1Char(c));
                return;
            case '~':
                character(QChar(0x00A0));
                return;
            case '_':
                character(QChar(0x2011));
                return;
            case '*':
                group().skip = true;
                return;
            // Of a CR LF after the backslash, this takes the CR and read() drops the LF, so one
            // break results.
            case '\r':
            case '\n':
                text(QLatin1Char('\n'));
                return;
            default: // \- (optional hyphen), \| and the like show nothing
                return;
            }
        }
        const qsizetype start = m_at;
        while (m_at < n && isLetter(m_data[m_at]))
            ++m_at;
        const QByteArray word = m_data.mid(start, m_at - start);
        bool hasNumber = false;
        long long number = 0;
        bool negative = false;
        if (m_at < n && m_data[m_at] == '-' && m_at + 1 < n && m_data[m_at + 1] >= '0' &&
            m_data[m_at + 1] <= '9') {
            negative = true;
            ++m_at;
        }
        while (m_at < n && m_data[m_at] >= '0' && m_data[m_at] <= '9') {
            hasNumber = true;
            if (number < 100000000)
                number = number * 10 + (m_data[m_at] - '0');
            ++m_at;
        }
        if (negative)
            number = -number;
        // One blank ends the word and is part of it; a second one is text.
        if (m_at < n && m_data[m_at] == ' ')
            ++m_at;
        word_(word, hasNumber, number);
    }

    void word_(const QByteArray &word, bool hasNumber, long long number)
    {
        // Only the first thing in a group can name a destination, so the flag is read and cleared
        // before the word is acted on.
        const bool opening = group().first;
        group().first = false;
        if (opening && syntax::isSkippedDestination(word)) {
            group().skip = true;
            return;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "row") {
            text(QLatin1Char('\n'));
        } else if (word == "tab" || word == "cell") {
            text(QLatin1Char('\t'));
        } else if (word == "uc") {
            group().uc = hasNumber && number >= 0 ? static_cast<int>(number) : 1;
        } else if (word == "u" && hasNumber) {
            long long code = number;
            if (code < 0)
                code += 65536;
            const int skip = group().uc;
            if (code >= 0 && code <= 0xFFFF)
                text(QChar(static_cast<char16_t>(code)));
            // Set after text(), which would reset it to zero.
            m_fallback = skip;
        } else if (word == "emdash") {
            character(QChar(0x2014));
        } else if (word == "endash") {
            character(QChar(0x2013));
        } else if (word == "bullet") {
            character(QChar(0x2022));
        } else if (word == "lquote") {
            character(QChar(0x2018));
        } else if (word == "rquote") {
            character(QChar(0x2019));
        } else if (word == "ldblquote") {
            character(QChar(0x201C));
        } else if (word == "rdblquote") {
            character(QChar(0x201D));
        } else if (m_fallback > 0) {
            // A control word stands for one character of a \u fallback.
            --m_fallback;
        }
    }

    const QByteArray &m_data;
    qsizetype m_at = 0;
    std::vector<Group> m_groups;
    int m_fallback = 0; // characters still to skip after a \u
    QString m_out;
};

} // namespace

bool isRtf(const QByteArray &data)
{
    qsizetype i = 0;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

QString plainText(const QByteArray &data)
{
    if (!isRtf(data)) {
        QString out = text::fromCp1252(data);
        // CR LF goes first: replacing the lone CRs before it would turn each pair into two breaks.
        out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return out;
    }
    return Reader(data).read();
}

} // namespace tolvana::rtf
