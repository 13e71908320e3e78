/*
 * Gathers the search controls found among a panel's children and switches the panel between two
 * heights. Heights are reckoned as the header's client height; holderExtra() converts between that
 * and the full height of whatever is resized, which is the parent for an aligned header and the
 * header itself otherwise. Button clicks, restored heights and new limits go through setHeight(),
 * which ends by letting FrameResize() choose the button to show.
 */
#include "visual/search/FilBusFrame.h"

#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DERadioSearch.h"
#include "visual/search/DESearch.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"

#include <QLabel>
#include <QLayout>
#include <QToolButton>

namespace {

QToolButton *headerButton(QWidget *parent, const QString &name, Qt::ArrowType arrow,
                          const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setArrowType(arrow);
    // Both buttons share this spot, which works because FrameResize() never shows the two
    // together.
    button->setGeometry(0, 0, 16, 16);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->hide();
    return button;
}

// What a child of the panel gives, in order.
QList<IDESearch *> controlsOf(QObject *child)
{
    // TDESearchLookup derives from TDESearchEdit, so this cast finds code boxes too.
    if (auto *edit = qobject_cast<TDESearchEdit *>(child))
        return {edit};
    if (auto *frame = qobject_cast<TDESearchLookupFrame *>(child))
        return {frame->SearchLookup};
    if (auto *frame = qobject_cast<TDESearchEditFrame *>(child))
        return {frame->SearchEdit};
    if (auto *frame = qobject_cast<TDESearchCheckBoxFrame *>(child))
        return {frame->SearchCheckBox};
    if (auto *frame = qobject_cast<TDESearchDateTimeFrame *>(child))
        return {frame->DEDateTimeSearch1, frame->DEDateTimeSearch2};
    if (auto *radio = qobject_cast<TDERadioSearch *>(child))
        return {radio};
    return {};
}

} // namespace

TFilBusFrame::TFilBusFrame(QWidget *parent) : QFrame(parent)
{
    resize(126, 94);
    ExpandButton = headerButton(this, QStringLiteral("ExpandButton"), Qt::DownArrow,
                                QStringLiteral("Expandir"));
    CollapseButton = headerButton(this, QStringLiteral("CollapseButton"), Qt::UpArrow,
                                  QStringLiteral("Contraer"));
    connect(ExpandButton, &QToolButton::clicked, this, &TFilBusFrame::ExpandButtonClick);
    connect(CollapseButton, &QToolButton::clicked, this, &TFilBusFrame::CollapseButtonClick);
    StaticText1 = new QLabel(QStringLiteral("Filtrar/Buscar:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->move(18, 1);
    StaticText1->adjustSize();
}

void TFilBusFrame::SetControlsPanel(QWidget *Panel)
{
    FControlsPanel = Panel;
    FSearchCtrls.clear();
    // Without this, a second call would leave connections to controls that are no longer in the
    // list.
    for (const auto &c : FWatching)
        disconnect(c);
    FWatching.clear();
    if (!Panel)
        return;
    StaticText1->setBuddy(Panel);
    for (QObject *child : Panel->children())
        for (IDESearch *control : controlsOf(child)) {
            FSearchCtrls.append(control);
            // A control freed with its form before the header leaves the list.
            FWatching << connect(dynamic_cast<QObject *>(control), &QObject::destroyed, this,
                                 [this, control] { FSearchCtrls.removeAll(control); });
        }
    FrameResize();
}

void TFilBusFrame::setHeightConstraints(int MinHeight, int MaxHeight)
{
    // Negative limits become 0. With a maximum of 100, an aligned header 150 high shrinks to 100;
    // one that is not aligned keeps its height and only has its buttons updated.
    FMinHeight = qMax(0, MinHeight);
    FMaxHeight = qMax(0, MaxHeight);
    // A panel taller than it may now be comes down to its new maximum.
    if (FMaxHeight > 0 && contentsRect().height() > FMaxHeight && Aligned())
        setHeight(FMaxHeight);
    else
        FrameResize();
}

void TFilBusFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameResize();
}

void TFilBusFrame::FrameResize()
{
    // A header that follows its parent is as high as the parent lets it be, laid out or not.
    const int height = Aligned() && parentWidget() ? parentWidget()->height() - holderExtra()
                                                   : contentsRect().height();
    // With limits 20 and 94, a height of 50 shows only the expand button and 94 only the collapse
    // button.
    ExpandButton->setVisible(height < FMaxHeight);
    // isHidden() reports the explicit state even before the window is shown, when isVisible()
    // would still be false.
    CollapseButton->setVisible(ExpandButton->isHidden() && height > FMinHeight);
}

QSize TFilBusFrame::sizeHint() const
{
    return QSize(qMax(126, StaticText1->x() + StaticText1->sizeHint().width() + 4), 94);
}

QSize TFilBusFrame::minimumSizeHint() const
{
    // A zero height lets a layout collapse the header completely.
    return QSize(sizeHint().width(), 0);
}

bool TFilBusFrame::Aligned() const
{
    QWidget *parent = parentWidget();
    // indexOf() looks at the layout's direct items only; a header in a nested layout counts as
    // aligned only through setAligned().
    return FAligned || (parent && parent->layout() && parent->layout()->indexOf(this) >= 0);
}

int TFilBusFrame::holderExtra() const
{
    // The header's own frame, and, for a header that follows its parent, the parent's frame and
    // margins around it.
    int extra = height() - contentsRect().height();
    QWidget *holder = Aligned() ? parentWidget() : nullptr;
    if (holder) {
        // A frame width of 1 with margins of 2 above and below adds 2 + 4 = 6.
        if (auto *frame = qobject_cast<QFrame *>(holder))
            extra += 2 * frame->frameWidth();
        if (holder->layout()) {
            const QMargins m = holder->layout()->contentsMargins();
            extra += m.top() + m.bottom();
        }
    }
    return extra;
}

void TFilBusFrame::setHolderHeight(int Height)
{
    int client = Height - holderExtra();
    // The limits apply only when a maximum is set. The inner qMax() keeps the upper bound from
    // falling below the lower one, as qBound() requires. With 6 around the header, a height of 100
    // leaves 94, which a maximum of 80 cuts to 80.
    if (FMaxHeight > 0)
        client = qBound(FMinHeight, client, qMax(FMinHeight, FMaxHeight));
    setHeight(qMax(0, client));
}

void TFilBusFrame::setHeight(int ClientHeight)
{
    QWidget *target = Aligned() && parentWidget() ? parentWidget() : this;
    const int total = ClientHeight + holderExtra();
    // A widget in its parent's layout keeps the height it is given only as a fixed one.
    QWidget *holder = target->parentWidget();
    if (holder && holder->layout() && holder->layout()->indexOf(target) >= 0) {
        target->setFixedHeight(total);
        holder->layout()->activate();
    } else {
        target->resize(target->width(), total);
    }
    // The header follows its parent's new height now, not once the events are handled.
    if (target != this && target->layout())
        target->layout()->activate();
    FrameResize();
}

void TFilBusFrame::ExpandButtonClick()
{
    setHeight(FMaxHeight);
}

void TFilBusFrame::CollapseButtonClick()
{
    setHeight(FMinHeight);
}

bool TFilBusFrame::ExpandCollapse()
{
    if (!ExpandButton->isHidden()) {
        ExpandButton->click();
        // Going on would test the collapse button that this click may just have shown, and undo
        // the expansion.
        return true;
    }
    if (!CollapseButton->isHidden()) {
        CollapseButton->click();
        return true;
    }
    return false;
}
