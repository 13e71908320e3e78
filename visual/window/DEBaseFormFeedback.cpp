// What a window tells the user while they work: the status bar, the focus on the right field, the
// highlight of the field being edited and the bar of fields with invalid content.

#include "entity/DEGrid.h"
#include "frames/DEFrame.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataControl.h"
#include "platform/ui/FocusChain.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/EntityStatusBar.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

using tolvana::ui::Colour;

namespace {

// Inverts the stored bits, so applying it twice gives the first colour back. SetControlColor()
// relies on this to tell a request to restore from a request to highlight.
Colour complement(Colour colour)
{
    return Colour(~colour.stored());
}

} // namespace

void TDEBaseForm::UpdateStatus()
{
    StatusBar1->setPanelText(
        2, FDataEntity && FDataEntity->ReadOnly() ? QString::fromUtf8(RS_READ_ONLY) : QString());
}

// Gives the field a control shows: a data control's own field, a frame's first field, or an empty
// string for other widgets.
QString TDEBaseForm::getDataField(const QWidget *Control)
{
    if (auto *control = dynamic_cast<const tolvana::ui::DataControl *>(Control))
        return control->fieldName();
    if (auto *frame = qobject_cast<const TDEFrame *>(Control))
        return frame->getDataField(0);
    return {};
}

static bool showsField(QWidget *control, const QString &name)
{
    // A frame can show several fields and a match on one of them is enough, whereas getDataField()
    // would look only at the first.
    if (auto *frame = qobject_cast<TDEFrame *>(control)) {
        for (int i = 0; i < frame->DataFieldCount(); ++i)
            if (frame->getDataField(i).compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    return TDEBaseForm::getDataField(control).compare(name, Qt::CaseInsensitive) == 0;
}

// Moves the focus to the first control whose field has this name, ignoring case. A frame is found
// by its first field only, and without a match the pending focus target is left alone.
void TDEBaseForm::SetFieldFocus(const QString &FieldName)
{
    for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
        if (!control)
            continue;
        const QString name = qobject_cast<TDEFrame *>(control.data())
                                 ? static_cast<TDEFrame *>(control.data())->getDataField(0)
                                 : getDataField(control);
        if (name.compare(FieldName, Qt::CaseInsensitive) == 0) {
            FFocusable = control;
            FocusTimerTimer();
            return;
        }
    }
}

// When the entity is being edited, sends the focus to the control of the first visible, writable
// field. Back in browse state, or without a dataset, it stops the retries instead.
void TDEBaseForm::DataSetChanged(TDataEntity *Sender)
{
    if (!Sender)
        return;
    tolvana::data::Dataset *dataset = Sender->Source->dataset();
    if (!dataset || Sender->Source->state() == tolvana::data::DatasetState::Browse) {
        FocusTimer->stop();
        return;
    }
    if (!dataset->isEditing())
        return;
    for (tolvana::data::Field *field : dataset->fields()) {
        if (!field->isVisible() || field->isReadOnly())
            continue;
        for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
            if (control && showsField(control, field->fieldName())) {
                FFocusable = control;
                FocusTimerTimer();
                return;
            }
        }
        // Only one field is considered. With ID read-only, then NAME and CITY, the search is for
        // NAME; if no control shows it, the focus stays where it is.
        return;
    }
}

// Tries to focus FFocusable and checks whether that worked. The first try is a direct call from
// SetFieldFocus() or DataSetChanged(); if the focus did not arrive, the timer is left running.
void TDEBaseForm::FocusTimerTimer()
{
    // The target is kept when the window is hidden or inactive, so a later call can still use it.
    if (!isVisible() || !isActiveWindow()) {
        FocusTimer->stop();
        return;
    }
    try {
        if (!FFocusable) {
            FocusTimer->stop();
            return;
        }
        // For a frame the wanted control is its own first one.
        QWidget *target = FFocusable;
        if (!FocusFirst(target) && target->focusPolicy() != Qt::NoFocus)
            target->setFocus(Qt::OtherFocusReason);
        QWidget *focus = QApplication::focusWidget();
        // What counts is where the focus really is: on the target, or on a widget inside it, as
        // happens with a frame.
        const bool arrived = focus && (focus == target || target->isAncestorOf(focus));
        if (arrived) {
            FocusTimer->stop();
            FFocusable = nullptr;
        } else if (!FocusTimer->isActive()) {
            FocusTimer->start();
        }
    } catch (...) {
        // Stopping here keeps a failing attempt from being repeated at each tick.
        FocusTimer->stop();
    }
}

bool TDEBaseForm::FocusFirst(QWidget *Parent)
{
    return tolvana::ui::focusFirst(Parent);
}

// Changes the highlight colour and hooks or unhooks the frames and basic data controls to match.
// The "none" colour unhooks them, so focusChanged() no longer finds them.
void TDEBaseForm::SetHighlighting(Colour Color)
{
    if (Color == FHighlighting)
        return;
    FHighlighting = Color;
    for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
        if (!control)
            continue;
        if (qobject_cast<TDEFrame *>(control.data()) || dbControlIndex(control, maxbasicindex) >= 0)
            hookHighlight(control, !Color.isNone());
    }
}

void TDEBaseForm::hookHighlight(QWidget *Control, bool Hook)
{
    // Dropping the control's old entry before adding it keeps it in the list at most once;
    // pointers to destroyed widgets are cleared out on the same pass.
    FHooked.removeIf([Control](const QPointer<QWidget> &w) { return !w || w == Control; });
    if (Hook)
        FHooked.append(Control);
}

