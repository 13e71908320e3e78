#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QPoint>
#include <optional>

namespace tolvana::ui {

// One picture of a cursor and the point of it that clicks.
struct CursorFrame
{
    QImage image;
    QPoint hotSpot;
};

// The largest picture of an icon or cursor file held in memory: its directory, then each entry's
// device-independent bitmap (colours over an AND mask) or PNG. A cursor's directory gives the hot
// spot; an icon's is its centre. None for anything that is not such a file, that claims more than
// it holds or a picture larger than 256 pixels a side: nothing outside Data is read. A PNG is
// read as readPicture reads it: its text and other ancillary chunks are never inflated.
std::optional<CursorFrame> readCursorImage(QByteArrayView Data);

} // namespace tolvana::ui
