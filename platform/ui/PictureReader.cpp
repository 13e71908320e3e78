#include "platform/ui/PictureReader.h"

#include "platform/sys/RegularFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QtEndian>
#include <zlib.h>

namespace tolvana::ui {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kPngSignatureSize = 8;
constexpr qsizetype kPngHeaderSize = 13;
constexpr quint32 kPngMaxChunk = 0x7fffffff;

quint32 be32(QByteArrayView data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.data() + at);
}

// The CRC of PNG chunks (that of ISO 3309, zlib's), over the chunk's type and data.
quint32 pngCrc(QByteArrayView bytes)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                           uInt(bytes.size())));
}

bool fits(qint64 width, qint64 height, QSize largest)
{
    return width >= 1 && height >= 1 && width <= largest.width() && height <= largest.height();
}

// The bytes of a PNG with only the chunks that make its pixels, in their order; empty for a
// damaged one or one larger than Largest. Nothing is inflated here.
QByteArray pngPixelsOnly(QByteArrayView data, QSize largest)
{
    QByteArray kept(kPngSignature, kPngSignatureSize);
    qsizetype at = kPngSignatureSize;
    bool first = true;
    bool seenData = false;
    for (;;) {
        if (data.size() - at < 12)
            return {}; // ends before its end chunk
        const quint32 length = be32(data, at);
        if (length > kPngMaxChunk || length > quint64(data.size() - at - 12))
            return {};
        const QByteArrayView type = data.sliced(at + 4, 4);
        const QByteArrayView body = data.sliced(at + 8, length);
        for (const char c : type)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return {};
        if (pngCrc(data.sliced(at + 4, 4 + length)) != be32(data, at + 8 + length))
            return {};
        const QByteArrayView whole = data.sliced(at, 12 + length);
        at += 12 + qsizetype(length);

        if (first) {
            if (type != "IHDR" || length != kPngHeaderSize ||
                !fits(be32(body, 0), be32(body, 4), largest))
                return {};
            first = false;
        } else if (type == "IHDR") {
            return {};
        }
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (type == "IEND") {
            if (!seenData)
                return {};
            kept.append(whole.data(), whole.size());
            return kept; // whatever follows is not part of the picture
        }
        if (type == "IDAT")
            seenData = true;
        if (critical && type != "IHDR" && type != "PLTE" && type != "IDAT")
            return {}; // a critical chunk no decoder here knows
        if (critical || type == "tRNS")
            kept.append(whole.data(), whole.size());
    }
}

quint16 be16(QByteArrayView data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.data() + at);
}

// Whether a JPEG holds at most kMaxJpegScans scans. Its segments are walked up to the end of the
// picture; a file cut short is left to the decoder.
bool jpegScansFit(QByteArrayView data)
{
    int scans = 0;
    qsizetype at = 2; // past the start of the picture
    while (at < data.size()) {
        if (quint8(data[at]) != 0xff) {
            ++at; // stray bytes between segments, which the decoder passes over too
            continue;
        }
        while (at < data.size() && quint8(data[at]) == 0xff)
            ++at; // fill bytes
        if (at >= data.size())
            return true;
        const quint8 marker = quint8(data[at++]);
        if (marker == 0xd9)
            return true; // end of the picture
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length (a stuffed zero is no marker at all)
        if (data.size() - at < 2)
            return true;
        const quint16 length = be16(data, at);
        if (length < 2)
            return false;
        at += length;
        if (marker != 0xda)
            continue;
        if (++scans > kMaxJpegScans)
            return false;
        // The coded data, up to the next marker that is neither a stuffed byte nor a restart.
        while (at + 1 < data.size()) {
            const quint8 next = quint8(data[at + 1]);
            if (quint8(data[at]) == 0xff && next != 0x00 && next != 0xff &&
                !(next >= 0xd0 && next <= 0xd7))
                break;
            ++at;
        }
        if (at + 1 >= data.size())
            return true;
    }
    return true;
}

// Qt's decoder for a format named by the bytes' beginning; null for any other.
const char *formatOf(QByteArrayView data)
{
    if (data.startsWith(QByteArrayView(kPngSignature, kPngSignatureSize)))
        return "png";
    if (data.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return "gif";
    if (data.startsWith("BM"))
        return "bmp";
    return nullptr;
}

} // namespace

QImage readPicture(QByteArrayView Data, QSize Largest)
{
    const char *format = formatOf(Data);
    if (!format || Largest.isEmpty())
        return {};
    QByteArray bytes;
    if (qstrcmp(format, "png") == 0) {
        bytes = pngPixelsOnly(Data, Largest);
        if (bytes.isEmpty())
            return {};
    } else {
        if (qstrcmp(format, "jpeg") == 0 && !jpegScansFit(Data))
            return {};
        bytes = Data.toByteArray();
    }

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!fits(size.width(), size.height(), Largest))
        return {};
    // No decoder allocates more than the largest picture in its widest pixels (and at least a
    // megabyte, Qt's unit).
    const qint64 pixelBytes = qint64(Largest.width()) * Largest.height() * 8;
    reader.setAllocationLimit(
        int(qBound<qint64>(1, (pixelBytes + (1 << 20) - 1) >> 20, qint64(1) << 20)));
    QImage image = reader.read();
    if (image.isNull() || !fits(image.width(), image.height(), Largest))
        return {};
    return image;
}

QImage readPictureFile(const QString &FileName, QSize Largest, qint64 MaxFileSize)
{
    const std::optional<QByteArray> data = sys::readRegularFile(FileName, MaxFileSize);
    return data ? readPicture(*data, Largest) : QImage();
}

} // namespace tolvana::ui
