/*
 * Keeps icons in a list reached by index and builds the shared set of standard action icons. Each
 * draw function paints one glyph in 16x16 logical units; painted() runs it at two pixel sizes, and
 * fromStyle() falls back on it when the style has no image. standardActionImages() collects the
 * results on its first successful call and keeps the list in g_standard for later ones. An icon's
 * place in that list is its index, so the order of appending has to follow standardimage::Index.
 */
#include "platform/ui/ImageList.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <functional>

namespace tolvana::ui {

ImageList::ImageList(QObject *parent) : QObject(parent) {}

QIcon ImageList::icon(int index) const
{
    // With 14 icons, 0 to 13 are found, while -1 and 14 both give a null icon instead of reaching
    // QList::at(), which requires a valid index.
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

void ImageList::add(const QIcon &icon)
{
    m_icons.append(icon);
    // Emitted after the append, so a directly connected slot already sees the new count.
    emit changed();
}

void ImageList::clear()
{
    // Clearing an empty list changes nothing, so no signal is sent.
    if (m_icons.isEmpty())
        return;
    m_icons.clear();
    emit changed();
}

namespace {

// Goes back to null when the application object deletes the list, so a later call cannot return a
// dangling pointer.
QPointer<ImageList> g_standard;

// A 16-pixel glyph drawn on a 16x16 grid; the styles give no image for most of these commands.
QIcon painted(const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Glyph code always works in 16 units: at size 32 the factor is 2, and a point at (8, 2.5)
        // lands on pixel position (16, 5).
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        // Painting ends before the icon takes the pixmap, so its pixels are complete and no
        // painter is still active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPen pen(const QColor &colour, qreal width = 2)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The style's image when it has one, else the glyph.
QIcon fromStyle(QStyle::StandardPixmap which, const std::function<void(QPainter &)> &draw)
{
    // The style is asked only while the list is being built; a later change of style leaves the
    // stored icons as they are.
    const QIcon icon = QApplication::style() ? QApplication::style()->standardIcon(which) : QIcon();
    return icon.isNull() ? painted(draw) : icon;
}

void drawAdd(QPainter &p)
{
    p.setPen(pen(QColor(0, 128, 0), 3));
    p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
    p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
}

void drawModify(QPainter &p)
{
    // A pencil.
    p.setPen(pen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(240, 190, 40));
    QPainterPath body;
    body.moveTo(3, 13);
    body.lineTo(4, 10);
    body.lineTo(11, 3);
    body.lineTo(13, 5);
    body.lineTo(6, 12);
    body.closeSubpath();
    p.drawPath(body);
}

void drawDelete(QPainter &p)
{
    p.setPen(pen(QColor(200, 0, 0), 3));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void drawAccept(QPainter &p)
{
    p.setPen(pen(QColor(0, 128, 0), 2.5));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
}

void drawCancel(QPainter &p)
{
    p.setPen(pen(QColor(200, 0, 0), 2));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
}

void drawSort(QPainter &p)
{
    // Lines growing longer, and a downward arrow.
    p.setPen(pen(QColor(0, 0, 128), 2));
    // The lines lie at y 4, 8 and 12 and end at x 5, 7.5 and 10.
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(2, 4 + 4 * i), QPointF(5 + 2.5 * i, 4 + 4 * i));
    p.drawLine(QPointF(12, 2.5), QPointF(12, 13));
    p.drawPolyline(QPolygonF({QPointF(9.5, 10.5), QPointF(12, 13), QPointF(14.5, 10.5)}));
}

void drawSearch(QPainter &p)
{
    p.setPen(pen(QColor(40, 40, 40), 2));
    p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
    p.setPen(pen(QColor(40, 40, 40), 3));
    p.drawLine(QPointF(9, 9), QPointF(13.5, 13.5));
}

void drawSelect(QPainter &p)
{
    // A pointing arrow on a row.
    p.setPen(pen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(180, 200, 240));
    p.drawRect(QRectF(1.5, 5.5, 9, 5));
    p.setPen(pen(QColor(0, 100, 0), 2));
    p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(14.5, 8), QPointF(11, 12)}));
}

void drawExit(QPainter &p)
{
    // A door and an arrow leaving it.
    p.setPen(pen(QColor(100, 60, 20), 1.5));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(pen(QColor(200, 0, 0), 2));
    p.drawLine(QPointF(7, 8), QPointF(14, 8));
    p.drawPolyline(QPolygonF({QPointF(11.5, 5.5), QPointF(14, 8), QPointF(11.5, 10.5)}));
}

void drawFilter(QPainter &p)
{
    // A funnel.
    p.setPen(pen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(90, 140, 220));
    p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5),
                             QPointF(9.5, 13.5), QPointF(6.5, 14.5), QPointF(6.5, 8.5)}));
}

// Here x is the left edge whichever way the triangle points: with x = 6 it spans 6 to 11, the tip
// at 6 when left is true and at 11 otherwise. Pen and brush are the caller's.
void drawTriangle(QPainter &p, bool left, qreal x)
{
    const qreal tip = left ? x : x + 5;
    const qreal base = left ? x + 5 : x;
    p.drawPolygon(QPolygonF({QPointF(base, 3), QPointF(tip, 8), QPointF(base, 13)}));
}

void drawFirst(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    // The bar covers x 3 to 5 and the triangle starts at 6, leaving a gap of one unit.
    p.drawRect(QRectF(3, 3, 2, 10));
    drawTriangle(p, true, 6);
}

void drawPrevious(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    drawTriangle(p, true, 5);
}

void drawNext(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    drawTriangle(p, false, 6);
}

void drawPrint(QPainter &p)
{
    p.setPen(pen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5)); // paper
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(1.5, 6.5, 13, 6)); // body
    // Drawn after the body, whose grey fill would otherwise hide the sheet between y 10.5 and
    // 12.5.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4)); // printed sheet
}

} // namespace

ImageList *standardActionImages()
{
    // Pixmaps need a GUI application, so without a QApplication nothing is built or remembered,
    // and a later call can still succeed.
    if (g_standard || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return g_standard;
    auto *list = new ImageList(QCoreApplication::instance());
    // Position decides the index: drawSort is sixth and so answers to Sort = 5. An entry inserted
    // in the middle would shift all those after it away from their enum values.
    const QIcon icons[] = {
        painted(drawAdd),
        painted(drawModify),
        painted(drawDelete),
        fromStyle(QStyle::SP_DialogApplyButton, drawAccept),
        fromStyle(QStyle::SP_DialogCancelButton, drawCancel),
        painted(drawSort),
        painted(drawSearch),
        painted(drawSelect),
        painted(drawExit),
        painted(drawFilter),
        painted(drawFirst),
        painted(drawPrevious),
        painted(drawNext),
        painted(drawPrint),
    };
    for (const QIcon &icon : icons)
        list->add(icon);
    g_standard = list;
    return list;
}

} // namespace tolvana::ui
