#include "platform/rtf/RtfReader.h"

#include "platform/rtf/RtfSyntax_p.h"
#include "platform/rtf/RtfText.h"
#include "platform/text/Cp1252.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <array>
#include <climits>
#include <vector>

namespace tolvana::rtf {

namespace {

using syntax::hexDigit;
using syntax::isDigit;
using syntax::isLetter;

// Deeper groups share the state of the deepest one kept: a document nested beyond any writer's
// needs costs no more memory than this.
constexpr std::size_t kMaxDepth = 1000;
// More fallback characters than any writer gives after a \u: a larger \uc is taken as this, so
// that a damaged one cannot swallow the text after it.
constexpr int kMaxFallback = 8;
// Half points: 1 to 1638 points, the sizes a rich-text control takes.
constexpr int kMaxHalfPoints = 3276;

struct CharState
{
    int font = -1; // -1: the document's default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int colour = 0; // 0: the automatic colour
    bool operator==(const CharState &) const = default;
};

enum class Destination { Text, FontTable, ColourTable, Skip };

struct Group
{
    CharState chars;
    Qt::Alignment alignment = Qt::AlignLeft;
    Destination destination = Destination::Text;
    int fallback = 1;  // \uc
    bool fresh = true; // nothing read in the group yet: a destination word may open it
};

QChar decodeByte(char c)
{
    // Decoded once: a document's every byte comes through here.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int i = 0; i < 256; ++i) {
            const char byte = static_cast<char>(i);
            t[static_cast<size_t>(i)] = text::fromCp1252(&byte, 1).at(0);
        }
        return t;
    }();
    return table[static_cast<unsigned char>(c)];
}

// Lone surrogates make no character: each becomes U+FFFD.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QTextBlockFormat alignedBlock(Qt::Alignment alignment)
{
    QTextBlockFormat f;
    f.setAlignment(alignment);
    return f;
}

// Where the reading goes: a document, or the paragraphs of one.
class Output
{
public:
    virtual ~Output() = default;
    virtual void begin() {}
    virtual void end() {}
    // Text at the end of the current paragraph.
    virtual void insertText(const QString &text, const RtfFormat &format) = 0;
    // The current paragraph's alignment.
    virtual void align(Qt::Alignment alignment) = 0;
    // A new paragraph after the current one, its mark in that format.
    virtual void insertParagraph(Qt::Alignment alignment, const RtfFormat &mark) = 0;
};

class DocumentOutput : public Output
{
public:
    explicit DocumentOutput(QTextDocument *document) : m_cursor(document) {}
    // One edit: the document is laid out once, when the whole text is in, not at every run.
    void begin() override { m_cursor.beginEditBlock(); }
    void end() override { m_cursor.endEditBlock(); }
    void insertText(const QString &text, const RtfFormat &format) override
    {
        m_cursor.insertText(text, textFormat(format));
    }
    void align(Qt::Alignment alignment) override
    {
        m_cursor.setBlockFormat(alignedBlock(alignment));
    }
    void insertParagraph(Qt::Alignment alignment, const RtfFormat &mark) override
    {
        m_cursor.insertBlock(alignedBlock(alignment), textFormat(mark));
    }

private:
    QTextCursor m_cursor;
};

class ParagraphOutput : public Output
{
public:
    explicit ParagraphOutput(QList<RtfParagraph> &paragraphs) : m_paragraphs(paragraphs)
    {
        m_paragraphs = {RtfParagraph{}};
    }
    void insertText(const QString &text, const RtfFormat &format) override
    {
        m_paragraphs.last().runs.append(RtfRun{text, format});
    }
    void align(Qt::Alignment alignment) override
    {
        m_paragraphs.last().aligned = true;
        m_paragraphs.last().alignment = alignment;
    }
    void insertParagraph(Qt::Alignment alignment, const RtfFormat &mark) override
    {
        m_paragraphs.append(RtfParagraph{true, alignment, true, mark, {}});
    }

private:
    QList<RtfParagraph> &m_paragraphs;
};

