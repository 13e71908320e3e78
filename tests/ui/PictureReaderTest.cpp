/*
 * Feeds crafted pictures, files and animated cursors to the readers and checks that they accept
 * good input within the given bounds and refuse the rest without using much memory or blocking.
 * Bytes go straight to readPicture, files go through readPictureFile with a size limit, and cursor
 * files pass through loadWaitCursor, whose result is seen in the application's override cursor. A
 * loaded wait cursor outlives the call, so its fixture puts the hourglass back. The last test
 * races a reader thread against one that keeps exchanging the cursor file with a pipe.
 */
#include "platform/ui/PictureReader.h"

#include "platform/ui/AnimatedCursorFile.h"
#include "platform/ui/AnimatedWaitCursor.h"
#include "platform/ui/WaitCursor.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/MemoryCeiling.h"
#include "tests/ui/AnimatedCursorWriter.h"

#include <QBuffer>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tolvana::ui;
namespace ani = tolvana::test::ani;
namespace pictures = tolvana::test::pictures;

namespace {

// Sixteen compressed text chunks: about 110 KB that a decoder keeping text would inflate to
// 112 MB and more.
const QByteArray &hiddenText()
{
    // Built once and shared by the tests that hide it in a picture.
    static const QByteArray chunks = pictures::hiddenText(16, 7'000'000);
    return chunks;
}

// A decoder may return another pixel format, and QImage compares unequal when formats differ, so
// both sides are brought to RGB32.
QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// An existing file of that name is replaced. The file is closed on return, so its bytes are
// written out before a reader opens the path.
QString write(const QTemporaryDir &folder, const char *name, const QByteArray &bytes)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// A progressive JPEG: about ten scans, each refining the last.
QByteArray progressive(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return out;
}

// A JPEG with Extra empty scans before its first.
QByteArray withScans(const QByteArray &jpeg, int extra)
{
    // FF DA starts a scan in a JPEG. The empty scans go in right before the first one, which
    // leaves the headers in front of them untouched.
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    QByteArray empty = QByteArray::fromHex("ffda000801010000"
                                           "3f00") +
                       '\0';
    return jpeg.left(scan) + empty.repeated(extra) + jpeg.mid(scan);
}

TEST(PictureReader, TextHiddenInAPngIsNeverInflated)
{
    const QImage picture = pictures::bands(40, 30);
    const QByteArray png = pictures::withChunks(pictures::encoded(picture, "PNG"), hiddenText());
    // The picture is small as a file, so only inflating its text could bring it near the ceiling
    // below.
    ASSERT_LT(png.size(), 200'000);
    // 64 MiB is well under the 112 MB of inflated text and far more than a 40 by 30 picture needs.
    const tolvana::test::MemoryCeiling ceiling(64 * 1024 * 1024);
    const QImage read = readPicture(png, QSize(64, 64));
    EXPECT_EQ(rgb(read), picture);
}

TEST(PictureReader, ReadsPngJpegGifAndBmpWithinTheirBoundsAndRefusesTheRest)
{
    const QImage picture = pictures::bands(40, 30);
    const QByteArray png = pictures::encoded(picture, "PNG");
    const QByteArray jpeg = pictures::encoded(picture, "JPEG");
    const QByteArray wrongCrc = [&] {
        QByteArray bytes =
            pictures::withChunks(png, pictures::pngChunk("tEXt", QByteArray("Title\0x", 7)));
        // Skips the 8 byte signature, the 25 byte IHDR chunk, the new chunk's length and type (8)
        // and "Title" with its zero (6): byte 47 is the "x".
        bytes[8 + 25 + 8 + 6] = 'y'; // the text changed, its CRC not
        return bytes;
    }();
    const QByteArray pastTheEnd = [&] {
        QByteArray bytes = png;
        // Offset 33 is the length field of the chunk after IHDR. Set to the size of the whole
        // file, it claims more bytes than can follow it.
        qToBigEndian<quint32>(quint32(png.size()), bytes.data() + 8 + 25);
        return bytes;
    }();
    // The size cases go one pixel past the 64 by 64 bound used below. The cut PNGs lose whole
    // chunks: the last 12 bytes are IEND, and the first 33 are the signature and IHDR. The JPEG of
    // many scans has kMaxJpegScans empty ones plus its own, so it is over the limit.
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool read; // else refused
        // Set only where the decoded pixels must equal the source picture; JPEG is lossy, so there
        // only the size is compared.
        bool exact = false;
    } cases[] = {
        {"png", png, true, true},
        {"pngWithItsTextAndTime",
         pictures::withChunks(png, pictures::pngChunk("tEXt", QByteArray("Title\0Foto", 10)) +
                                       pictures::pngChunk("tIME", QByteArray(7, '\1'))),
         true, true},
        {"bmp", pictures::encoded(picture, "BMP"), true, true},
        {"jpeg", jpeg, true},
        {"gif", pictures::gif(40, 30), true},
        {"progressiveJpeg", progressive(picture), true},
        {"pngTooWide", pictures::encoded(pictures::bands(65, 2), "PNG"), false},
        {"pngTooTall", pictures::encoded(pictures::bands(2, 65), "PNG"), false},
        {"bmpTooWide", pictures::encoded(pictures::bands(65, 2), "BMP"), false},
        {"jpegTooTall", pictures::encoded(pictures::bands(2, 65), "JPEG"), false},
        {"gifTooWide", pictures::gif(65, 2), false},
        {"jpegOfManyScans", withScans(progressive(picture), kMaxJpegScans), false},
        {"pngWithAWrongCrc", wrongCrc, false},
        {"pngChunkPastTheEnd", pastTheEnd, false},
        {"pngCutBeforeItsEnd", png.left(png.size() - 12), false},
        {"pngWithoutData", png.left(8 + 25) + pictures::pngChunk("IEND", {}), false},
        {"pngWithAnUnknownCriticalChunk",
         pictures::withChunks(png, pictures::pngChunk("ZZZZ", "abc")), false},
        {"pngOfTwoHeaders", pictures::withChunks(png, png.mid(8, 25)), false},
        {"icoHoldingAPng", ani::iconWithPng(picture), false},
        {"xpm", pictures::encoded(picture, "XPM"), false},
        {"notAPicture", "no soy una imagen", false},
        {"empty", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Null bytes in a case that should be read mean the picture was never made, which would
        // otherwise look like a refusal by the reader.
        ASSERT_FALSE(c.bytes.isNull() && c.read);
        const QImage read = readPicture(c.bytes, QSize(64, 64));
        EXPECT_EQ(!read.isNull(), c.read);
        if (c.read)
            EXPECT_EQ(read.size(), picture.size());
        if (c.exact)
            EXPECT_EQ(rgb(read), picture);
    }
}

TEST(PictureReader, AFileIsReadOnlyWhenPlainAndSmallEnough)
{
    QTemporaryDir folder;
    const QByteArray png = pictures::encoded(pictures::bands(40, 30), "PNG");
    const QString plain = write(folder, "foto.png", png);
    const QString fifo = folder.filePath("tuberia.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A file of exactly the limit is accepted; the next line lowers the limit by one byte and the
    // same file is refused.
    EXPECT_EQ(readPictureFile(plain, QSize(64, 64), png.size()).size(), QSize(40, 30));
    EXPECT_TRUE(readPictureFile(plain, QSize(64, 64), png.size() - 1).isNull());
    EXPECT_TRUE(readPictureFile(plain, QSize(32, 32), png.size()).isNull());
    // The pipe has no writer, so an ordinary blocking open for reading would hang here instead of
    // failing.
    EXPECT_TRUE(readPictureFile(fifo, QSize(64, 64), png.size()).isNull());
    EXPECT_TRUE(readPictureFile(folder.path(), QSize(64, 64), png.size()).isNull());
    EXPECT_TRUE(readPictureFile(folder.filePath("ninguna.png"), QSize(64, 64), 1000).isNull());
}

class WaitCursorPictures : public ::testing::Test
{
protected:
    // Keeps a cursor loaded by one test from showing up in later ones.
    void TearDown() override { useHourglass(); }
    QTemporaryDir m_folder;
};

// Frames whose PNG pictures hide compressed text load as small as they look; a frame whose PNG
// is damaged leaves the hourglass.
TEST_F(WaitCursorPictures, APngFrameIsReadWithinBoundsOrTheHourglassStays)
{
    // Wraps a one-colour square as a PNG inside an icon file, with extra chunks added to the PNG;
    // empty extra gives a plain frame.
    const auto frame = [](const QColor &colour, const QByteArray &extra) {
        const QImage square = ani::square(colour);
        return ani::iconFile(1, square,
                             pictures::withChunks(pictures::encoded(square, "PNG"), extra));
    };
    const auto cursor = [](const QList<QByteArray> &frames) {
        return ani::riff(ani::header({quint32(frames.size()), quint32(frames.size()), 3}) +
                         ani::frameList(frames));
    };
    const QString hiding =
        write(m_folder, "espera.ani", cursor({frame(Qt::red, hiddenText()), frame(Qt::blue, {})}));
    {
        // Covers the loading alone, where the hidden text of the first frame would be inflated.
        const tolvana::test::MemoryCeiling ceiling(64 * 1024 * 1024);
        ASSERT_TRUE(loadWaitCursor(hiding));
    }
    {
        // Scoped so that this override is gone before the second part sets its own.
        const WaitCursor busy;
        const QCursor *shown = QGuiApplication::overrideCursor();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->shape(), Qt::BitmapCursor);
        // Red is the colour of the first frame, the one carrying the hidden text.
        EXPECT_EQ(shown->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
    }

    QByteArray damaged = pictures::pngChunk("tEXt", QByteArray("Title\0x", 7));
    // After 4 bytes of length and 4 of type, byte 10 is the "t" of "Title"; changing it leaves the
    // chunk's CRC wrong.
    damaged[10] = 'T';
    const QString damagedFile =
        write(m_folder, "espera.ani", cursor({frame(Qt::red, {}), frame(Qt::blue, damaged)}));
    // One bad frame refuses the whole file, though its first frame is good. The red cursor loaded
    // earlier is dropped too, as the hourglass below shows.
    EXPECT_FALSE(loadWaitCursor(damagedFile));
    const WaitCursor busy;
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// The cursor file swapped for a pipe while it is read, again and again: every read ends, none
// waits for a writer. The reads run on a thread of their own so that one stuck in a pipe can be
// seen and freed.
TEST(AnimatedCursorFile, APipeInPlaceOfTheFileIsNeverWaitedOn)
{
    QTemporaryDir folder;
    const QByteArray name = QFile::encodeName(folder.filePath("espera.ani"));
    const QByteArray other = QFile::encodeName(folder.filePath("otro"));
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    EXPECT_FALSE(readAnimatedCursorFile(QFile::decodeName(name)));

    write(folder, "otro",
          ani::riff(ani::header({1, 1, 3}) +
                    ani::frameList({ani::cursorWithBitmap(ani::square(Qt::red), {1, 1})})));
    std::atomic<bool> stop = false;
    // The exchange is atomic, so the name exists at every moment and stands for either the pipe or
    // the cursor file.
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
    });
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int read = 0;
    std::thread reader([&] {
        int got = 0;
        for (int i = 0; i < 3000; ++i)
            got += readAnimatedCursorFile(QFile::decodeName(name)) ? 1 : 0;
        // The result and the flag are set under the mutex the waiting thread holds when it tests
        // done, so the wake-up cannot be missed.
        const std::lock_guard<std::mutex> lock(mutex);
        read = got;
        done = true;
        ended.notify_all();
    });
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait is bounded because a reader stuck in the pipe would never report; the predicate
        // also covers a reader that finished before the wait began.
        finished = ended.wait_for(lock, std::chrono::minutes(2), [&] { return done; });
    }
    // The swapping ends before the rescue below, so that the pipe stays under one name while it is
    // opened.
    stop = true;
    swapper.join();
    if (!finished) {
        // Stuck opening a pipe: a writer frees it, and with the names still it is not caught again.
        for (const QByteArray &path : {name, other})
            if (const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
    }
    // Both threads are joined before the checks, since destroying a joinable std::thread ends the
    // program. After the join, read can be used without the lock.
    reader.join();
    EXPECT_TRUE(finished) << "a read waited for a writer of the pipe";
    // Some reads must have met the real file; a reader that refused everything would otherwise
    // pass.
    EXPECT_GT(read, 0);
}

} // namespace
