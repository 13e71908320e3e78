/*
 * Drives a status bar of three panels through its public calls: texts go in by setPanelText or
 * showHint, and the tests read back widths, texts and a grabbed picture. The first two tests
 * compare numbers and strings; the last two draw the bar and search the picture pixel by pixel
 * with the two colour predicates. A test builds its own bar, so nothing carries over, and sizes it
 * before reading a width, since the middle panel takes what the outer two leave.
 */
#include "visual/window/EntityStatusBar.h"

#include "tests/support/WidgetTesting.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace {

const QString Notice = QStringLiteral("AVISO DE PRUEBA");

// The match is exact, so a pixel where the yellow blends into the background does not count as
// background.
bool isNoticeBack(QRgb pixel)
{
    return qRed(pixel) == 128 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

// Antialiased edges blend into the maroon; the strokes themselves are yellow.
bool isNoticeText(QRgb pixel)
{
    // Full yellow (255, 255, 0) passes. A pixel half yellow and half maroon, about (191, 127, 0),
    // fails on red and on green, so the box measured later follows the strokes and not their soft
    // edges.
    return qRed(pixel) > 200 && qGreen(pixel) > 150 && qBlue(pixel) < 80;
}

// Panel 0 as wide as its text, the last panel one and a half times its text, panel 1 the rest;
// after every resize and every change of text.
TEST(EntityStatusBar, PanelWidthsFollowTheTextsAndTheWidth)
{
    const struct
    {
        const char *first;
        const char *notice;
        int width;
    } rows[] = {
        {"Registro 3 de 12", "AVISO DE PRUEBA", 600},
        {"", "AVISO DE PRUEBA", 600},
        {"Registro 3 de 12", "", 600},
        {"Registro 3 de 12", "AVISO DE PRUEBA", 180},
        {"", "", 300},
    };
    // One bar serves the whole table, so a row also tests the change from the row before it: the
    // second clears panel 0, the third brings it back and clears the notice.
    TEntityStatusBar bar;
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.first << " | " << row.notice << " | " << row.width);
        bar.resize(row.width, bar.sizeHint().height());
        bar.setPanelText(0, QString::fromUtf8(row.first));
        bar.setPanelText(2, QString::fromUtf8(row.notice));
        const QFontMetrics metrics(bar.font());
        const int first = metrics.horizontalAdvance(QString::fromUtf8(row.first));
        // Multiplying before dividing keeps the half: a text 101 wide gives 303 / 2 = 151.
        const int notice = 3 * metrics.horizontalAdvance(QString::fromUtf8(row.notice)) / 2;
        EXPECT_EQ(bar.panelWidth(0), first);
        // The middle panel gives way first and stops at zero. With a width of 180, a first text of
        // 100 and a notice of 150, the rest would be -70, so panel 1 gets 0 and the last panel
        // only 80; the check of its full width is then skipped, as 80 < 150.
        EXPECT_EQ(bar.panelWidth(1), std::max(row.width - first - notice, 0));
        EXPECT_EQ(bar.panelWidth(2), row.width - bar.panelWidth(0) - bar.panelWidth(1));
        if (row.width - first >= notice) {
            EXPECT_EQ(bar.panelWidth(2), notice);
        }
    }
}

TEST(EntityStatusBar, AHintGoesToPanelOneAndTheOthersKeepTheirTexts)
{
    TEntityStatusBar bar;
    bar.resize(500, bar.sizeHint().height());
    bar.setPanelText(0, QStringLiteral("Registro 1"));
    bar.setPanelText(2, Notice);
    // Read before the hint arrives, so the later comparison shows that a hint does not move the
    // last panel.
    const int notice = bar.panelWidth(2);
    bar.showHint(QStringLiteral("Guarda los cambios"));
    EXPECT_EQ(bar.panelText(1), QStringLiteral("Guarda los cambios"));
    EXPECT_EQ(bar.panelText(0), QStringLiteral("Registro 1"));
    EXPECT_EQ(bar.panelText(2), Notice);
    EXPECT_EQ(bar.panelWidth(2), notice);
    // Indexes past either end are allowed and give an empty text or a width of 0.
    EXPECT_EQ(bar.panelText(3), QString());
    EXPECT_EQ(bar.panelWidth(-1), 0);
}

// The notice: bold yellow text centred on maroon, filling the last panel and nothing else.
TEST(EntityStatusBar, TheNoticeIsYellowOnMaroonCentredInTheLastPanel)
{
    TEntityStatusBar bar;
    bar.resize(520, bar.sizeHint().height());
    bar.setPanelText(0, QStringLiteral("Registro 3 de 12"));
    bar.showHint(QStringLiteral("Sale de la ventana"));
    bar.setPanelText(2, Notice);
    bar.show();
    const QImage image = bar.grab().toImage();
    image.save(tolvana::test::screenshotPath(QStringLiteral("status-bar-read-only.png")));

    // The rectangle is in widget coordinates and is used directly on the picture, which needs a
    // device pixel ratio of 1.
    const QRect panel = bar.panelRect(2);
    ASSERT_FALSE(panel.isEmpty());
    EXPECT_EQ(panel.right(), bar.width() - 1);
    EXPECT_TRUE(isNoticeBack(image.pixel(panel.left(), panel.top())));
    EXPECT_TRUE(isNoticeBack(image.pixel(panel.right(), panel.bottom())));
    EXPECT_FALSE(isNoticeBack(image.pixel(panel.left() - 2, panel.center().y())));

    // The box starts inside out, 520 on the left against -1 on the right, so if no pixel matches,
    // the assertion after the loop fails instead of measuring nonsense.
    int leftmost = image.width(), rightmost = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isNoticeText(image.pixel(x, y))) {
                EXPECT_TRUE(panel.contains(x, y)) << x << "," << y;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(rightmost, leftmost) << "no text drawn";
    // As much room on either side (the glyphs' side bearings allow a few pixels).
    EXPECT_NEAR(leftmost - panel.left(), panel.right() - rightmost, 4);
    EXPECT_NEAR(top - panel.top(), panel.bottom() - bottom, 4);
}

TEST(EntityStatusBar, AWritableEntityLeavesTheLastPanelEmpty)
{
    TEntityStatusBar bar;
    bar.resize(520, bar.sizeHint().height());
    bar.setPanelText(0, QStringLiteral("Registro 3 de 12"));
    bar.showHint(QStringLiteral("Sale de la ventana"));
    bar.setPanelText(2, Notice);
    // The notice is set and then cleared, so the test covers its removal and not just a bar that
    // never had one.
    bar.setPanelText(2, QString());
    bar.show();
    const QImage image = bar.grab().toImage();
    image.save(tolvana::test::screenshotPath(QStringLiteral("status-bar-writable.png")));

    EXPECT_EQ(bar.panelWidth(2), 0);
    EXPECT_EQ(bar.panelWidth(1), bar.width() - bar.panelWidth(0));
    // The assertion ends the test at the first maroon pixel; an expectation would report them one
    // by one.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_FALSE(isNoticeBack(image.pixel(x, y))) << x << "," << y;
}

} // namespace
