// A prepared page of text items each in a font of its own (a report whose sizes come from the
// data, a pasted document of many styles): drawing it should cost in step with its items. The
// growth from 5,000 to 20,000 fonts on one page is printed (4x is linear, 16x the square), and
// 20,000 fonts on one page against the same items over 20 pages, where no page holds many.
#include "Ratios.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Renderer.h"
#include "platform/report/ReportTemplate.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace tolvana;

namespace {

int g_run = 0;

// Items in a grid on pages of an A4's size, perPage to a page, each item's font its own: sizes a
// hundred-thousandth of a point apart, never the same in two runs, so every run makes its fonts
// anew as a report in new fonts would.
QList<report::PreparedPage> pages(int items, int perPage)
{
    const QSizeF a4(210 * report::unitsPerMillimetre, 297 * report::unitsPerMillimetre);
    const int columns = 100;
    const int run = ++g_run;
    QList<report::PreparedPage> result;
    for (int i = 0; i < items; ++i) {
        if (i % perPage == 0)
            result.append(report::PreparedPage{a4, {}});
        const int at = i % perPage;
        const int rows = (perPage + columns - 1) / columns;
        report::PreparedItem item;
        item.kind = report::ItemKind::Text;
        item.rect =
            QRectF(at % columns * a4.width() / columns, at / columns * a4.height() / rows, 40, 20);
        item.text = QStringLiteral("Texto %1").arg(i);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(7 + (i % 1000) * 0.004 + (i / 1000) * 0.00004 + run * 0.00001);
        item.font = font.toString();
        result.last().items.append(item);
    }
    return result;
}

void draw(const QList<report::PreparedPage> &pages)
{
    QImage image(1240, 1754, QImage::Format_ARGB32_Premultiplied); // 150 dpi
    for (const report::PreparedPage &page : pages) {
        image.fill(Qt::white);
        QPainter painter(&image);
        report::renderPage(page, painter, image.width() / page.size.width());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::printRatio(
        "one page in 20,000 fonts against one in 5,000", 3, [] { draw(pages(20000, 20000)); },
        [] { draw(pages(5000, 5000)); }, 5.0);
    bench::printRatio(
        "20,000 fonts on one page against the same over 20 pages", 3,
        [] { draw(pages(20000, 20000)); }, [] { draw(pages(20000, 1000)); }, 1.5);
    return 0;
}
