/*
 * Checks that an animated cursor file, once loaded, drives the override cursor for as long as a
 * WaitCursor lives, and that a file which cannot be read leaves the plain hourglass. The files are
 * built in memory, written to a temporary folder and passed to loadWaitCursor. The result is
 * observed from outside, through the application's override cursor and the frame timer found by
 * its name. The loaded cursor outlives the test that loaded it, so the fixture puts the hourglass
 * back after each one.
 */
#include "platform/ui/AnimatedWaitCursor.h"

#include "platform/ui/AnimatedCursorFile.h"
#include "platform/ui/WaitCursor.h"
#include "tests/ui/AnimatedCursorWriter.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using namespace tolvana::ui;
namespace ani = tolvana::test::ani;

namespace {

// Two frames over three steps, the first a cursor with its hot spot, the second an icon: red for
// two sixtieths of a second, then blue for three and for four.
QByteArray twoFrames(const QList<QByteArray> &icons = {
                         ani::cursorWithBitmap(ani::square(Qt::red), {3, 5}),
                         ani::iconWithPng(ani::square(Qt::blue))})
{
    // The header's own rate is 1, which would give steps of 17 ms; the rate chunk has to win over
    // it. The sequence 0, 1, 1 plays the second frame twice, making three steps out of two frames.
    return ani::riff(ani::header({2, 3, 1, 3}) + ani::numbers("rate", {2, 3, 4}) +
                     ani::numbers("seq ", {0, 1, 1}) + ani::frameList(icons));
}

// What the screen cursor shows: the colour of its picture, its hot spot, and for how long.
struct Shown
{
    QString colour;
    QPoint hotSpot;
    int milliseconds = 0;
    bool operator==(const Shown &) const = default;
};

void PrintTo(const Shown &shown, std::ostream *os)
{
    *os << shown.colour.toStdString() << " at " << shown.hotSpot.x() << "," << shown.hotSpot.y()
        << " for " << shown.milliseconds << " ms";
}

QTimer *frameTimer()
{
    return QCoreApplication::instance()->findChild<QTimer *>("tolvanaWaitCursorFrames");
}

Shown shown()
{
    Shown now;
    if (const QCursor *cursor = QGuiApplication::overrideCursor()) {
        // The frames are 32 pixels a side, so (16, 16) lies well inside the colour. A standard
        // shape gives its number instead, such as "shape 3" for Qt::WaitCursor, and cannot pass
        // for a frame.
        now.colour = cursor->shape() == Qt::BitmapCursor
                         ? cursor->pixmap().toImage().pixelColor(16, 16).name()
                         : QStringLiteral("shape %1").arg(int(cursor->shape()));
        now.hotSpot = cursor->hotSpot();
    }
    if (QTimer *timer = frameTimer(); timer && timer->isActive())
        now.milliseconds = timer->interval();
    return now;
}

class AnimatedWaitCursorTest : public ::testing::Test
{
protected:
    void TearDown() override { useHourglass(); }

    QString write(const QByteArray &bytes)
    {
        // One name serves every call, so each write truncates what the last one left. The file
        // closes when the function returns, before the caller reads it.
        const QString name = m_folder.filePath(QStringLiteral("espera.ani"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return name;
    }

    QTemporaryDir m_folder;
};

TEST_F(AnimatedWaitCursorTest, TheFramesShowInTurnAtTheFilesRatesWhileTheWaitLasts)
{
    ASSERT_TRUE(loadWaitCursor(write(twoFrames())));
    QTimer *timer = frameTimer();
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive());

    QList<Shown> seen;
    {
        const WaitCursor busy;
        seen << shown();
        // Seen as each step begins.
        QObject context;
        // The context object dies at the end of the block and takes the connection with it, so no
        // later timeout adds to the list.
        QObject::connect(timer, &QTimer::timeout, &context, [&seen] { seen << shown(); });
        ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.size() >= 5; }, 20000));
    }
    // Sixtieths become milliseconds, rounded: 2 give 33, 3 give 50 and 4 give 67. The icon has no
    // hot spot of its own, so its centre, (16, 16), is expected.
    const Shown red{"#ff0000", {3, 5}, 33};
    const Shown blue{"#0000ff", {16, 16}, 50};
    const Shown blueLonger{"#0000ff", {16, 16}, 67};
    // More than five steps may have been seen by the time the wait ends, so the first five are
    // compared. The fourth is red again because the three steps repeat.
    EXPECT_EQ(seen.first(5), (QList<Shown>{red, blue, blueLonger, red, blue}));
    // Once the wait is over the frames stop, and the next wait starts at the first step again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(timer->isActive());
    const WaitCursor again;
    EXPECT_EQ(shown(), red);
}