// Finds the hooked control that is the widget or contains it, so an editor inside a frame counts
// as the frame. A null widget gives null.
QWidget *TDEBaseForm::dbControlHolding(QWidget *Widget) const
{
    for (const QPointer<QWidget> &control : FHooked)
        if (control && Widget && (control == Widget || control->isAncestorOf(Widget)))
            return control;
    return nullptr;
}

// Entering and leaving a field control: the focus moving from one hooked control to another.
void TDEBaseForm::focusChanged(QWidget *Old, QWidget *Now)
{
    QWidget *left = dbControlHolding(Old);
    QWidget *entered = dbControlHolding(Now);
    // Moving between two editors of one frame gives the same control twice, so nothing is
    // recoloured; nor is it when neither side is hooked.
    if (left == entered)
        return;
    if (left) {
        // The complement of the colour used on entering asks for the remembered one back.
        SetControlColor(left, complement(FLastHighlight));
    }
    if (entered) {
        // The colour used on entering is remembered because FHighlighting may be changed before
        // the control is left.
        FLastHighlight = FHighlighting;
        SetControlColor(entered, FHighlighting);
    }
}

// Sets a colour or restores the remembered one. Entering a white control with yellow paints it
// yellow and remembers white; leaving passes the complement of yellow, whose complement equals the
// current yellow, so white comes back. There is a single remembered colour, which is why
// focusChanged() handles the control being left before the one entered.
void TDEBaseForm::SetControlColor(QWidget *Control, Colour Color)
{
    Colour old = Colour::none();
    auto choose = [&](Colour current) {
        old = current;
        return current == complement(Color) ? FLastControlColor : Color;
    };
    if (auto *frame = qobject_cast<TDEFrame *>(Control)) {
        frame->setFieldColor(choose(frame->FieldColor()));
    } else if (dbControlIndex(Control, maxcolorindex) >= 0) {
        tolvana::ui::setFieldColour(Control, choose(tolvana::ui::fieldColour(Control)));
    }
    FLastControlColor = old;
}

// Keeps the invalid-fields action and its bar in step with the entity. The bar shows the count and
// the first message, and its tooltip joins the messages: with three invalid fields, numbers 0, 1
// and 2.
void TDEBaseForm::AInvalidosUpdate()
{
    AInvalidos->setEnabled(FDataEntity != nullptr);
    if (!FDataEntity) {
        Panel5->setVisible(false);
        return;
    }
    const int count = FDataEntity->InvalidCount();
    AInvalidos->setVisible(count > 0);
    AInvalidos->setCaption(QStringLiteral("Hay %1 campo/s cuyo contenido no es válido").arg(count));
    AInvalidos->setHint(FDataEntity->GetInvalidMessage(0));
    Panel5->setVisible(AInvalidos->isVisible());
    Panel5->setText(AInvalidos->caption() + QStringLiteral(": ") + AInvalidos->hint());
    QString hint = FDataEntity->GetInvalidMessage(0);
    for (int i = 1; i < count; ++i)
        hint += QLatin1Char('\r') + FDataEntity->GetInvalidMessage(i);
    Panel5->setToolTip(hint);
}

// Takes the focus to the first invalid field, through the first frame or basic data control that
// shows it. If none does, the field's own focus control is used when it has one.
void TDEBaseForm::AInvalidosExecute()
{
    if (!FDataEntity || FDataEntity->InvalidCount() == 0)
        return;
    tolvana::data::Field *field = FDataEntity->GetInvalidField(0);
    if (!field)
        return;
    const QString name = field->fieldName();
    for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
        if (!control)
            continue;
        const bool frame = qobject_cast<TDEFrame *>(control.data()) != nullptr;
        if (!frame && dbControlIndex(control, maxbasicindex) < 0)
            continue;
        if (showsField(control, name)) {
            if (frame)
                static_cast<TDEFrame *>(control.data())->SetFocus();
            else
                control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (QWidget *own = field->focusControl())
        own->setFocus(Qt::OtherFocusReason);
}

bool TDEBaseForm::event(QEvent *event)
{
    // The hints of the controls and actions under the pointer go to the status bar's middle
    // panel, leaving the others as they are.
    if (event->type() == QEvent::StatusTip) {
        StatusBar1->showHint(static_cast<QStatusTipEvent *>(event)->tip());
        // Returning true ends the handling here, so QMainWindow does not also show the tip in its
        // own way.
        return true;
    }
    return QMainWindow::event(event);
}

// Watches three widgets. The grid and control panel events are only observed and go on to their
// widget, while a mouse release on Panel5 works as a click and is consumed.
bool TDEBaseForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DEGrid1 && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Qt reports a negative old width for a widget's first resize, which is ignored. Only the
        // first real change is kept until the flag is reset: going from 400 to 380 to 350 leaves
        // 400 as the width before.
        if (!FGridResized && resize->oldSize().width() >= 0 &&
            resize->oldSize().width() != resize->size().width()) {
            FGridWidthBefore = resize->oldSize().width();
            FGridResized = true;
        }
        return false;
    }
    // A new layout matters only when the panel's content needs more width than the visible part of
    // ControlBox offers.
    if (watched == ControlPanel && event->type() == QEvent::LayoutRequest && isVisible() &&
        ControlPanel->minimumSizeHint().width() > ControlBox->viewport()->width()) {
        ControlBoxResize();
        return false;
    }
    if (watched == Panel5 && event->type() == QEvent::MouseButtonRelease) {
        AInvalidosExecute();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
