#include "shell/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {

// Drawn on a grid of 64 units scaled to the size, so every size shows the same picture.
QPixmap drawn(int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 64.0, side / 64.0);
    QLinearGradient background(0, 0, 0, 64);
    background.setColorAt(0, QColor(0x1d, 0x3d, 0x5c));
    background.setColorAt(1, QColor(0x0f, 0x6e, 0x6a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The dumbbell: a bar with two plates at each end.
    painter.setBrush(QColor(0xe8, 0xee, 0xf2));
    painter.drawRoundedRect(QRectF(10, 29.5, 44, 5), 2, 2);
    const QRectF plates[] = {{15, 16, 6, 32}, {9, 21, 5, 22}, {43, 16, 6, 32}, {50, 21, 5, 22}};
    for (const QRectF &plate : plates)
        painter.drawRoundedRect(plate, 2, 2);
    return picture;
}

} // namespace

QIcon tolvanaIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawn(side));
    return icon;
}
