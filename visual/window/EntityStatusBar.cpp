/*
 * Draws three text panels by hand, from widths recomputed whenever a text, the font or the size
 * changes. The outer panels are measured from their texts and the middle one gets the remainder,
 * so it shrinks to nothing before the notice loses room. Painting and panelRect() read the same
 * stored widths, which keeps the reported and the drawn places equal.
 */
#include "visual/window/EntityStatusBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

const QColor NoticeBack(128, 0, 0);
const QColor NoticeText(255, 255, 0);
constexpr int NoticePanel = 2;
constexpr int Margin = 3; // above and below the text

} // namespace

TEntityStatusBar::TEntityStatusBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar1"));
    // The fixed height is the one sizeHint() gives: the font's height plus both margins.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateWidths();
}

void TEntityStatusBar::setPanelText(int index, const QString &text)
{
    // An unchanged text returns early, so repeating a hint costs no repaint.
    if (index < 0 || index >= PanelCount || m_texts[index] == text)
        return;
    m_texts[index] = text;
    updateWidths();
    update();
}

QString TEntityStatusBar::panelText(int index) const
{
    return index >= 0 && index < PanelCount ? m_texts[index] : QString();
}

int TEntityStatusBar::panelWidth(int index) const
{
    return index >= 0 && index < PanelCount ? m_widths[index] : 0;
}

QRect TEntityStatusBar::panelRect(int index) const
{
    if (index < 0 || index >= PanelCount)
        return {};
    const QRect client = contentsRect();
    int left = client.left();
    for (int i = 0; i < index; ++i)
        left += m_widths[i];
    return QRect(left, client.top(), m_widths[index], client.height());
}

void TEntityStatusBar::showHint(const QString &hint)
{
    setPanelText(1, hint);
}

QSize TEntityStatusBar::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The hint text is not counted, so a long hint does not ask for a wider window.
    return QSize(metrics.horizontalAdvance(m_texts[0]) + metrics.horizontalAdvance(m_texts[2]) * 2,
                 metrics.height() + 2 * Margin);
}

QSize TEntityStatusBar::minimumSizeHint() const
{
    // Zero width lets a layout make the bar narrower than its texts.
    return QSize(0, sizeHint().height());
}

// The notice keeps room for one and a half times its text (its bold face is wider than the bar's
// font it is measured with); panel 1, the hints, gets the rest.
void TEntityStatusBar::updateWidths()
{
    const QFontMetrics metrics(font());
    const int client = contentsRect().width();
    const int first = metrics.horizontalAdvance(m_texts[0]);
    // With a client width of 400, a first text of 60 and a notice text of 40, the panels get 60,
    // 280 and 60; at a client width of 100 they get 60, 0 and 40.
    const int notice = 3 * metrics.horizontalAdvance(m_texts[NoticePanel]) / 2;
    m_widths[0] = first;
    m_widths[1] = std::max(client - first - notice, 0);
    m_widths[2] = std::max(client - m_widths[0] - m_widths[1], 0);
}

void TEntityStatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateWidths();
}

void TEntityStatusBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateWidths();
        // The height in sizeHint() comes from the font, so the layout has to ask for it again.
        updateGeometry();
    }
}

void TEntityStatusBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect first = panelRect(0);
    painter.drawText(first, Qt::AlignLeft | Qt::AlignVCenter, m_texts[0]);
    const QRect hint = panelRect(1);
    // The clip keeps a centred hint wider than its panel off its neighbours; it is lifted before
    // the dividing lines are drawn.
    painter.save();
    painter.setClipRect(hint);
    painter.drawText(hint, Qt::AlignHCenter | Qt::AlignVCenter, m_texts[1]);
    painter.restore();
    // The panels are told apart by a line between them.
    painter.setPen(palette().color(QPalette::Mid));
    for (const QRect &panel : {first, hint})
        if (panel.width() > 0)
            painter.drawLine(panel.right(), panel.top() + 1, panel.right(), panel.bottom() - 1);
    paintNotice(painter, panelRect(NoticePanel));
}

void TEntityStatusBar::paintNotice(QPainter &painter, const QRect &rect) const
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, NoticeBack);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(NoticeText);
    // Measured in the bold face it is drawn with; a text of 75 in a panel of 60 gives a dx of -7.
    const QFontMetrics metrics(bold);
    const QString &text = m_texts[NoticePanel];
    // Integer division toward zero: a text wider than the panel starts left of it, clipped.
    const int dx = (rect.width() - metrics.horizontalAdvance(text)) / 2;
    const int dy = (rect.height() - metrics.height()) / 2;
    // Drawing at a point places the baseline there, hence the ascent added to the top.
    painter.drawText(QPoint(rect.left() + dx, rect.top() + dy + metrics.ascent()), text);
    painter.restore();
}
