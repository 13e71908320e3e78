#pragma once

// Picture files made in the tests, byte by byte where a file must hide something: PNG chunks
// with their CRC, and text chunks whose compressed text inflates to far more than they hold.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <zlib.h>

namespace tolvana::test::pictures {

inline quint32 pngCrc(QByteArrayView bytes)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                           uInt(bytes.size())));
}

// A PNG chunk: its length, its type, its body and the CRC of type and body.
inline QByteArray pngChunk(const char *type, const QByteArray &body)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    out += QByteArray(type, 4) + body;
    char crc[4];
    qToBigEndian<quint32>(pngCrc(out.mid(4)), crc);
    return out + QByteArray(crc, 4);
}

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A picture of colour bands, so that a picture read wrong shows.
inline QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, x < width / 2 ? 40 : 220));
    return image;
}

// Chunks put into a PNG just after its header chunk.
inline QByteArray withChunks(const QByteArray &png, const QByteArray &chunks)
{
    constexpr qsizetype kAfterHeader = 8 + 12 + 13;
    return png.left(kAfterHeader) + chunks + png.mid(kAfterHeader);
}

// Compressed text chunks, zTXt and iTXt in turn, each holding Inflated bytes of one letter in a
// few kilobytes.
inline QByteArray hiddenText(int count, qsizetype inflated)
{
    // A zlib stream: Qt's compressed form less its leading length.
    const QByteArray stream = qCompress(QByteArray(inflated, 'a'), 9).mid(4);
    const QByteArray zText = pngChunk("zTXt", QByteArray("Comment\0\0", 9) + stream);
    const QByteArray iText = pngChunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + stream);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += i % 2 ? iText : zText;
    return out;
}

// A GIF of two colours (Qt writes none): each row alternates black and white. Its codes are kept
// three bits wide by a clear code before every second pixel.
inline QByteArray gif(int width, int height)
{
    const auto le16 = [](QByteArray &to, int value) {
        to += char(value & 0xff);
        to += char((value >> 8) & 0xff);
    };
    QByteArray out("GIF89a");
    le16(out, width);
    le16(out, height);
    out += QByteArray::fromHex("800000"
                               "000000"
                               "ffffff"); // a table of two colours
    out += ',';
    le16(out, 0);
    le16(out, 0);
    le16(out, width);
    le16(out, height);
    out += '\0';
    out += '\2'; // the smallest code size: clear is 4, end is 5
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            codes += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        if (i % 2 == 0)
            put(4);
        put((i % width) % 2);
    }
    put(5);
    if (count > 0)
        codes += char(bits & 0xff);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out += char(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

} // namespace tolvana::test::pictures