class Reader
{
public:
    Reader(const QByteArray &data, Output &output) : m_data(data), m_out(output)
    {
        m_groups.reserve(8);
    }

    bool read()
    {
        m_out.begin();
        m_groups.push_back({});
        const qsizetype n = m_data.size();
        while (m_at < n) {
            const char c = m_data[m_at++];
            switch (c) {
            case '{':
                open();
                break;
            case '}':
                close();
                break;
            case '\\':
                control();
                break;
            case '\r':
            case '\n':
            case '\0':
                break;
            case '\t':
                text(QStringLiteral("\t"));
                break;
            default:
                // Other control bytes are no text a writer meant.
                if (static_cast<unsigned char>(c) < 0x20)
                    break;
                if (m_fallback == 0 && destination() == Destination::Text) {
                    textFrom();
                    break;
                }
                character(decodeByte(c), c == ';');
                break;
            }
        }
        if (m_groups.size() > 1 || m_deeper > 0)
            m_whole = false; // cut short, or braces missing
        finish();
        m_out.end();
        return m_whole;
    }

private:
    Group &group() { return m_groups.back(); }
    Destination destination() const { return m_groups.back().destination; }

    void open()
    {
        flushRun();
        m_fallback = 0;
        if (m_closedRoot)
            m_whole = false;
        if (m_groups.size() >= kMaxDepth) {
            ++m_deeper;
            return;
        }
        m_groups.push_back(m_groups.back());
        group().fresh = true;
    }

    void close()
    {
        flushRun();
        m_fallback = 0;
        if (destination() == Destination::FontTable)
            commitFont();
        if (m_deeper > 0) {
            --m_deeper;
        } else if (m_groups.size() > 1) {
            // The document ends here: its last paragraph takes the properties in force now.
            if (m_groups.size() == 2 && !m_pendingParagraph)
                m_out.align(m_groups.back().alignment);
            m_groups.pop_back();
            if (m_groups.size() == 1)
                m_closedRoot = true;
        } else {
            m_whole = false; // a brace that closes nothing
        }
    }

