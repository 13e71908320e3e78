/*
 * Writes a QTextDocument as RTF. Writer walks the blocks and their fragments; stateOf() reduces
 * each format to a CharState, adding new fonts and colours to the tables, and writeState() emits
 * only what differs from m_state, the state the reader is in by then. The header needs the
 * finished tables, so write() builds the body first and appends it after them. Fragment texts and
 * font names alike pass through appendCharacter(), which escapes them into plain ASCII.
 */
#include "platform/rtf/RtfWriter.h"

#include "platform/text/Cp1252.h"

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

namespace tolvana::rtf {

namespace {

// What a reader assumes at the start of the text, and what the writer last told it since.
struct CharState
{
    int font = 0;
    // Half points: 24 is 12 pt. A first text at 10 pt gets \fs20, because 20 differs from this.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int colour = 0;
};

void appendCharacter(QByteArray &out, char16_t c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        out += '\\';
        out += char(c);
        return;
    case '\t':
        out += "\\tab ";
        return;
    case QChar::LineSeparator:
        out += "\\line ";
        return;
    case QChar::Nbsp:
        out += "\\~";
        return;
    case QChar::ObjectReplacementCharacter:
        return; // a picture or other object: not kept
    default:
        break;
    }
    if (c < 0x20)
        return;
    if (c < 0x80) {
        out += char(c);
        return;
    }
    const QString one(QChar{c});
    // Asked first because toCp1252() throws on what it cannot encode. The byte is taken as
    // unsigned so that é is 233, hex e9, and not a negative number.
    if (text::isCp1252(one)) {
        const unsigned char b = static_cast<unsigned char>(text::toCp1252(one).at(0));
        out += "\\'";
        out += QByteArray::number(b, 16).rightJustified(2, '0');
        return;
    }
    out += "\\u";
    out += QByteArray::number(c > 0x7FFF ? int(c) - 0x10000 : int(c));
    out += '?';
}

void appendText(QByteArray &out, const QString &text)
{
    for (const QChar c : text)
        appendCharacter(out, c.unicode());
}

class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document)
    {
        m_defaultFamily = document.defaultFont().family();
        m_defaultPoints = document.defaultFont().pointSizeF();
        if (m_defaultPoints <= 0)
            m_defaultPoints = 12;
        // Index 0 must be the default family: \deff0 and a fresh CharState both refer to it.
        m_fonts.append(m_defaultFamily);
        m_colours.append(QColor()); // entry 0: the automatic colour
    }

    QByteArray write()
    {
        QByteArray body;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
            writeBlock(body, block);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            appendText(out, m_fonts.at(i));
            out += ";}";
        }
        out += "}\r\n";
        if (m_colours.size() > 1) {
            // The lone semicolon is the empty entry 0, so the colours written after it start at 1,
            // as the \cf numbers expect.
            out += "{\\colortbl ;";
            for (int i = 1; i < m_colours.size(); ++i) {
                const QColor &c = m_colours.at(i);
                out += "\\red" + QByteArray::number(c.red()) + "\\green" +
                       QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) +
                       ';';
            }
            out += "}\r\n";
        }
        out += "\\viewkind4\\uc1";
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    void writeBlock(QByteArray &out, const QTextBlock &block)
    {
        // \pard clears the alignment of the paragraph before but not the character look, so
        // m_state carries over from block to block.
        out += "\\pard";
        const Qt::Alignment align = block.blockFormat().alignment();
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & (Qt::AlignRight | Qt::AlignTrailing))
            out += "\\qr";
        // Ends the last control word, so that text needing no change of state does not run into
        // it.
        out += ' ';
        bool empty = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty())
                continue;
            empty = false;
            writeState(out, stateOf(fragment.charFormat()));
            appendText(out, fragment.text());
        }
        // An empty paragraph keeps the look of its mark (the size of the line it takes).
        if (empty)
            writeState(out, stateOf(block.charFormat()));
        out += "\\par\r\n";
    }

    // Not a pure query: a family or colour met for the first time is appended to its table and
    // given the next index, so the calls must come before the tables are written.
    CharState stateOf(const QTextCharFormat &format)
    {
        CharState s;
        QString family = format.property(QTextFormat::FontFamilies).toStringList().value(0);
        if (family.isEmpty())
            family = m_defaultFamily;
        s.font = int(m_fonts.indexOf(family));
        if (s.font < 0) {
            s.font = int(m_fonts.size());
            m_fonts.append(family);
        }
        const double points = format.fontPointSize() > 0 ? format.fontPointSize() : m_defaultPoints;
        s.halfPoints = qMax(1, qRound(points * 2));
        s.bold = format.fontWeight() > QFont::Medium;
        s.italic = format.fontItalic();
        s.underline = format.fontUnderline();
        s.strike = format.fontStrikeOut();
        if (format.foreground().style() != Qt::NoBrush) {
            const QColor c = format.foreground().color();
            // Rebuilt from red, green and blue alone, so alpha does not split one colour into two
            // entries. An explicit black does not match the invalid colour at 0 and gets an entry
            // of its own.
            const QColor rgb = QColor::fromRgb(c.red(), c.green(), c.blue());
            s.colour = int(m_colours.indexOf(rgb));
            if (s.colour < 0) {
                s.colour = int(m_colours.size());
                m_colours.append(rgb);
            }
        }
        return s;
    }

    // The control words that take the reader from what it has to `s`, and a blank to end them.
    void writeState(QByteArray &out, const CharState &s)
    {
        const qsizetype before = out.size();
        if (s.font != m_state.font)
            out += "\\f" + QByteArray::number(s.font);
        if (s.halfPoints != m_state.halfPoints)
            out += "\\fs" + QByteArray::number(s.halfPoints);
        if (s.bold != m_state.bold)
            out += s.bold ? "\\b" : "\\b0";
        if (s.italic != m_state.italic)
            out += s.italic ? "\\i" : "\\i0";
        if (s.underline != m_state.underline)
            out += s.underline ? "\\ul" : "\\ulnone";
        if (s.strike != m_state.strike)
            out += s.strike ? "\\strike" : "\\strike0";
        if (s.colour != m_state.colour)
            out += "\\cf" + QByteArray::number(s.colour);
        // The reader swallows the blank only after a control word; with nothing written it would
        // show up in the text.
        if (out.size() != before)
            out += ' ';
        m_state = s;
    }

    const QTextDocument &m_document;
    QString m_defaultFamily;
    double m_defaultPoints = 12;
    QStringList m_fonts;
    QList<QColor> m_colours;
    CharState m_state;
};

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    return Writer(document).write();
}

} // namespace tolvana::rtf
