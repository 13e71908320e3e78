#pragma once

#include "platform/platform_global.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

namespace tolvana::ui {

// Pictures read from files and from the database, decoded within bounds that do not grow with what
// a file may hide: the memory is that of the bytes given and of the picture's own pixels, the time
// grows with the bytes given.
//
// PNG, JPEG, GIF and BMP are read; anything else is refused. A PNG's chunks are walked first, each
// checked against its length and its CRC, and only the picture's own (header, palette,
// transparency, data, end) reach the decoder: text, profiles and every other ancillary chunk are
// dropped unread. A JPEG may hold at most kMaxJpegScans scans. Every picture's size is read from
// its header before anything is decoded, and one wider or taller than Largest is refused, as is a
// damaged one. A refused picture is a null image.
TOLVANA_PLATFORM_EXPORT QImage readPicture(QByteArrayView Data, QSize Largest);

// The same for a picture file of at most MaxFileSize bytes, read as sys::readRegularFile reads
// it: a pipe or device in its place is never waited on.
TOLVANA_PLATFORM_EXPORT QImage readPictureFile(const QString &FileName, QSize Largest,
                                               qint64 MaxFileSize);

// The largest picture a window, a picture field or a report page shows.
constexpr QSize kLargestPicture(4096, 4096);
// The largest picture file read.
constexpr qint64 kMaxPictureFileSize = 16 * 1024 * 1024;
// A progressive JPEG holds about ten scans; each one costs a pass over the whole picture.
constexpr int kMaxJpegScans = 64;

} // namespace tolvana::ui