    void control()
    {
        const qsizetype n = m_data.size();
        if (m_at >= n)
            return;
        const char c = m_data[m_at];
        if (!isLetter(c)) {
            ++m_at;
            symbol(c);
            return;
        }
        const qsizetype start = m_at;
        while (m_at < n && isLetter(m_data[m_at]))
            ++m_at;
        // A view of the bytes: nothing copied for the word.
        const QByteArray word = QByteArray::fromRawData(m_data.constData() + start, m_at - start);
        bool negative = false;
        if (m_at + 1 < n && m_data[m_at] == '-' && isDigit(m_data[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        bool hasNumber = false;
        long long number = 0;
        // However many digits: the value stops growing past what an int holds.
        while (m_at < n && isDigit(m_data[m_at])) {
            hasNumber = true;
            if (number <= INT_MAX)
                number = number * 10 + (m_data[m_at] - '0');
            ++m_at;
        }
        if (number > INT_MAX)
            number = INT_MAX;
        if (negative)
            number = -number;
        if (m_at < n && m_data[m_at] == ' ')
            ++m_at;
        controlWord(word, hasNumber, static_cast<int>(number));
    }

    void symbol(char c)
    {
        switch (c) {
        case '\'': {
            const qsizetype n = m_data.size();
            const int hi = m_at < n ? hexDigit(m_data[m_at]) : -1;
            const int lo = m_at + 1 < n ? hexDigit(m_data[m_at + 1]) : -1;
            if (hi < 0 || lo < 0) {
                m_at += hi < 0 ? 0 : 1; // half an escape is no character
                return;
            }
            m_at += 2;
            character(decodeByte(static_cast<char>(hi * 16 + lo)), false);
            return;
        }
        case '{':
        case '}':
        case '\\':
            character(QLatin1Char(c), false);
            return;
        case '~':
            character(QChar(0x00A0), false);
            return;
        case '_':
            character(QChar(0x2011), false);
            return;
        case '*':
            if (m_deeper == 0)
                group().destination = Destination::Skip;
            return;
        case '\r':
        case '\n':
            paragraph();
            return;
        default: // \- (an optional hyphen), \| and the like show nothing
            return;
        }
    }

    // Text of the document: the byte just read and the plain ones after it, as one piece.
    void textFrom()
    {
        group().fresh = false;
        const qsizetype start = m_at - 1, n = m_data.size();
        while (m_at < n) {
            const char c = m_data[m_at];
            if (static_cast<unsigned char>(c) < 0x20 || c == '{' || c == '}' || c == '\\')
                break;
            ++m_at;
        }
        m_plain.resize(m_at - start);
        QChar *out = m_plain.data();
        for (qsizetype i = start; i < m_at; ++i)
            *out++ = decodeByte(m_data[i]);
        appendText(m_plain);
    }

    // A character of the bytes: it may be a fallback of a \u before it.
    void character(QChar ch, bool semicolon)
    {
        group().fresh = false;
        if (m_fallback > 0) {
            --m_fallback;
            return;
        }
        switch (destination()) {
        case Destination::Text:
            appendText(QStringView(&ch, 1));
            break;
        case Destination::FontTable:
            if (semicolon)
                commitFont();
            else
                m_fontName.append(ch);
            break;
        case Destination::ColourTable:
            if (semicolon) {
                m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colourSet = false;
            }
            break;
        case Destination::Skip:
            break;
        }
    }

    // Text that is no fallback (what a control word or \u stands for).
    void text(const QString &t)
    {
        m_fallback = 0;
        group().fresh = false;
        if (destination() == Destination::Text)
            appendText(t);
        else if (destination() == Destination::FontTable)
            m_fontName.append(t);
    }

    void controlWord(const QByteArray &word, bool hasNumber, int number)
    {
        const bool opening = group().fresh;
        group().fresh = false;
        if (opening && m_deeper == 0) {
            if (word == "fonttbl") {
                group().destination = Destination::FontTable;
                return;
            }
            if (word == "colortbl") {
                group().destination = Destination::ColourTable;
                return;
            }
            if (syntax::isSkippedDestination(word)) {
                group().destination = Destination::Skip;
                return;
            }
        }
        const bool on = !hasNumber || number != 0;
        CharState &ch = group().chars;
        const Word w = wordOf(word);
        switch (w) {
        case Word::Bin: {
            // Raw bytes follow, as many as the parameter says (no more than there are).
            const qsizetype left = m_data.size() - m_at;
            m_at += hasNumber && number > 0 ? qMin<qsizetype>(number, left) : 0;
            return;
        }
        case Word::Paragraph:
            paragraph();
            return;
        case Word::Line:
            text(QString(QChar::LineSeparator));
            return;
        case Word::Tab:
            text(QStringLiteral("\t"));
            return;
        case Word::Unicode:
            if (hasNumber) {
                unicode(number);
                return;
            }
            break;
        case Word::Fallback:
            group().fallback = hasNumber ? qBound(0, number, kMaxFallback) : 1;
            return;
        case Word::Font:
            if (destination() == Destination::FontTable) {
                commitFont();
                m_fontNumber = number;
            } else {
                ch.font = number;
            }
            return;
        case Word::DefaultFont:
            m_defaultFont = number;
            return;
        case Word::Red:
        case Word::Green:
        case Word::Blue: {
            const int v = qBound(0, number, 255);
            (w == Word::Red ? m_red : w == Word::Green ? m_green : m_blue) = v;
            m_colourSet = true;
            return;
        }
        case Word::Plain:
            ch = CharState();
            return;
        case Word::Size:
            ch.halfPoints = hasNumber && number > 0 ? qMin(number, kMaxHalfPoints) : 24;
            return;
        case Word::Bold:
            ch.bold = on;
            return;
        case Word::Italic:
            ch.italic = on;
            return;
        case Word::Underline:
            ch.underline = on;
            return;
        case Word::NoUnderline:
            ch.underline = false;
            return;
        case Word::Strike:
            ch.strike = on;
            return;
        case Word::Colour:
            ch.colour = qMax(0, number);
            return;
        case Word::Left:
            group().alignment = Qt::AlignLeft;
            return;
        case Word::Centre:
            group().alignment = Qt::AlignHCenter;
            return;
        case Word::Right:
            group().alignment = Qt::AlignRight;
            return;
        case Word::Justify:
            group().alignment = Qt::AlignJustify;
            return;
        case Word::Other:
            break;
        }
        if (const QChar named = punctuation(word); !named.isNull()) {
            character(named, false);
        } else if (m_fallback > 0) {
            // A control word stands for one character of a \u fallback.
            --m_fallback;
        }
    }

    enum class Word {
        Other,
        Bin,
        Paragraph,
        Line,
        Tab,
        Unicode,
        Fallback,
        Font,
        DefaultFont,
        Red,
        Green,
        Blue,
        Plain,
        Size,
        Bold,
        Italic,
        Underline,
        NoUnderline,
        Strike,
        Colour,
        Left,
        Centre,
        Right,
        Justify
    };

    // What a control word does, looked up once for all the words read.
    static Word wordOf(const QByteArray &word)
    {
        static const QHash<QByteArray, Word> words{
            {"bin", Word::Bin},
            {"par", Word::Paragraph},
            {"sect", Word::Paragraph},
            {"page", Word::Paragraph},
            {"row", Word::Paragraph},
            {"line", Word::Line},
            {"tab", Word::Tab},
            {"cell", Word::Tab},
            {"u", Word::Unicode},
            {"uc", Word::Fallback},
            {"f", Word::Font},
            {"deff", Word::DefaultFont},
            {"red", Word::Red},
            {"green", Word::Green},
            {"blue", Word::Blue},
            {"plain", Word::Plain},
            {"fs", Word::Size},
            {"b", Word::Bold},
            {"i", Word::Italic},
            {"ul", Word::Underline},
            {"uld", Word::Underline},
            {"uldb", Word::Underline},
            {"uldash", Word::Underline},
            {"uldashd", Word::Underline},
            {"uldashdd", Word::Underline},
            {"ulth", Word::Underline},
            {"ulw", Word::Underline},
            {"ulwave", Word::Underline},
            {"ulhwave", Word::Underline},
            {"ululdbwave", Word::Underline},
            {"ulnone", Word::NoUnderline},
            {"strike", Word::Strike},
            {"striked", Word::Strike},
            {"cf", Word::Colour},
            {"pard", Word::Left},
            {"ql", Word::Left},
            {"qc", Word::Centre},
            {"qr", Word::Right},
            {"qj", Word::Justify},
        };
        return words.value(word, Word::Other);
    }

    static QChar punctuation(const QByteArray &word)
    {
        static const QHash<QByteArray, char16_t> named{
            {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
            {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C}};
        const auto it = named.constFind(word);
        return it == named.cend() ? QChar() : QChar(*it);
    }

    void unicode(int number)
    {
        // A signed 16-bit unit; anything else is no character, and its fallback is kept.
        if (number < -32768 || number > 65535)
            return;
        const char16_t unit = static_cast<char16_t>(number < 0 ? number + 65536 : number);
        text(QString(QChar(unit)));
        m_fallback = group().fallback;
    }

    void paragraph()
    {
        m_fallback = 0;
        group().fresh = false;
        if (destination() != Destination::Text)
            return;
        flushRun();
        // The paragraph closed here takes the paragraph properties in force now. A new one opens
        // only when something follows: the last \par of a document closes and opens nothing.
        openPendingParagraph();
        m_out.align(m_groups.back().alignment);
        m_pendingParagraph = true;
    }

    void openPendingParagraph()
    {
        if (!m_pendingParagraph)
            return;
        m_out.insertParagraph(m_groups.back().alignment, format(m_runState));
        m_pendingParagraph = false;
    }

    void appendText(QStringView t)
    {
        if (m_closedRoot && !t.trimmed().isEmpty())
            m_whole = false; // text after the document's end: kept, but the bytes are damaged
        if (!m_run.isEmpty() && !(m_runState == group().chars))
            flushRun();
        m_runState = group().chars;
        if (m_run.isEmpty())
            openPendingParagraph();
        m_run.append(t);
    }

    void flushRun()
    {
        if (m_run.isEmpty())
            return;
        m_out.insertText(withoutLoneSurrogates(m_run), format(m_runState));
        m_run.clear();
    }

    RtfFormat format(const CharState &ch) const
    {
        return RtfFormat{m_fonts.value(ch.font < 0 ? m_defaultFont : ch.font),
                         ch.halfPoints,
                         ch.bold,
                         ch.italic,
                         ch.underline,
                         ch.strike,
                         m_colours.value(ch.colour)};
    }

    void commitFont()
    {
        const QString name = m_fontName.trimmed();
        if (!name.isEmpty() && m_fontNumber >= 0 && !m_fonts.contains(m_fontNumber))
            m_fonts.insert(m_fontNumber, name);
        m_fontName.clear();
    }

    void finish()
    {
        flushRun();
        if (!m_pendingParagraph && !m_closedRoot)
            m_out.align(m_groups.back().alignment);
    }

    const QByteArray &m_data;
    qsizetype m_at = 0;
    Output &m_out;
    std::vector<Group> m_groups;
    std::size_t m_deeper = 0; // groups open beyond kMaxDepth
    int m_fallback = 0;       // characters still to skip after a \u
    bool m_whole = true;
    bool m_closedRoot = false;
    bool m_pendingParagraph = false;

    QString m_run; // text read and not yet in the document, all in m_runState
    QString m_plain;
    CharState m_runState;

    QHash<int, QString> m_fonts;
    int m_defaultFont = 0;
    int m_fontNumber = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colourSet = false;
};

// Whether the document holds nothing a clear() would remove: no text, no formats of its one
// paragraph, no frames, nothing to undo or redo, no title.
bool isPristine(const QTextDocument &document)
{
    QTextFrameFormat root;
    root.setMargin(document.documentMargin());
    if (!document.isEmpty() || document.blockCount() != 1 || document.isUndoAvailable() ||
        document.isRedoAvailable() || !document.rootFrame()->childFrames().isEmpty() ||
        document.rootFrame()->frameFormat() != root ||
        !document.metaInformation(QTextDocument::DocumentTitle).isEmpty())
        return false;
    const QTextBlock block = document.begin();
    return block.blockFormat().properties().isEmpty() &&
           block.charFormat().properties().isEmpty() && block.begin().atEnd();
}

} // namespace

bool readRtf(const QByteArray &data, QTextDocument *document)
{
    if (!document)
        return false;
    // A document emptied already is not cleared again: clearing lays a laid-out document out anew.
    if (!isPristine(*document))
        document->clear();
    if (!isRtf(data)) {
        QTextCursor(document).insertText(plainText(data));
        return false;
    }
    DocumentOutput output(document);
    return Reader(data, output).read();
}

QTextCharFormat textFormat(const RtfFormat &format)
{
    QTextCharFormat f;
    if (!format.family.isEmpty())
        f.setFontFamilies({format.family});
    f.setFontPointSize(format.halfPoints / 2.0);
    f.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(format.italic);
    f.setFontUnderline(format.underline);
    f.setFontStrikeOut(format.strike);
    if (format.colour.isValid())
        f.setForeground(format.colour);
    return f;
}

bool readRtfParagraphs(const QByteArray &data, QList<RtfParagraph> &paragraphs)
{
    paragraphs.clear();
    if (!isRtf(data))
        return false;
    ParagraphOutput output(paragraphs);
    Reader(data, output).read();
    return true;
}

void writeRtfParagraphs(const QList<RtfParagraph> &paragraphs, QTextDocument *document)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    for (const RtfParagraph &p : paragraphs) {
        if (!first)
            cursor.insertBlock(alignedBlock(p.alignment), textFormat(p.mark));
        first = false;
        for (const RtfRun &run : p.runs)
            cursor.insertText(run.text, textFormat(run.format));
        if (p.aligned)
            cursor.setBlockFormat(alignedBlock(p.alignment));
    }
    cursor.endEditBlock();
}

} // namespace tolvana::rtf
