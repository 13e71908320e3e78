/*
 * Checks that an ImageList hands out icons by index, answers a null icon for an index outside it,
 * and signals each real change. The shared list of standard images is then compared pairwise, and
 * drawn side by side into a screenshot for a person to look at.
 */
#include "platform/ui/ImageList.h"

#include "tests/support/WidgetTesting.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tolvana::ui;

namespace {

// Renders at one size and in one pixel format, so two icons can be compared by their pixels.
QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(ImageList, IconsByIndex)
{
    ImageList list;
    QSignalSpy changed(&list, &ImageList::changed);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    list.add(QIcon(red));
    list.add(QIcon());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(imageOf(list.icon(0)), imageOf(QIcon(red)));
    EXPECT_TRUE(list.icon(1).isNull());
    // One below the range, the first index past the two icons, and one far off.
    for (const int outside : {-1, 2, 1000})
        EXPECT_TRUE(list.icon(outside).isNull()) << outside;

    list.clear();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(list.icon(0).isNull());
    list.clear(); // nothing to clear: nothing changed
    EXPECT_EQ(changed.count(), 3);
}

// Every standard command has an image of its own at its index, so a tool bar never shows the
// wrong command's picture or an empty button.
TEST(ImageList, StandardImagesAreDistinctAndInTheirOrder)
{
    ImageList *images = standardActionImages();
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(standardActionImages(), images);
    // Print is the highest index, so a command added after it must move this bound along with the
    // list.
    ASSERT_EQ(images->count(), standardimage::Print + 1);

    // Each image gets an 18 pixel cell, leaving a one pixel margin around its 16 pixels: image 2
    // is drawn at x = 37.
    QPixmap strip(18 * images->count(), 18);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (int i = 0; i < images->count(); ++i) {
        SCOPED_TRACE(i);
        const QImage image = imageOf(images->icon(i));
        ASSERT_FALSE(image.isNull());
        EXPECT_NE(image, QImage(16, 16, QImage::Format_ARGB32)) << "drawn";
        for (int j = 0; j < i; ++j)
            EXPECT_NE(image, imageOf(images->icon(j))) << "same as " << j;
        painter.drawImage(18 * i + 1, 1, image);
    }
    painter.end();
    EXPECT_TRUE(
        strip.save(tolvana::test::screenshotPath(QStringLiteral("standard-action-images.png"))));
}

} // namespace
