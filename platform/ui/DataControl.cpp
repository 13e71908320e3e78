/*
 * Joins an editing widget to a database field through a DataLink. The link's signals bring the
 * field into the widget by showField, and its update callback takes the widget's content back by
 * writeField. Before a user's change the record is asked into edit mode (askEdit), and
 * changedByUser then marks the link modified. Escape restores the field, while leave writes the
 * record when the focus goes. Errors on the way are caught and shown in a message box unless the
 * refusal is silent.
 */
#include "platform/ui/DataControl.h"

#include "platform/data/DataError.h"
#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace tolvana::ui {

DataControl::DataControl(QWidget *widget) : m_widget(widget), m_link(new data::DataLink(widget))
{
    m_link->setControl(widget);
    m_link->onUpdateData = [this](data::Field &field) { writeField(field); };
    QObject::connect(m_link, &data::DataLink::dataChanged, widget, [this] { showField(); });
    QObject::connect(m_link, &data::DataLink::controlsEnabledChanged, widget, &QWidget::setEnabled);
    // Posted or cancelled: nothing is left to undo.
    QObject::connect(m_link, &data::DataLink::editingChanged, widget, [this](bool editing) {
        if (!editing)
            m_userModified = false;
    });
}

DataControl::~DataControl()
{
    // Before QWidget's destructor, which the link's signals must not reach.
    delete m_link;
}

// m_userModified lasts until Escape or the end of editing, so a change can still be pending when
// the link no longer reports one.
bool DataControl::escapePending() const
{
    return m_userModified || m_link->isModified();
}

void DataControl::restoreField()
{
    m_link->reset();
}

void DataControl::showField()
{
    const Reading reading(*this);
    readField();
}

// A count and not a flag, so that a nested read does not end the outer one: 1, 2, 1, 0. The
// destructor lowers it also when readField throws.
DataControl::Reading::Reading(DataControl &control) : m_control(control)
{
    ++m_control.m_reading;
}

DataControl::Reading::~Reading()
{
    --m_control.m_reading;
}

bool DataControl::askEdit()
{
    if (m_link->canModify())
        return true;
    // Stays false when edit() throws, so a reported error and a plain refusal look the same to the
    // caller.
    bool editing = false;
    runReportingErrors(m_widget->window(), [&] { editing = m_link->edit(); });
    return editing;
}

// True means the event is used up and the caller must not apply it. Accepting it keeps it from
// going on to the parent widget.
bool DataControl::dropsChange(QEvent *event, bool changesValue)
{
    if (!changesValue || askEdit())
        return false;
    event->accept(); // the record cannot be edited now
    return true;
}

bool DataControl::changesText(const QKeyEvent *event)
{
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteCompleteLine})
        if (event->matches(key))
            return true;
    // These two count with any modifiers, also in combinations that match none of the sequences
    // above.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString typed = event->text();
    // Arrow keys bring no text and Tab brings an unprintable character, so neither counts as
    // typing.
    return !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
}

bool DataControl::choosesInList(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Unlike dropsChange this never asks for edit mode: turning the wheel over a control that is not
// being edited goes on to the parent, which may scroll.
bool DataControl::passesWheel(QWheelEvent *event) const
{
    if (m_link->canModify())
        return false;
    event->ignore();
    return true;
}

void DataControl::changedByUser()
{
    m_link->setModified();
    if (m_remembers)
        m_userModified = true;
}

// Qt sends ShortcutOverride before it looks for a shortcut. Accepting it makes Escape arrive as an
// ordinary key press, which escape can handle, instead of triggering a shortcut on that key.
bool DataControl::claimEscape(QEvent *event) const
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isPlainKey(key, Qt::Key_Escape) || !escapePending())
        return false;
    key->accept();
    return true;
}

bool DataControl::escape(QKeyEvent *event)
{
    if (!isPlainKey(event, Qt::Key_Escape))
        return false;
    // Read before the flag is cleared and the field restored, since both can change the answer.
    // With nothing pending the key is left unaccepted and goes on to the parent, though the result
    // is still true.
    const bool pending = escapePending();
    m_userModified = false;
    restoreField();
    event->setAccepted(pending);
    return true;
}

bool DataControl::buttonKey(QKeyEvent *event)
{
    if (escape(event))
        return true;
    if (event->key() != Qt::Key_Backspace)
        return false;
    // The answer is not needed: Backspace is accepted whether or not the record can be edited.
    askEdit();
    event->accept();
    return true;
}

// True means the focus has left with nothing still to write. False means either that a popup or
// another window took it for a while, with the change left as it is, or that the record refused
// the value and the focus will return.
bool DataControl::leave(QFocusEvent *event, QWidget *refocus)
{
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return false;
    if (!m_link->isModified())
        return true;
    // The record stopped being edited while the text was being typed: it was cancelled (the
    // window's buttons take no focus, so the focus leaves only afterwards, when the controls are
    // switched off). What was typed is dropped; a post has written it already.
    if (!m_link->canModify()) {
        m_link->reset();
        return true;
    }
    data::Refusal refusal;
    try {
        m_link->updateRecord();
        return true;
    } catch (...) {
        refusal = data::currentRefusal();
    }
    // The focus is still on its way to the next widget: it comes back once it has arrived.
    QPointer<QWidget> target(refocus ? refocus : m_widget);
    QMetaObject::invokeMethod(
        target,
        [target, refusal] {
            if (!target)
                return;
            target->setFocus(Qt::OtherFocusReason);
            if (!refusal.silent)
                showDataError(target->window(), refusal.message);
        },
        Qt::QueuedConnection);
    return false;
}

// The keypad modifier is ignored, as the keypad's Enter carries it. Asking for Key_Return accepts
// either Enter key.
bool isPlainKey(const QKeyEvent *event, int key)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return)
        return mods == Qt::NoModifier && isEnterKey(event);
    return mods == Qt::NoModifier && event->key() == key;
}

bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void showDataError(QWidget *parent, const QString &message)
{
    // Being set is enough, even to an empty value. The message is then dropped and the caller
    // continues at once, where the box would wait for an answer.
    if (qEnvironmentVariableIsSet("TOLVANA_SILENT_MESSAGES"))
        return;
    // The system's own words on its one button, not the toolkit's English "OK".
    QMessageBox box(QMessageBox::Warning, Application::title(), message, QMessageBox::NoButton,
                    parent);
    box.setDefaultButton(box.addButton(QStringLiteral("&Aceptar"), QMessageBox::AcceptRole));
    box.exec();
}

bool runReportingErrors(QWidget *parent, const std::function<void()> &function)
{
    try {
        function();
        return true;
    } catch (...) {
        // Asked inside the handler, while the exception is still the current one.
        const data::Refusal refusal = data::currentRefusal();
        if (!refusal.silent)
            showDataError(parent, refusal.message);
        return false;
    }
}

} // namespace tolvana::ui
