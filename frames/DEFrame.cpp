/*
 * Keeps a caption and the data controls beside it bound to one field, wide enough for both, and
 * passes plain Enter and Esc on to the owner. SetEntity binds the source, then reads caption,
 * required mark and minimum width from the field. The caption's text decides FShift, which feeds
 * the minimum width, and FrameResize lets derived frames place their controls. Keys of watched
 * controls enter through eventFilter and run through controlKeyDown and ControlERKeyDown to
 * OnReturn or OnEscape.
 */
#include "frames/DEFrame.h"

#include "entity/DataEntity.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataControl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>

using namespace tolvana;

TDEFrame::TDEFrame(QWidget *parent) : QFrame(parent), Label1(new QLabel(this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // The controls sit at fixed places in the designed height: a frame stretched by a layout
    // would leave them at its top and centre the caption below them.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(FDesignSize);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A double click on the caption is the caption's, not the frame's.
    Label1->installEventFilter(this);
    placeLabel();
}

TDEFrame::~TDEFrame() = default;

void TDEFrame::SetEntity(TDataEntity *Entity)
{
    if (!Entity) {
        SetDataSource(nullptr);
        return;
    }
    // The source goes first: getField below finds the field through the controls that have just
    // been given it.
    SetDataSource(Entity->Source);
    const data::Field *F = getField(0);
    if (F) {
        Label1->setText(F->displayName());
        bool required = F->isRequired();
        int width = F->displayWidth() + 68;
        // Runs only in a frame that overrides GetDataFieldCount, which answers 1 here. Two fields
        // with display widths 20 and 30 give 20 + 68 + 30 = 118.
        for (int i = 1; i < GetDataFieldCount(); ++i) {
            if (const data::Field *more = getField(i)) {
                required = required || more->isRequired();
                width += more->displayWidth();
            }
        }
        // Follows the field bound now: a frame bound again to a field that is not required loses
        // the mark.
        QFont font = Label1->font();
        font.setUnderline(required);
        Label1->setFont(font);
        FMinWidth = width;
        // Needed although fitCaption does it too: that one returns early while the shift stays the
        // same, and a new field's width would go unnoticed.
        fitMinimumWidth();
        fitCaption();
    }
    FrameResize();
}

void TDEFrame::fitCaption()
{
    if (FLabelPlace != LabelPlace::Left)
        return;
    const QString text = Label1->text();
    const int needed =
        text.isEmpty() ? 60 : QFontMetrics(Label1->font()).horizontalAdvance(text) + 6;
    // The caption has 60 pixels of its own, and the needed room includes a gap of 6. Text 84
    // pixels wide needs 90 and shifts by 30; text of 40 needs 46 and shifts by 0.
    const int shift = qMax(0, needed - 60);
    if (shift == FShift)
        return;
    // The controls already stand moved by the former shift, so they move by the difference alone:
    // from 30 to 0 they go back by 30.
    const int delta = shift - FShift;
    FShift = shift;
    // Direct children only: a widget deeper down moves with its parent and would otherwise be
    // moved twice.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != Label1)
            w->move(w->x() + delta, w->y());
    if (FMinWidth > 0 || !FPlaced.isEmpty())
        fitMinimumWidth();
    placeLabel();
    FrameResize();
}

void TDEFrame::keepRoomFor(const QList<QWidget *> &Controls)
{
    for (QWidget *w : Controls) {
        FPlaced << w;
        w->installEventFilter(this);
    }
    fitMinimumWidth();
}

void TDEFrame::fitMinimumWidth()
{
    // With FMinWidth 188 and a shift of 30 the field asks for 218; a control 145 wide at x 96 has
    // its right edge at 240 and asks for 240 + 1 + 4 = 245, which wins.
    int least = FMinWidth > 0 ? FMinWidth + FShift : 0;
    // isVisibleTo counts a control that is not hidden itself even while the frame is still hidden;
    // a deleted one has become null and drops out.
    for (const QPointer<QWidget> &w : std::as_const(FPlaced))
        if (w && w->isVisibleTo(this))
            least = qMax(least, w->geometry().right() + 1 + 4);
    if (least != minimumWidth())
        setMinimumWidth(least);
}

void TDEFrame::setFieldControls(const QList<ui::DataControl *> &Controls)
{
    FFieldControls = Controls;
}

// The key may have reached a child widget, such as a button in a radio group, so an ancestor
// counts as well as the widget itself.
ui::DataControl *TDEFrame::fieldControlOf(const QWidget *Widget) const
{
    for (ui::DataControl *c : FFieldControls) {
        QWidget *w = c->dataWidget();
        if (w == Widget || w->isAncestorOf(Widget))
            return c;
    }
    return nullptr;
}

void TDEFrame::SetDataSource(data::DataSource *Source)
{
    for (ui::DataControl *c : FFieldControls)
        c->setDataSource(Source);
}

void TDEFrame::SetDataField(int Index, const QString &Name)
{
    if (Index != 0)
        return;
    for (ui::DataControl *c : FFieldControls)
        c->setFieldName(Name);
}

data::Field *TDEFrame::getField(int Index) const
{
    if (Index != 0 || FFieldControls.isEmpty())
        return nullptr;
    const ui::DataControl *c = FFieldControls.first();
    if (data::Field *f = c->field())
        return f;
    return findByName(c->dataSource(), c->fieldName());
}

QString TDEFrame::getDataField(int Index) const
{
    return Index == 0 && !FFieldControls.isEmpty() ? FFieldControls.first()->fieldName()
                                                   : QString();
}

ui::Colour TDEFrame::getFieldColor() const
{
    return ui::fieldColour(FFieldControls.isEmpty() ? this : FFieldControls.first()->dataWidget());
}

void TDEFrame::setFieldColor(ui::Colour Value)
{
    for (ui::DataControl *c : FFieldControls)
        ui::setFieldColour(c->dataWidget(), Value);
}

void TDEFrame::DoEscape(bool &Handled)
{
    Handled = bool(OnEscape);
    if (Handled)
        OnEscape(this);
}

void TDEFrame::DoReturn(bool &Handled)
{
    Handled = bool(OnReturn);
    if (Handled)
        OnReturn(this);
}

bool TDEFrame::ControlERKeyDown(QKeyEvent *Key)
{
    const bool enter = ui::isPlainKey(Key, Qt::Key_Return);
    if (!enter && !ui::isPlainKey(Key, Qt::Key_Escape))
        return false;
    // Starts as true, so an override of DoReturn or DoEscape that leaves the flag alone counts as
    // having taken the key.
    bool Handled = true;
    if (enter)
        DoReturn(Handled);
    else
        DoEscape(Handled);
    if (Handled)
        Key->accept();
    return Handled;
}

bool TDEFrame::controlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    // A change of the user's not yet undone: the first Esc is the control's, to put it back.
    if (ui::isPlainKey(Key, Qt::Key_Escape)) {
        if (const ui::DataControl *c = fieldControlOf(Control); c && c->escapePending())
            return false;
    }
    return ControlERKeyDown(Key);
}

