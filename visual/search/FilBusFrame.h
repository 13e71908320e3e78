#pragma once

#include "visual/tarsine_global.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class IDESearch;
class QLabel;

// The header of a window's filter or search panel: it collects the search controls of its panel
// (`ControlsPanel`), in the panel's child order, and expands or collapses the panel.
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

    QLabel *StaticText1;

private:
    QList<IDESearch *> FSearchCtrls;
    QPointer<QWidget> FControlsPanel;
};
