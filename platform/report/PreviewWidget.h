#pragma once

#include "platform/platform_global.h"
#include "platform/report/PreparedReport.h"

#include <QScrollArea>

namespace tolvana::report {

// Shows one page of a prepared report at a time, at a zoom, through the one renderer.
class TOLVANA_PLATFORM_EXPORT PreviewWidget : public QScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode { Factor, WholePage, PageWidth };

    explicit PreviewWidget(QWidget *parent = nullptr);
    ~PreviewWidget() override;

    const PreparedReport &report() const { return m_report; }
    void setReport(const PreparedReport &report);

    int pageCount() const { return int(m_report.pages.size()); }
    int currentPage() const { return m_page; } // from 1; 0 without pages
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    // Device pixels per design unit at the zoom now.
    double scale() const;
    // 1.0 is the page's real size on the screen.
    void setZoomFactor(double factor);
    void setZoomMode(ZoomMode mode);

signals:
    void currentPageChanged(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;
    void relayout();

    PreparedReport m_report;
    int m_page = 0;
    ZoomMode m_mode = ZoomMode::Factor;
    double m_factor = 1.0;
    Canvas *m_canvas;
};

} // namespace tolvana::report