TEST_F(AnimatedWaitCursorTest, WithoutAFileOrWithOneItCannotReadTheHourglassStays)
{
    const QByteArray good = twoFrames();
    const auto at = [&good](const char *id) { return good.indexOf(id); };
    const qsizetype icon = at("icon") + 8;
    // The bytes of Good with a 32-bit value changed at Offset.
    const auto changed = [&good](qsizetype offset, quint32 value) {
        QByteArray bytes = good;
        qToLittleEndian(value, bytes.data() + offset);
        return bytes;
    };
    const QByteArray red = ani::cursorWithBitmap(ani::square(Qt::red), {3, 5});
    const QByteArray blue = ani::iconWithPng(ani::square(Qt::blue));
    const QByteArray rest = ani::numbers("rate", {2, 3, 4}) + ani::numbers("seq ", {0, 1, 1});
    // Offsets count from a chunk's name: its size is at 4 and its body at 8. In the header chunk
    // that puts the frame count at 12, the step count at 16 and the flags at 40. Within a frame
    // the directory entry starts at 6, with the picture's size 8 further on, and the bitmap starts
    // at 22, with its height, doubled for the mask, 8 further on: 512 claims 256 rows where 32 are
    // held.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"empty", ""},
        {"notACursor", "Hourglass"},
        {"cutInItsHeader", good.left(10)},
        {"cutInTheHeaderChunk", good.left(at("anih") + 20)},
        {"cutInAFrame", good.left(icon + 100)},
        {"cutByOneByte", good.left(good.size() - 1)},
        {"sizePastTheEnd", changed(4, quint32(good.size()))},
        {"chunkPastItsParent", changed(at("rate") + 4, 0xfffffff0)},
        {"frameChunkPastItsList", changed(icon - 4, 0x10000)},
        {"zeroFrames", changed(at("anih") + 12, 0)},
        {"hugeFrameCount", changed(at("anih") + 12, 0x7fffffff)},
        {"hugeStepCount", changed(at("anih") + 16, 0xffffffff)},
        {"moreFramesThanItHolds", changed(at("anih") + 12, 3)},
        {"aStepPastTheFrames", changed(at("seq ") + 8 + 4, 7)},
        {"framesThatAreNoIcons", changed(at("anih") + 40, 2)},
        {"twoHeaders", ani::riff(ani::header({2, 3, 1, 3}) + ani::header({2, 3, 1, 3}) + rest +
                                 ani::frameList({red, blue}))},
        {"noFrames", ani::riff(ani::header({2, 3, 1, 3}) + rest)},
        {"fewerRatesThanSteps",
         ani::riff(ani::header({2, 3, 1, 3}) + ani::numbers("rate", {2, 3}) +
                   ani::numbers("seq ", {0, 1, 1}) + ani::frameList({red, blue}))},
        {"orderedWithoutAnOrder",
         ani::riff(ani::header({2, 3, 1, 3}) + ani::numbers("rate", {2, 3, 4}) +
                   ani::frameList({red, blue}))},
        {"aFrameThatIsNoPicture", twoFrames({red, "ni icono ni cursor"})},
        {"aPngThatIsNot",
         twoFrames({red, ani::iconFile(1, ani::square(Qt::blue),
                                       "\x89PNG\r\n\x1a\n" + QByteArray(60, 'x'))})},
        {"anEntryPastItsFrame", changed(icon + 6 + 8, 0x100000)},
        {"aBitmapTallerThanItHolds", changed(icon + 22 + 8, 512)},
        {"aPictureTooLarge",
         twoFrames({red, ani::cursorWithBitmap(ani::square(Qt::blue, 300), {0, 0})})},
    };
    EXPECT_FALSE(loadWaitCursor(m_folder.filePath(QStringLiteral("ninguno.ani"))));
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        // Read from a buffer of its exact size, so that a read past its end is caught.
        const std::vector<char> exact(file.bytes.begin(), file.bytes.end());
        EXPECT_FALSE(readAnimatedCursor(QByteArrayView(exact.data(), qsizetype(exact.size()))));
        // A good file goes in first, so the refusal has to bring the hourglass back and not just
        // leave things alone. It also makes the timer exist for the check below.
        ASSERT_TRUE(loadWaitCursor(write(good)));
        EXPECT_FALSE(loadWaitCursor(write(file.bytes)));
        const WaitCursor busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_FALSE(frameTimer()->isActive());
    }
}

} // namespace
