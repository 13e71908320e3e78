/*
 * Picks the largest entry of an icon or cursor file in memory and decodes it into an image with a
 * hot spot. readCursorImage checks the directory and every entry's extent first, then hands the
 * chosen bytes to readPng or readBitmap by their signature. readBitmap checks the header's sizes
 * and wraps the bitmap in a one-entry icon for Qt to decode. Any failed check ends in an empty
 * result, and the le16 and le32 readers rely on those checks having been made.
 */
#include "platform/ui/CursorImage.h"

#include "platform/ui/PictureReader.h"

#include <QByteArray>
#include <QtEndian>

namespace tolvana::ui {

namespace {

constexpr qsizetype kDirectorySize = 6;
constexpr qsizetype kEntrySize = 16;
constexpr int kMaxEntries = 64;
constexpr int kMaxSide = 256;
constexpr qsizetype kBitmapHeaderSize = 40;

// Callers check that the bytes are there.
quint16 le16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}

quint32 le32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

bool sideFits(qint64 side)
{
    return side >= 1 && side <= kMaxSide;
}

QImage readPng(QByteArrayView bytes)
{
    // Only the picture's own chunks are decoded: a frame's text chunks are never inflated.
    return readPicture(bytes, QSize(kMaxSide, kMaxSide));
}

// A device-independent bitmap of an icon: its header counts both the colour rows and the mask
// rows in its height. Every row it claims must be there before it is decoded.
QImage readBitmap(QByteArrayView bytes)
{
    // All the header fields read below lie within these 40 bytes.
    if (bytes.size() < kBitmapHeaderSize)
        return {};
    const quint32 headerSize = le32(bytes, 0);
    const qint32 width = qint32(le32(bytes, 4));
    // Signed, so that a negative height fails sideFits. A picture 32 rows high states 64 here.
    const qint32 doubled = qint32(le32(bytes, 8));
    const quint16 planes = le16(bytes, 12);
    const quint16 bits = le16(bytes, 14);
    const quint32 compression = le32(bytes, 16);
    const quint32 coloursUsed = le32(bytes, 32);
    if (headerSize < kBitmapHeaderSize || headerSize > quint32(bytes.size()) || !sideFits(width) ||
        doubled % 2 != 0 || !sideFits(doubled / 2) || planes != 1 || compression != 0)
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return {};
    const qint64 height = doubled / 2;
    // At up to 8 bits a count of zero means the full palette, 16 colours at 4 bits. At 24 and 32
    // bits a palette is optional, but one that is stated still takes room before the rows.
    qint64 palette = coloursUsed;
    if (bits <= 8) {
        if (coloursUsed > (1u << bits))
            return {};
        if (coloursUsed == 0)
            palette = 1 << bits;
    } else if (coloursUsed > 256) {
        return {};
    }
    // Rows are padded to whole 4-byte units. For 32 by 32 at 4 bits with a full palette, a colour
    // row takes 16 bytes and a mask row 4, so needed is 40 + 64 + 32 * 20 = 744.
    const qint64 colourRow = (qint64(width) * bits + 31) / 32 * 4;
    const qint64 maskRow = (qint64(width) + 31) / 32 * 4;
    const qint64 needed = headerSize + palette * 4 + height * (colourRow + maskRow);
    if (needed > bytes.size())
        return {};

    // Qt reads such a bitmap as the one entry of an icon file made for it.
    QByteArray icon(kDirectorySize + kEntrySize, '\0');
    char *at = icon.data();
    qToLittleEndian<quint16>(1, at + 2);
    qToLittleEndian<quint16>(1, at + 4);
    at += kDirectorySize;
    // A side of 256 does not fit the byte and is written as 0, which stands for 256, as
    // readCursorImage also reads it.
    at[0] = char(width % 256);
    at[1] = char(height % 256);
    at[2] = char(bits <= 8 && palette < 256 ? palette : 0);
    qToLittleEndian<quint16>(1, at + 4);
    qToLittleEndian<quint16>(bits, at + 6);
    qToLittleEndian<quint32>(quint32(needed), at + 8);
    // The bitmap follows directly after the directory and its one entry, at offset 22.
    qToLittleEndian<quint32>(quint32(kDirectorySize + kEntrySize), at + 12);
    icon.append(bytes.data(), needed);
    QImage image = QImage::fromData(icon, "ICO");
    // A failed decode gives a null image of width 0, so it is refused here too.
    if (image.width() != width || image.height() != height)
        return {};
    return image;
}

} // namespace

std::optional<CursorFrame> readCursorImage(QByteArrayView Data)
{
    if (Data.size() < kDirectorySize)
        return std::nullopt;
    const quint16 reserved = le16(Data, 0);
    const quint16 type = le16(Data, 2);
    const quint16 count = le16(Data, 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0 || count > kMaxEntries)
        return std::nullopt;
    const qsizetype entriesEnd = kDirectorySize + count * kEntrySize;
    if (Data.size() < entriesEnd)
        return std::nullopt;

    int best = -1;
    int bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = kDirectorySize + i * kEntrySize;
        const quint32 size = le32(Data, entry + 8);
        // The offset is compared with the file's size before it is subtracted from it, so the
        // difference cannot wrap below zero. Adding offset and size as 32-bit values could
        // overflow.
        const quint32 offset = le32(Data, entry + 12);
        // Every entry must lie inside the file, after the directory.
        if (size == 0 || offset < entriesEnd || offset > quint64(Data.size()) ||
            size > quint64(Data.size()) - offset)
            return std::nullopt;
        const int width = quint8(Data[entry]) ? quint8(Data[entry]) : 256;
        const int height = quint8(Data[entry + 1]) ? quint8(Data[entry + 1]) : 256;
        // Of entries with equal area the first wins. Each area is at least 1 and count is not
        // zero, so best is set once the loop ends.
        if (width * height > bestArea) {
            best = i;
            bestArea = width * height;
        }
    }

    const qsizetype entry = kDirectorySize + best * kEntrySize;
    const QByteArrayView bytes = Data.sliced(le32(Data, entry + 12), le32(Data, entry + 8));
    CursorFrame frame;
    frame.image = bytes.startsWith("\x89PNG") ? readPng(bytes) : readBitmap(bytes);
    // The decoded picture is measured itself, because the directory's width and height only served
    // to choose the entry.
    if (frame.image.isNull() || !sideFits(frame.image.width()) || !sideFits(frame.image.height()))
        return std::nullopt;
    // Only a cursor keeps its hot spot in these two fields; in an icon they hold the planes and
    // bit depth, as readBitmap writes them. The point is held inside the picture: x = 40 in a
    // picture 32 wide becomes 31.
    if (type == 2)
        frame.hotSpot = QPoint(qMin<int>(le16(Data, entry + 4), frame.image.width() - 1),
                               qMin<int>(le16(Data, entry + 6), frame.image.height() - 1));
    else
        frame.hotSpot = QPoint(frame.image.width() / 2, frame.image.height() / 2);
    return frame;
}

} // namespace tolvana::ui
