#include "platform/report/RichDocument.h"

#include "platform/report/ReportTemplate.h"
#include "platform/report/TextMeasure_p.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfText.h"
#include "platform/text/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QImage>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace tolvana::report {

void loadRichDocument(QTextDocument &document, const QByteArray &data)
{
    // Damaged RTF and plain bytes still give all the text they hold.
    rtf::readRtf(data, &document);
}

std::unique_ptr<QTextDocument> richDocument(const QByteArray &data)
{
    auto document = std::make_unique<QTextDocument>();
    loadRichDocument(*document, data);
    return document;
}

QByteArray richBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    const QString text = value.toString();
    if (text::isCp1252(text))
        return text::toCp1252(text);
    return text.toUtf8();
}

QPaintDevice *measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(unitsPerMetre);
        image.setDotsPerMeterY(unitsPerMetre);
        return image;
    }();
    return &device;
}

bool isPlainDocument(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().properties().isEmpty() &&
            block.blockFormat() != QTextBlockFormat())
            return false;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().properties().isEmpty())
                return false;
    }
    return true;
}

namespace {

bool isSetUp(const QTextDocument &document, const QFont &font, double width)
{
    return document.documentLayout()->paintDevice() == measuringDevice() &&
           document.defaultFont() == font && document.documentMargin() == richMargin &&
           document.textWidth() == width;
}

// Sets the document up as a rich view lays it out, touching only what differs: each change lays
// out again whatever the document holds.
void setUpLayout(QTextDocument &document, const QFont &font, double width)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    if (layout->paintDevice() != measuringDevice())
        layout->setPaintDevice(measuringDevice());
    if (document.defaultFont() != font)
        document.setDefaultFont(font);
    document.setDocumentMargin(richMargin);
    if (document.textWidth() != width)
        document.setTextWidth(width);
}

// Reads the bytes into the document with its layout already set up for them: the document is laid
// out once, when the whole text is in. Nothing to undo: reading keeps no steps.
void readLaidOut(QTextDocument &document, const QByteArray &data, const QFont &font, double width)
{
    if (document.isUndoRedoEnabled())
        document.setUndoRedoEnabled(false);
    if (!isSetUp(document, font, width)) {
        document.clear(); // set up while empty, nothing is laid out again
        setUpLayout(document, font, width);
        loadRichDocument(document, data);
        return;
    }
    // Emptied in the same edit as the reading: clearing would lay the document out once more.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    loadRichDocument(document, data);
    cursor.endEditBlock();
}

// Memoised heights, for the very same bytes in the same font and width: a listing repeats the
// same rich text (a standard note, an empty one) on many rows. Only the texts met lately are kept.
struct HeightKey
{
    QByteArray data;
    QString font;
    double width = 0;
    bool operator==(const HeightKey &) const = default;
};

size_t qHash(const HeightKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.data, key.font, key.width);
}

constexpr qsizetype kMaxMemoised = 256;

// One document for every measuring: making one costs more than measuring it.
QTextDocument &measuringDocument()
{
    static QTextDocument *document = new QTextDocument;
    return *document;
}

// The height of the document laid out, or of its lines as the renderer draws them when it is
// plain text.
double laidOutHeight(const QTextDocument &document, const QFont &font, double width)
{
    if (!isPlainDocument(document))
        return document.size().height();
    const auto measure = TextMeasure::of(font);
    const QStringList lines = measure->wrap(document.toPlainText(), width - 2 * richMargin);
    return lines.size() * measure->lineSpacing() + 2 * richMargin;
}

// The lines of bytes that are no RTF: text in the view's font alone, which a rich view measures
// and draws as lines of its own, as it does any plain document. Their text is the one a document
// holding them gives back, from a document never laid out: laying out a long word without a blank
// would take time growing with its square.
QStringList plainLines(const QByteArray &data, const QFont &font, double width)
{
    static QTextDocument *unlaid = new QTextDocument;
    rtf::readRtf(data, unlaid);
    return TextMeasure::of(font)->wrap(unlaid->toPlainText(), width - 2 * richMargin);
}

