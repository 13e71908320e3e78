#include "platform/report/Renderer.h"

#include "platform/report/ReportTemplate.h"
#include "platform/report/RichDocument.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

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
    for (const PreparedItem &item : page.items) {
        switch (item.kind) {
        case ItemKind::Text: {
            QFont font;
            font.fromString(item.font);
            painter.setFont(font);
            painter.setPen(item.colour);
            // Inside the padding every view leaves; the lines are already broken.
            painter.drawText(item.rect.adjusted(2, 2, -2, -2), item.alignment | Qt::TextDontClip,
                             item.text);
            break;
        }
        case ItemKind::Line:
            painter.setPen(QPen(item.colour, item.lineWidth));
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case ItemKind::Image: {
            const QImage image = QImage::fromData(item.image);
            if (!image.isNull())
                painter.drawImage(item.rect, image);
            break;
        }
        case ItemKind::Rich: {
            QTextDocument document;
            document.setHtml(item.text);
            layoutRich(document, defaultReportFont(), item.rect.width());
            painter.save();
            painter.translate(item.rect.topLeft());
            document.drawContents(&painter, QRectF(QPointF(0, 0), item.rect.size()));
            painter.restore();
            break;
        }
        }
    }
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
