#pragma once

#include "visual/tarsine_global.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class IDESearch;
class QLabel;
class QToolButton;

// The header of a window's filter or search panel: it collects the search controls of its panel
// (`ControlsPanel`), in the panel's child order, and expands or collapses the panel.
//
// Collecting looks at the panel's own children only: a text, code or radio control standing
// there, and the controls inside the search frames (the date-time frame gives its date picker,
// then its time picker). Nothing else is looked into.
//
// The header's height limits (`MinHeight`, `MaxHeight`; 0: none) are the panel's two sizes: the
// expand button shows while the header is below its maximum, the collapse button while the
// expand button is hidden and the header is above its minimum. A header that follows its
// parent's height (`Aligned`) expands and collapses the parent; otherwise itself.
class TARSINE_EXPORT TFilBusFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TFilBusFrame(QWidget *parent = nullptr);

    QWidget *ControlsPanel() const { return FControlsPanel; }
    // Collects the panel's search controls again (none when it is none).
    void SetControlsPanel(QWidget *Panel);
    const QList<IDESearch *> &SearchControls() const { return FSearchCtrls; }
    int SearchCount() const { return int(FSearchCtrls.size()); }

    // The height of what expands and collapses (the parent of a header that follows it) as a
    // whole, kept within the header's limits; a restored height is set this way.
    void setHolderHeight(int Height);
    int MinHeight() const { return FMinHeight; }
    int MaxHeight() const { return FMaxHeight; }
    void setHeightConstraints(int MinHeight, int MaxHeight);
    // Set, or laid out by its parent's layout (it then follows the parent's height).
    bool Aligned() const;
    void setAligned(bool Value) { FAligned = Value; }

    // Expands the panel when it can, else collapses it when it can; answers whether either
    // happened (the window's Ctrl+Shift+F8 for the filter, Ctrl+Shift+F7 for the search).
    bool ExpandCollapse();
    // Shows the button that applies to the header's height now.
    void FrameResize();
    void ExpandButtonClick();
    void CollapseButtonClick();

    QToolButton *ExpandButton;
    QToolButton *CollapseButton;
    QLabel *StaticText1;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHeight(int ClientHeight);
    // What the holder has around the header's client height.
    int holderExtra() const;

    QList<IDESearch *> FSearchCtrls;
    QList<QMetaObject::Connection> FWatching;
    QPointer<QWidget> FControlsPanel;
    int FMinHeight = 0;
    int FMaxHeight = 0;
    bool FAligned = false;
};