double measureHeight(const QByteArray &data, const QFont &font, double width)
{
    if (!rtf::isRtf(data))
        return plainLines(data, font, width).size() * TextMeasure::of(font)->lineSpacing() +
               2 * richMargin;
    QTextDocument &document = measuringDocument();
    readLaidOut(document, data, font, width);
    return laidOutHeight(document, font, width);
}

// The text of a font, for the keys: the same font as the last is not written out again.
QString fontKey(const QFont &font)
{
    static auto *last = new std::pair<QFont, QString>;
    if (last->second.isEmpty() || !(last->first == font) ||
        last->first.resolveMask() != font.resolveMask())
        *last = {font, font.toString()};
    return last->second;
}

// Letters whose line is as high as any other's in a font that has them: no control, no break
// of their own (tabs, line and paragraph separators, soft hyphens), no script laid out apart.
bool isPlainLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad)
        return false;
    if (u < 0x250)
        return true;
    return (u >= 0x2010 && u <= 0x2027) || (u >= 0x2030 && u <= 0x205e) || u == 0x20ac ||
           u == 0x2122;
}

QString formatKey(const rtf::RtfFormat &f)
{
    QString key = f.family;
    key += u'/' + QString::number(f.halfPoints) + u'/' +
           QString::number(int(f.bold) | int(f.italic) << 1 | int(f.underline) << 2 |
                           int(f.strike) << 3) +
           u'/' + QString::number(f.colour.isValid() ? f.colour.rgba() : 0u);
    return key;
}

// The font of a run: its format over the document's default font.
struct RunFont
{
    QString key; // of the format
    std::shared_ptr<const TextMeasure> measure;
    QString text; // of the font
    QRawFont raw; // in the size the document lays it out in
    bool plain = false;
};

// Whether text in the font is laid out from its glyphs' advances, kerned, and nothing else: no
// spacing of its own, no capitals made up, no line over it (underlined and struck-out runs are
// drawn by their document).
bool isPlainFont(const QFont &font)
{
    return font.letterSpacing() == 0 && font.wordSpacing() == 0 &&
           font.capitalization() == QFont::MixedCase && !font.overline() && font.kerning() &&
           (font.stretch() == QFont::AnyStretch || font.stretch() == QFont::Unstretched) &&
           font.styleStrategy() == QFont::PreferDefault;
}

const RunFont &runFontOf(const rtf::RtfFormat &format, const QFont &font, const QString &fontText)
{
    // A listing's runs are mostly in the format of the run before.
    static auto *last = new std::pair<std::pair<rtf::RtfFormat, QString>, const RunFont *>;
    if (last->second && last->first.first == format && last->first.second == fontText)
        return *last->second;
    static auto *fonts = new QHash<QString, std::shared_ptr<const RunFont>>;
    const QString key = formatKey(format);
    const QString whole = fontText + u'\n' + key;
    auto it = fonts->constFind(whole);
    if (it == fonts->cend()) {
        if (fonts->size() >= kMaxMemoised) {
            fonts->clear();
            last->second = nullptr;
        }
        auto f = std::make_shared<RunFont>();
        f->key = key;
        const QFont resolved = rtf::textFormat(format).font().resolve(font);
        f->measure = TextMeasure::of(resolved);
        f->text = resolved.toString();
        f->raw = QRawFont::fromFont(QFont(resolved, measuringDevice()));
        f->plain = isPlainFont(resolved) && f->raw.isValid();
        it = fonts->insert(whole, std::move(f));
    }
    *last = {{format, fontText}, it->get()};
    return **it;
}

// Where the lines of a document whose every paragraph fits on one line stand: the same for every
// document of its shape.
struct OneLineShape
{
    double height = 0;
    QList<QPointF> starts; // each paragraph's line: its left end on its baseline
    QList<double> widths;  // each paragraph's line: the width it is aligned in
};

