/*
 * Draws the rich-text icons at run time into a transparent pixmap of 16 by 16. richEditImage sets
 * a black pen, then draws the chosen picture itself or through the helpers for pages, letters and
 * lines, which share its painter.
 */
#include "frames/RichEditImages_p.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSize = 16;

void drawLetter(QPainter &p, const QString &letter, bool bold, bool italic, bool underline)
{
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, letter);
}

// Four lines of widths 12, 8, 12 and 6 lie between x 2 and 13. The second starts at 2 on the left,
// at 14 - 8 = 6 on the right and at (16 - 8) / 2 = 4 in the middle.
void drawLines(QPainter &p, Qt::Alignment align)
{
    const int widths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
        const int w = widths[i];
        const int x = align == Qt::AlignLeft ? 2 : align == Qt::AlignRight ? 14 - w : (16 - w) / 2;
        p.drawLine(x, 3 + i * 3, x + w - 1, 3 + i * 3);
    }
}

// The outline reaches one pixel past width and height, so a page at 7, 5 ends at 15, 15, the last
// pixel of the picture.
void drawPage(QPainter &p, int x, int y)
{
    p.setBrush(Qt::white);
    p.drawRect(x, y, 8, 10);
    p.drawLine(x + 2, y + 3, x + 6, y + 3);
    p.drawLine(x + 2, y + 6, x + 6, y + 6);
}

} // namespace

QIcon richEditImage(RichEditImage Image)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    switch (Image) {
    case RichEditImage::Copy:
        drawPage(p, 1, 1);
        // Drawn second, so its white fill covers the overlapped corner of the first.
        drawPage(p, 6, 5);
        break;
    case RichEditImage::Cut:
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(5, 1, 10, 10);
        p.drawLine(11, 1, 6, 10);
        p.drawEllipse(QPoint(4, 12), 2, 2);
        p.drawEllipse(QPoint(12, 12), 2, 2);
        break;
    case RichEditImage::Paste:
        p.setBrush(QColor(190, 140, 60));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(Qt::gray);
        p.drawRect(4, 1, 4, 2);
        drawPage(p, 7, 5);
        break;
    case RichEditImage::Bold:
        drawLetter(p, QStringLiteral("N"), true, false, false);
        break;
    case RichEditImage::Italic:
        drawLetter(p, QStringLiteral("I"), true, true, false);
        break;
    case RichEditImage::Underline:
        drawLetter(p, QStringLiteral("S"), true, false, true);
        break;
    case RichEditImage::AlignLeft:
        drawLines(p, Qt::AlignLeft);
        break;
    case RichEditImage::AlignCenter:
        drawLines(p, Qt::AlignHCenter);
        break;
    case RichEditImage::AlignRight:
        drawLines(p, Qt::AlignRight);
        break;
    }
    return QIcon(pixmap);
}
