#pragma once

// Writes the files the wait cursor is tested with: icon and cursor files and animated cursors,
// laid out byte by byte as the formats say.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QtEndian>

namespace tolvana::test::ani {

inline void put16(QByteArray &to, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    to.append(bytes, 2);
}

inline void put32(QByteArray &to, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    to.append(bytes, 4);
}

// A chunk: its name, its size and its body, padded to an even size.
inline QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out(id, 4);
    put32(out, quint32(body.size()));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

inline QImage square(const QColor &colour, int side = 32)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An icon (type 1) or cursor (type 2) file of one picture. Planes and bits, or the hot spot of a
// cursor, go in the directory entry.
inline QByteArray iconFile(quint16 type, const QImage &image, const QByteArray &picture,
                           QPoint hotSpot = {})
{
    QByteArray out;
    put16(out, 0);
    put16(out, type);
    put16(out, 1);
    out += char(image.width() % 256);
    out += char(image.height() % 256);
    out += '\0';
    out += '\0';
    put16(out, type == 2 ? quint16(hotSpot.x()) : 1);
    put16(out, type == 2 ? quint16(hotSpot.y()) : 32);
    put32(out, quint32(picture.size()));
    put32(out, 22);
    return out + picture;
}

// A 32-bit device-independent bitmap with an all-clear AND mask, rows bottom up.
inline QByteArray bitmap(const QImage &image)
{
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(image.width()));
    put32(out, quint32(image.height() * 2));
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i)
        put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            out += char(qBlue(pixel));
            out += char(qGreen(pixel));
            out += char(qRed(pixel));
            out += char(qAlpha(pixel));
        }
    out += QByteArray(image.height() * ((image.width() + 31) / 32 * 4), '\0');
    return out;
}

inline QByteArray png(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

inline QByteArray cursorWithBitmap(const QImage &image, QPoint hotSpot)
{
    return iconFile(2, image, bitmap(image), hotSpot);
}

inline QByteArray iconWithPng(const QImage &image)
{
    return iconFile(1, image, png(image));
}

struct Header
{
    quint32 frames = 0;
    quint32 steps = 0;
    quint32 rate = 0;  // sixtieths of a second
    quint32 flags = 1; // frames are icon or cursor files
};

inline QByteArray header(const Header &h)
{
    QByteArray body;
    for (quint32 value : {36u, h.frames, h.steps, 0u, 0u, 0u, 0u, h.rate, h.flags})
        put32(body, value);
    return chunk("anih", body);
}

inline QByteArray numbers(const char *id, const QList<quint32> &values)
{
    QByteArray body;
    for (quint32 value : values)
        put32(body, value);
    return chunk(id, body);
}

inline QByteArray frameList(const QList<QByteArray> &icons)
{
    QByteArray body("fram");
    for (const QByteArray &icon : icons)
        body += chunk("icon", icon);
    return chunk("LIST", body);
}

inline QByteArray riff(const QByteArray &chunks)
{
    return chunk("RIFF", "ACON" + chunks);
}

} // namespace tolvana::test::ani