// The shape of RTF whose every paragraph surely fits on one line at that width: a paragraph of
// one line is as high as the fonts of its runs make it, whatever letters they hold. Such a
// document's lines stand where they do in one of the same paragraphs and runs with a letter each,
// which is laid out once for every document of that shape (a listing repeats one shape on every
// row). Null for any other document. The paragraphs are those the bytes hold.
const OneLineShape *oneLineShape(const QByteArray &data, const QFont &font, const QString &fontText,
                                 double width, QList<rtf::RtfParagraph> &paragraphs)
{
    if (!rtf::readRtfParagraphs(data, paragraphs))
        return nullptr;
    const double available = width - 2 * richMargin;
    // The same font and width as the last view's, mostly: written out once.
    static auto *head = new std::pair<std::pair<QString, double>, QString>;
    if (head->second.isEmpty() || head->first.first != fontText || head->first.second != width)
        *head = {{fontText, width}, fontText + u'|' + QString::number(width, 'g', 17) + u'|'};
    QString shape = head->second;
    for (const rtf::RtfParagraph &p : paragraphs) {
        shape += QString::number(p.aligned ? int(p.alignment) : -1) + u':';
        if (p.marked)
            shape += runFontOf(p.mark, font, fontText).key;
        shape += u':';
        double total = 0, spacing = 0;
        for (const rtf::RtfRun &run : p.runs) {
            for (QChar c : run.text)
                if (!isPlainLetter(c))
                    return nullptr;
            const RunFont &runFont = runFontOf(run.format, font, fontText);
            if (!runFont.plain)
                return nullptr;
            const TextMeasure &measure = *runFont.measure;
            const bool blank = run.text.trimmed().isEmpty();
            if (!measure.hasLetters(run.text) || !measure.hasLetters(blank ? u" " : u"x"))
                return nullptr;
            total += measure.width(run.text);
            spacing = std::max(spacing, measure.lineSpacing());
            shape += runFont.key + (blank ? u'_' : u'x');
        }
        // Room to spare for what shaping does to the widths (kerning, ligatures).
        if (total * 1.1 + spacing > available)
            return nullptr;
        shape += u';';
    }
    static auto *shapes = new QHash<QString, std::shared_ptr<const OneLineShape>>;
    if (const auto it = shapes->constFind(shape); it != shapes->cend())
        return it->get();
    QList<rtf::RtfParagraph> letters = paragraphs;
    for (rtf::RtfParagraph &p : letters)
        for (rtf::RtfRun &run : p.runs)
            run.text = run.text.trimmed().isEmpty() ? QStringLiteral(" ") : QStringLiteral("x");
    QTextDocument &document = measuringDocument();
    if (document.isUndoRedoEnabled())
        document.setUndoRedoEnabled(false);
    document.clear();
    setUpLayout(document, font, width);
    rtf::writeRtfParagraphs(letters, &document);
    if (isPlainDocument(document) || document.blockCount() != paragraphs.size())
        return nullptr;
    auto laidOut = std::make_shared<OneLineShape>();
    laidOut->height = document.size().height();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() != 1)
            return nullptr;
        const QTextLine line = layout->lineAt(0);
        laidOut->starts << layout->position() + QPointF(0, line.y() + line.ascent());
        laidOut->widths << line.width();
    }
    if (shapes->size() >= kMaxMemoised)
        shapes->clear();
    shapes->insert(shape, laidOut);
    return laidOut.get();
}

// Runs that draw a line with their letters (underlined, struck out) are drawn by the document.
bool hasDecorations(const QList<rtf::RtfParagraph> &paragraphs)
{
    for (const rtf::RtfParagraph &p : paragraphs)
        for (const rtf::RtfRun &run : p.runs)
            if (run.format.underline || run.format.strike)
                return true;
    return false;
}

// The width of a run as the document lays it out: the advances of its font in the size it is laid
// out in, kerning pairs and all.
double laidOutWidth(const RunFont &font, const QString &text)
{
    double width = 0;
    for (const QPointF &advance : font.raw.advancesForGlyphIndexes(
             font.raw.glyphIndexesForString(text), QRawFont::KernedAdvances))
        width += advance.x();
    return width;
}

// The runs of a paragraph as its document holds them: next runs in the same format are one, laid
// out (and kerned) as one.
QList<rtf::RtfRun> joinedRuns(const QList<rtf::RtfRun> &runs)
{
    QList<rtf::RtfRun> joined;
    for (const rtf::RtfRun &run : runs)
        if (!joined.isEmpty() && joined.last().format == run.format)
            joined.last().text += run.text;
        else
            joined << run;
    return joined;
}

