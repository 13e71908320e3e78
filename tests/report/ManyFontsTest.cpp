#include "platform/report/Renderer.h"
#include "platform/report/ReportTemplate.h"
#include "tests/support/MemoryCeiling.h"
#include "tests/support/WidgetTesting.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <new>

using namespace tolvana;

namespace {

// A text item in a font of its own: sizes a thousandth of a point apart.
report::PreparedItem textIn(int i, const QPointF &at)
{
    report::PreparedItem item;
    item.rect = QRectF(at, QSizeF(60, 14));
    item.text = QStringLiteral("Cuota %1").arg(i);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7 + i * 0.001);
    item.font = font.toString();
    item.colour = QColor::fromHsv(i * 37 % 360, 200, 160);
    return item;
}

// A rich view whose one run is in a size of its own.
report::PreparedItem richIn(int i, const QPointF &at)
{
    report::PreparedItem item;
    item.kind = report::ItemKind::Rich;
    item.rect = QRectF(at, QSizeF(120, 30));
    item.font = QFont(QStringLiteral("DejaVu Sans"), 9).toString();
    item.image = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs" +
                 QByteArray::number(12 + i) + " Alta " + QByteArray::number(i) + "\\par}";
    return item;
}

QImage blank(const QSizeF &size, double scale)
{
    QImage image((size * scale).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// A page in far more fonts than are kept at a time draws as its items do one at a time, each over
// those before it, and in the memory a few fonts take, not all of the page's.
TEST(ManyFonts, APageInThousandsOfFontsDrawsAsItsItemsInTheMemoryOfAFew)
{
    constexpr double kScale = 2;
    report::PreparedPage page;
    page.size = QSizeF(400, 560);
    for (int i = 0; i < 300; ++i) {
        // Each item overlaps the one before it, so the order they are drawn in shows.
        const QPointF at(i % 10 * 36, i / 10 * 18);
        page.items << (i % 3 == 2 ? richIn(i, at) : textIn(i, at));
    }
    QImage whole = blank(page.size, kScale), oneByOne = blank(page.size, kScale);
    QPainter painter(&whole);
    report::renderPage(page, painter, kScale);
    painter.end();
    painter.begin(&oneByOne);
    for (const report::PreparedItem &item : page.items)
        report::renderPage(report::PreparedPage{page.size, {item}}, painter, kScale);
    painter.end();
    EXPECT_TRUE(whole.save(test::screenshotPath(QStringLiteral("report_many_fonts.png"))));
    EXPECT_EQ(whole, oneByOne);

    report::PreparedPage large;
    large.size = QSizeF(210 * report::unitsPerMillimetre, 297 * report::unitsPerMillimetre);
    for (int i = 0; i < 10000; ++i)
        large.items << textIn(1000 + i, QPointF(i % 20 * 37, i / 20 * 2));
    QImage image = blank(large.size, 0.8);
    painter.begin(&image);
    {
        // Each font held to the page's end took several kilobytes: this many fonts held at once
        // would take over a hundred megabytes.
        const test::MemoryCeiling ceiling(qint64(48) * 1024 * 1024);
        EXPECT_NO_THROW(report::renderPage(large, painter, 0.8));
    }
    painter.end();
}

} // namespace
