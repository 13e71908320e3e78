#include "platform/report/Renderer.h"

#include "platform/report/ReportTemplate.h"
#include "platform/report/RichDocument.h"
#include "platform/report/TextMeasure_p.h"
#include "platform/ui/PictureReader.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextDocument>
#include <memory>

namespace tolvana::report {

namespace {

QPageSize pageSize(const PreparedPage &page)
{
    return QPageSize(page.size / unitsPerMillimetre, QPageSize::Millimeter, QString(),
                     QPageSize::FuzzyOrientationMatch);
}

// Draws the pages on a paged device whose first page is already begun.
template <typename Device>
void drawPages(const PreparedReport &report, Device &device, QPainter &painter,
               const QList<int> &pages)
{
    bool first = true;
    for (int number : pages) {
        const PreparedPage &page = report.pages[number - 1];
        if (!first) {
            device.setPageSize(pageSize(page));
            device.newPage();
        }
        first = false;
        const double scale = device.resolution() / (unitsPerMillimetre * 25.4);
        renderPage(page, painter, scale);
    }
}

// Fonts of a page, read from their text once: a listing repeats a few fonts on every line.
struct FontInUse
{
    QFont font;
    QRawFont raw;
    double ascent = 0;
    double lineSpacing = 0;
    std::shared_ptr<const TextMeasure> measure;
    // The glyph of each UTF-16 unit, looked up the first time it is drawn: a listing draws the
    // same few letters thousands of times.
    mutable CharTable<quint32> glyphs{kUnknown};

    // The glyphs of a line, one for each of its units; false when the font lacks one of them.
    bool glyphsOf(const QString &line, QList<quint32> &out) const
    {
        out.resize(line.size());
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c.isSurrogate())
                return false;
            quint32 &glyph = glyphs[c];
            if (glyph == kUnknown) {
                const QList<quint32> found = raw.glyphIndexesForString(QString(c));
                glyph = found.size() == 1 ? found.first() : 0;
            }
            if (glyph == 0 && c != u' ')
                return false;
            out[i] = glyph;
        }
        return true;
    }
    static constexpr quint32 kUnknown = 0xffffffff;
};

using Font = std::shared_ptr<const FontInUse>;

// A font ready for drawing: its measures, and its glyphs from the font as the given device sizes it
// (null: as the font itself is sized).
Font fontInUse(const QFont &font, QPaintDevice *glyphDevice)
{
    auto f = std::make_shared<FontInUse>();
    f->font = font;
    const QFontMetricsF metrics(font, measuringDevice());
    f->ascent = metrics.ascent();
    f->lineSpacing = metrics.lineSpacing();
    f->raw = QRawFont::fromFont(glyphDevice ? QFont(font, glyphDevice) : font);
    f->measure = TextMeasure::of(font);
    return f;
}

// The fonts drawn with lately, each read from its text once: all the fonts a page holds at a time,
// however many it is drawn in.
constexpr int kKeptFonts = 64;

Font fontOf(const QString &text)
{
    static RecentFonts<FontInUse> fonts(kKeptFonts);
    return fonts.get(text, [&text] {
        QFont f;
        f.fromString(text);
        return fontInUse(f, nullptr);
    });
}

// The font of a rich view's piece of text, its glyphs in the size the document lays it out in.
Font richFontOf(const QFont &font, const QString &text)
{
    static RecentFonts<FontInUse> fonts(kKeptFonts);
    return fonts.get(text, [&font] { return fontInUse(font, measuringDevice()); });
}

// Where a batch's font comes from: the text of a report's font, or a rich view's piece's font.
struct FontSource
{
    QString text;
    bool rich = false;
    QFont richFont; // rich only

    Font get() const { return rich ? richFontOf(richFont, text) : fontOf(text); }
};

// The glyphs of a page's lines in one font and colour, placed by the advances they were measured
// with and drawn in one run: shaping each line and drawing it on its own is what costs most in
// drawing a long listing. A batch holds no font of its own, only where to get it again when it is
// drawn: a page in thousands of fonts would otherwise hold every one of them to its end, and Qt's
// own font cache, finding none it may free, spends ever longer looking.
struct GlyphBatch
{
    FontSource source;
    QColor colour;
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

struct BatchKey
{
    QString fontText;
    bool rich = false;
    QColor colour;