// The pieces a document of one-line paragraphs draws: each run's text from where the one before
// it ends, each line where its alignment puts it (blanks at its end included, as the document
// aligns them).
QList<RichPiece> piecesOf(const QList<rtf::RtfParagraph> &paragraphs, const OneLineShape &shape,
                          const QFont &font, const QString &fontText)
{
    QList<RichPiece> pieces;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const rtf::RtfParagraph &p = paragraphs[i];
        const qsizetype first = pieces.size();
        double total = 0;
        for (const rtf::RtfRun &run : joinedRuns(p.runs)) {
            const RunFont &runFont = runFontOf(run.format, font, fontText);
            if (!run.text.trimmed().isEmpty())
                pieces << RichPiece{run.text, runFont.measure->font(), runFont.text,
                                    run.format.colour.isValid() ? run.format.colour
                                                                : QColor(Qt::black),
                                    shape.starts[i] + QPointF(total, 0)};
            total += laidOutWidth(runFont, run.text);
        }
        const Qt::Alignment alignment = p.aligned ? p.alignment : Qt::AlignLeft;
        double shift = 0;
        if (alignment & Qt::AlignRight)
            shift = shape.widths[i] - total;
        else if (alignment & Qt::AlignHCenter)
            shift = (shape.widths[i] - total) / 2;
        for (qsizetype k = first; k < pieces.size(); ++k)
            pieces[k].origin.rx() += shift;
    }
    return pieces;
}

} // namespace

double richHeight(const QByteArray &data, const QFont &font, double width)
{
    static auto *heights = new QHash<HeightKey, double>;
    HeightKey key{data, fontKey(font), width};
    if (const auto it = heights->constFind(key); it != heights->cend())
        return *it;
    static auto *paragraphs = new QList<rtf::RtfParagraph>;
    const OneLineShape *shape = oneLineShape(data, font, key.font, width, *paragraphs);
    const double height = shape ? shape->height : measureHeight(data, font, width);
    if (heights->size() >= kMaxMemoised)
        heights->clear();
    heights->insert(std::move(key), height);
    return height;
}

const RichView &richView(const QByteArray &data, const QFont &font, double width)
{
    // Views drawn lately, kept for the next paint: a preview paints the same page again at every
    // scroll and zoom. The cost is about the memory each takes.
    static auto *views = new QCache<HeightKey, RichView>(4 * 1024 * 1024);
    HeightKey key{data, fontKey(font), width};
    if (const RichView *view = views->object(key))
        return *view;
    auto view = std::make_unique<RichView>();
    QList<rtf::RtfParagraph> paragraphs;
    if (const OneLineShape *shape = oneLineShape(data, font, key.font, width, paragraphs);
        shape && !hasDecorations(paragraphs)) {
        // Drawn as glyphs where the document would draw its lines, no document laid out.
        view->pieces = piecesOf(paragraphs, *shape, font, key.font);
        const qsizetype cost = 256 + 2 * data.size();
        const RichView *kept = view.get();
        views->insert(std::move(key), view.release(), cost);
        return *kept;
    }
    qsizetype cost = 4096 + 8 * data.size();
    if (!rtf::isRtf(data)) {
        view->lines = plainLines(data, font, width);
        cost = 256 + 2 * data.size();
    } else {
        view->document = std::make_unique<QTextDocument>();
        readLaidOut(*view->document, data, font, width);
    }
    if (view->document && isPlainDocument(*view->document)) {
        // Broken into lines as it was measured.
        view->lines =
            TextMeasure::of(font)->wrap(view->document->toPlainText(), width - 2 * richMargin);
        view->document.reset();
        cost = 256 + 2 * data.size();
    }
    if (cost > views->maxCost()) {
        // Too large to keep among the others: kept alone until the next one.
        static auto *large = new std::unique_ptr<RichView>;
        *large = std::move(view);
        return **large;
    }
    const RichView *kept = view.get();
    views->insert(std::move(key), view.release(), cost);
    return *kept;
}

void layoutRich(QTextDocument &document, const QFont &font, double width)
{
    setUpLayout(document, font, width);
}

} // namespace tolvana::report
