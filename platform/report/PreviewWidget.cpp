/*
 * Draws one page of a report on a canvas inside a scroll area. Setting a report, page or zoom
 * changes the stored state and calls relayout(), which sizes the canvas from scale() and asks for
 * a repaint; the canvas then reads page and scale back from its owner and hands the page to
 * renderPage(). m_page counts from 1 and is 0 exactly when there are no pages, so it must be
 * tested before m_page - 1 is used as an index.
 */
#include "platform/report/PreviewWidget.h"

#include "platform/report/Renderer.h"
#include "platform/report/ReportTemplate.h"

#include <QPainter>
#include <QScrollBar>

namespace tolvana::report {

namespace {
constexpr int margin = 10;
}

class PreviewWidget::Canvas : public QWidget
{
public:
    explicit Canvas(PreviewWidget *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().dark());
        const int page = m_owner->currentPage();
        if (page < 1)
            return;
        const PreparedPage &shown = m_owner->report().pages[page - 1];
        const double scale = m_owner->scale();
        const QRectF paper(margin, margin, shown.size.width() * scale, shown.size.height() * scale);
        painter.fillRect(paper.translated(3, 3), Qt::black);
        painter.fillRect(paper, Qt::white);
        // renderPage() draws from the page's own corner, hence the shift; the clip keeps items
        // that reach past the page off the shadow and margin.
        painter.translate(paper.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), paper.size()));
        renderPage(shown, painter, scale);
    }

private:
    PreviewWidget *m_owner;
};

PreviewWidget::PreviewWidget(QWidget *parent) : QScrollArea(parent), m_canvas(new Canvas(this))
{
    setObjectName(QStringLiteral("frPreview1"));
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    relayout();
}

PreviewWidget::~PreviewWidget() = default;

void PreviewWidget::setReport(const PreparedReport &report)
{
    m_report = report;
    m_page = m_report.pages.isEmpty() ? 0 : 1;
    relayout();
    // Sent even when the number stays the same, since the page count may differ.
    emit currentPageChanged(m_page);
}

void PreviewWidget::setCurrentPage(int page)
{
    // With 5 pages, 9 becomes 5 and 0 becomes 1; without pages the result is 0.
    page = std::clamp(page, pageCount() ? 1 : 0, pageCount());
    if (page == m_page)
        return;
    m_page = page;
    relayout();
    verticalScrollBar()->setValue(0);
    emit currentPageChanged(m_page);
}

double PreviewWidget::scale() const
{
    const double real = logicalDpiY() / (unitsPerMillimetre * 25.4);
    const QSizeF page = m_page ? m_report.pages[m_page - 1].size : QSizeF(756, 1069.2);
    const QSize room = viewport()->size() - QSize(2 * margin, 2 * margin);
    switch (m_mode) {
    case ZoomMode::WholePage:
        // An 820 by 620 viewport leaves 800 by 600; a page of 400 by 600 units then gives min(2,
        // 1) = 1.
        return std::max(0.05, std::min(room.width() / page.width(), room.height() / page.height()));
    case ZoomMode::PageWidth:
        return std::max(0.05, room.width() / page.width());
    case ZoomMode::Factor:
        break;
    }
    return real * m_factor;
}

void PreviewWidget::setZoomFactor(double factor)
{
    m_mode = ZoomMode::Factor;
    m_factor = factor;
    relayout();
}

void PreviewWidget::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    relayout();
}

void PreviewWidget::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A fixed factor does not depend on the viewport's size.
    if (m_mode != ZoomMode::Factor)
        relayout();
}

void PreviewWidget::relayout()
{
    const QSizeF page = m_page ? m_report.pages[m_page - 1].size : QSizeF(0, 0);
    const double s = scale();
    m_canvas->resize(int(page.width() * s) + 2 * margin, int(page.height() * s) + 2 * margin);
    m_canvas->update();
}

} // namespace tolvana::report