void TDEFrame::watchKeys(QWidget *Control)
{
    // TDERadioGroupFrame passes all its buttons again whenever they change, so one already watched
    // must not be listed twice.
    if (!Control || FWatched.contains(Control))
        return;
    FWatched << Control;
    Control->installEventFilter(this);
}

data::Field *TDEFrame::findByName(data::DataSource *Source, const QString &Name)
{
    data::Dataset *dataset = Source ? Source->dataset() : nullptr;
    return dataset && !Name.isEmpty() ? dataset->findField(Name) : nullptr;
}

void TDEFrame::FrameDblClick()
{
    if (FFormAction && FFormAction->isEnabled())
        FFormAction->execute();
}

void TDEFrame::SetFocus()
{
    // Any focus the control takes will do, not only the Tab stop: a read-only field's edit has
    // none, and the owner still brings the user to its frame.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus &&
            !w->focusProxy()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QSize TDEFrame::sizeHint() const
{
    return FDesignSize;
}

void TDEFrame::setDesignHeight(int Height)
{
    FDesignSize.setHeight(Height);
    resize(width(), Height);
    updateGeometry();
}

void TDEFrame::setLabelPlace(LabelPlace Place)
{
    FLabelPlace = Place;
    placeLabel();
}

void TDEFrame::placeLabel()
{
    if (FLabelPlace == LabelPlace::Left)
        Label1->setGeometry(0, 0, 60 + FShift, height());
    else
        Label1->setGeometry(0, 0, width(), 22);
}

bool TDEFrame::eventFilter(QObject *watched, QEvent *event)
{
    // True swallows the double click before it can pass on to the frame and run FormAction.
    if (watched == Label1)
        return event->type() == QEvent::MouseButtonDblClick;
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
        for (const QPointer<QWidget> &w : std::as_const(FPlaced))
            if (w == watched)
                fitMinimumWidth();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::KeyPress) {
        for (const QPointer<QWidget> &w : FWatched)
            if (w == watched)
                return controlKeyDown(w, static_cast<QKeyEvent *>(event));
    }
    return QFrame::eventFilter(watched, event);
}

void TDEFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeLabel();
    FrameResize();
}

void TDEFrame::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // A caption set straight on Label1 calls nothing here, so its width is measured again at each
    // showing.
    fitCaption();
    // Controls moved before the frame first showed tell of it only now.
    if (!FPlaced.isEmpty())
        fitMinimumWidth();
}

void TDEFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    FrameDblClick();
}
