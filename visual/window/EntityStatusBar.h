#pragma once

#include "visual/tarsine_global.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

// The status bar of an entity window: three panels side by side. Panel 0 is as wide as its text,
// panel 2 (the last) about one and a half times its own text, and panel 1 takes what is left.
// Panel 2 is the notice panel: bold yellow text on maroon, centred; panel 1 shows the hints.
class TARSINE_EXPORT TEntityStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 3;

    explicit TEntityStatusBar(QWidget *parent = nullptr);

    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    int panelWidth(int index) const;
    // Where the panel is drawn, in the bar's coordinates.
    QRect panelRect(int index) const;

    // Panel 1 shows the hint of what is under the mouse or has the focus.
    void showHint(const QString &hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateWidths();
    void paintNotice(QPainter &painter, const QRect &rect) const;

    std::array<QString, PanelCount> m_texts;
    std::array<int, PanelCount> m_widths{};
};