    bool operator==(const BatchKey &other) const
    {
        return rich == other.rich && colour == other.colour && fontText == other.fontText;
    }
};

size_t qHash(const BatchKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.fontText, key.rich, key.colour.rgba64());
}

class PageGlyphs
{
public:
    // False when the font lacks one of the line's characters (the painter then finds another
    // font that has it).
    bool add(const Font &f, const FontSource &source, const QColor &colour, const QPointF &baseline,
             const QString &line, bool kerned = false)
    {
        if (!f->raw.isValid() || !f->glyphsOf(line, m_glyphs))
            return false;
        const QList<quint32> &glyphs = m_glyphs;
        GlyphBatch &batch = batchFor(f, source, colour);
        if (kerned) {
            // As the document lays them out: the font's own advances, kerning pairs and all.
            const QList<QPointF> advances =
                f->raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
            QPointF at = baseline;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                batch.glyphs << glyphs[i];
                batch.positions << at;
                at.rx() += advances[i].x();
            }
            return true;
        }
        const TextMeasure &measure = *f->measure;
        double x = baseline.x();
        for (qsizetype i = 0; i < line.size(); ++i) {
            batch.glyphs << glyphs[i];
            batch.positions << QPointF(x, baseline.y());
            x += measure.width(QStringView(line).mid(i, 1));
        }
        return true;
    }
    // Each batch in the order its font and colour first came on the page; a font the tables have
    // dropped meanwhile is made again, the same font, and let go once its batch is drawn.
    void draw(QPainter &painter)
    {
        for (const GlyphBatch &batch : std::as_const(m_batches)) {
            QGlyphRun run;
            run.setRawFont(batch.source.get()->raw);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter.setPen(batch.colour);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        m_batches.clear();
        m_index.clear();
        m_lastFont.reset();
    }

private:
    GlyphBatch &batchFor(const Font &f, const FontSource &source, const QColor &colour)
    {
        // A listing draws line after line in the font and colour of the line before.
        if (m_lastFont == f && m_lastColour == colour)
            return m_batches[m_last];
        const BatchKey key{source.text, source.rich, colour};
        auto found = m_index.constFind(key);
        if (found == m_index.cend()) {
            found = m_index.insert(key, m_batches.size());
            m_batches.append(GlyphBatch{source, colour, {}, {}});
        }
        // Held so that no other font takes its place in memory while it is the last one.
        m_lastFont = f;
        m_lastColour = colour;
        m_last = *found;
        return m_batches[m_last];
    }
    QList<GlyphBatch> m_batches;
    QHash<BatchKey, qsizetype> m_index;
    Font m_lastFont;
    QColor m_lastColour;
    qsizetype m_last = 0;
    QList<quint32> m_glyphs;
};

// Lines already broken, drawn where the alignment puts them.
void drawLines(QPainter &painter, PageGlyphs &glyphs, const PreparedItem &item,
               const QStringList &lines)
{
    const Font f = fontOf(item.font);
    const QRectF inside = item.rect.adjusted(2, 2, -2, -2);
    double y = inside.top();
    if (item.alignment & Qt::AlignVCenter)
        y += (inside.height() - lines.size() * f->lineSpacing) / 2;
    else if (item.alignment & Qt::AlignBottom)
        y += inside.height() - lines.size() * f->lineSpacing;
    for (const QString &line : lines) {
        const bool left = !(item.alignment & (Qt::AlignRight | Qt::AlignHCenter));
        if (!line.isEmpty() &&
            !(left && glyphs.add(f, FontSource{item.font, false, {}}, item.colour,
                                 QPointF(inside.left(), y + f->ascent), line))) {
            painter.setFont(f->font);
            painter.setPen(item.colour);
            painter.drawText(QRectF(inside.left(), y, inside.width(), f->lineSpacing),
                             (item.alignment & Qt::AlignHorizontal_Mask) | Qt::TextDontClip, line);
        }
        y += f->lineSpacing;
    }
}

// A picture's bytes decoded once for all the pages that draw it (a page header's logo is on every
// page): the same image each time, which a PDF then holds once. Only the pictures drawn lately
// are kept, about the memory of their pixels and bytes. A picture the bounded reader refuses is
// null and left out of the page; that answer is kept too.
QImage pictureOf(const QByteArray &bytes)
{
    static QMutex mutex;
    static QCache<QByteArray, QImage> pictures(64 * 1024); // kilobytes
    const QMutexLocker locker(&mutex);
    if (const QImage *kept = pictures.object(bytes))
        return *kept;
    const QImage image = ui::readPicture(bytes, ui::kLargestPicture);
    pictures.insert(bytes, new QImage(image),
                    qMax<qsizetype>(1, (image.sizeInBytes() + bytes.size()) / 1024));
    return image;
}

QList<int> allPages(const PreparedReport &report)
{
    QList<int> pages;
    for (int i = 1; i <= report.pages.size(); ++i)
        pages << i;
    return pages;
}

} // namespace

void renderPage(const PreparedPage &page, QPainter &painter, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PageGlyphs glyphs;
    for (const PreparedItem &item : page.items) {
        switch (item.kind) {
        case ItemKind::Text:
            drawLines(painter, glyphs, item, item.text.split(u'\n'));
            break;
        case ItemKind::Line:
            painter.setPen(QPen(item.colour, item.lineWidth));
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case ItemKind::Image: {
            const QImage image = pictureOf(item.image);
            if (!image.isNull())
                painter.drawImage(item.rect, image);
            break;
        }
        case ItemKind::Rich: {
            // Read and laid out once: a preview paints the same page again and again.
            const RichView &view = richView(item.image, fontOf(item.font)->font, item.rect.width());
            if (!view.pieces.isEmpty()) {
                for (const RichPiece &piece : view.pieces) {
                    const Font f = richFontOf(piece.font, piece.fontText);
                    const QPointF at = item.rect.topLeft() + piece.origin;
                    if (!glyphs.add(f, FontSource{piece.fontText, true, piece.font}, piece.colour,
                                    at, piece.text, true)) {
                        painter.setFont(QFont(piece.font, measuringDevice()));
                        painter.setPen(piece.colour);
                        painter.drawText(at, piece.text);
                    }
                }
                break;
            }
            if (!view.document) {
                PreparedItem shown = item;
                shown.alignment = Qt::AlignLeft | Qt::AlignTop;
                shown.colour = Qt::black;
                drawLines(painter, glyphs, shown, view.lines);
                break;
            }
            painter.save();
            painter.translate(item.rect.topLeft());
            view.document->drawContents(&painter, QRectF(QPointF(0, 0), item.rect.size()));
            painter.restore();
            break;
        }
        }
    }
    glyphs.draw(painter);
    painter.restore();
}

QList<int> parsePageRange(const QString &text, int pageCount)
{
    QList<int> pages;
    if (text.trimmed().isEmpty()) {
        for (int i = 1; i <= pageCount; ++i)
            pages << i;
        return pages;
    }
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    for (const QString &piece : text.split(u',')) {
        const auto match = part.match(piece);
        if (!match.hasMatch())
            return {};
        const int from = match.captured(1).toInt();
        const int to = match.captured(2).isEmpty() ? from : match.captured(2).toInt();
        for (int p = std::max(from, 1); p <= std::min(to, pageCount); ++p)
            pages << p;
    }
    return pages;
}

bool printReport(const PreparedReport &report, QPrinter &printer, const QList<int> &pages,
                 QString *error)
{
    const QList<int> chosen = pages.isEmpty() ? allPages(report) : pages;
    if (chosen.isEmpty())
        return true;
    printer.setFullPage(true);
    printer.setPageSize(pageSize(report.pages[chosen.first() - 1]));
    printer.setDocName(report.title);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("No se pudo imprimir en %1.").arg(printer.printerName());
        return false;
    }
    drawPages(report, printer, painter, chosen);
    return painter.end();
}

bool exportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Tolvana"));
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!report.pages.isEmpty())
        writer.setPageSize(pageSize(report.pages.first()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("No se pudo escribir el archivo %1.").arg(path);
        return false;
    }
    drawPages(report, writer, painter, allPages(report));
    return painter.end();
}

} // namespace tolvana::report
