#pragma once

#include "platform/data/DataLink.h"
#include "platform/platform_global.h"

#include <functional>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QWheelEvent;
class QWidget;

namespace tolvana::ui {

// What every data-aware control shares, written once: its link to one field (data source and
// field name), asking to edit before a change of the user's, the Esc rule, writing a pending
// value when the focus leaves, and the guard that tells the control's own changes from the
// user's. A control derives from its Qt widget first and from this second, and supplies only
// what differs: how it shows the field and how it writes its value.
//
// - Reading: the link calls readField() whenever the record or the field changes, inside the
//   reading guard (isReading()); a control's own changes to itself go inside it too.
// - Changing: a change of the user's asks to edit first (askEdit(), dropsChange()); with auto-edit
//   off (every entity's source) or a refusing dataset, the change is dropped or undone, and a
//   refusal with words is shown. A change the record took is marked with changedByUser().
// - Esc: see escape().
// - Leaving: see leave().
class TOLVANA_PLATFORM_EXPORT DataControl
{
public:
    virtual ~DataControl();
    DataControl(const DataControl &) = delete;
    DataControl &operator=(const DataControl &) = delete;

    data::DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(data::DataSource *source) { m_link->setDataSource(source); }
    QString fieldName() const { return m_link->fieldName(); }
    void setFieldName(const QString &name) { m_link->setFieldName(name); }
    data::Field *field() const { return m_link->field(); }
    data::DataLink *dataLink() const { return m_link; }
    // The widget this is the data side of.
    QWidget *dataWidget() const { return m_widget; }

    // Whether Esc has something to undo here now, and so stays with the control: a change not
    // yet written, or, in a control that remembers changes, one made since the last Esc.
    virtual bool escapePending() const;

protected:
    // `widget` is the control itself, fully built as a widget.
    explicit DataControl(QWidget *widget);

    // Shows the field of the current record; nothing (empty, unchecked, no choice) while the
    // dataset is closed or the field is missing.
    virtual void readField() = 0;
    // Writes the control's pending value into the field; throws to refuse it.
    virtual void writeField(data::Field &field) = 0;
    // Esc: the control shows the field's value again, dropping what is pending. Controls add
    // what the user should see (the text selected, a value of their own put back).
    virtual void restoreField();

    // Reads the field again, inside the reading guard.
    void showField();
    bool isReading() const { return m_reading > 0; }
    // While one lives, the control's changes to itself are not the user's.
    class Reading
    {
    public:
        explicit Reading(DataControl &control);
        ~Reading();
        Reading(const Reading &) = delete;
        Reading &operator=(const Reading &) = delete;

    private:
        DataControl &m_control;
    };

    // Asks the link to put the record into edit when the field cannot be written yet; a refusal
    // with words is shown over the control's window. Answers whether the field can be written.
    bool askEdit();
    // For a key, a composed text or a drop that would change the value: asks to edit, and when
    // that is refused takes the event so that nothing changes. Answers whether it was dropped.
    bool dropsChange(QEvent *event, bool changesValue);
    // Whether a key would change a text: typing, deleting, cutting, pasting, undoing.
    static bool changesText(const QKeyEvent *event);
    // Whether a key would choose another entry of a list: the arrows up and down, a page up or
    // down.
    static bool choosesInList(const QKeyEvent *event);
    // The wheel changes the value only while the field can be written; otherwise it goes on to
    // the parent (the form scrolls). Answers whether it was passed on.
    bool passesWheel(QWheelEvent *event) const;
    // A change of the user's that the record took: pending until written.
    void changedByUser();
    // From now on a change of the user's is remembered until Esc or until the record stops
    // being edited, written or not: the first Esc after it stays here.
    void rememberChanges() { m_remembers = true; }
    bool isUserModified() const { return m_userModified; }

    // Esc alone (the keypad's flag aside) is the undo key; Shift+Esc, Ctrl+Esc and the rest are
    // not. The key that undoes must be the very key that otherwise reaches the owner, or "the
    // first undoes, the second reaches the window" no longer holds: the field frames hand on
    // only a plain Esc, a dialog closes only on it, and the window's shortcut dispatcher asks
    // the focused control first only about it (ShortcutDispatcher::keepsKeyFromActions), so a
    // window action given Shift+Esc would run while the change stayed, and with no such action
    // a modified Esc would undo here and then never reach anyone.
    //
    // For the control's event(): claims the shortcut override of the undo key while something
    // is pending, so that no shortcut of the window takes it first. Answers whether it did.
    bool claimEscape(QEvent *event) const;
    // For the control's key handling: the undo key puts the field back (restoreField()) and
    // forgets a remembered change; it is taken when there was something to undo and left to the
    // owner otherwise. Answers whether the key was the undo key.
    bool escape(QKeyEvent *event);
    // For the key handling of a control made of buttons (a check box, a radio group): the undo
    // key as above, and Backspace, which asks to edit the record and goes no further. Answers
    // whether the key was one of them.
    bool buttonKey(QKeyEvent *event);

    // For the control's focus-out handling: writes a pending value. A refused value keeps the
    // focus (given back to `refocus`, the control itself by default, once it has arrived
    // elsewhere) and its message is shown; Abort stays silent. A value still pending when the
    // record is no longer edited (cancelled while it was typed) is dropped. A menu or list opening,
    // or another program's window taking over, writes nothing: the focus comes back. Answers
    // whether the focus really left with nothing pending, when the control shows the field
    // again as it does without the focus.
    bool leave(QFocusEvent *event, QWidget *refocus = nullptr);

private:
    QWidget *m_widget;
    data::DataLink *m_link;
    int m_reading = 0;
    bool m_remembers = false;
    bool m_userModified = false;
};

// Whether the key event is that key with no modifier; the keypad's Enter counts as Enter.
TOLVANA_PLATFORM_EXPORT bool isPlainKey(const QKeyEvent *event, int key);
TOLVANA_PLATFORM_EXPORT bool isEnterKey(const QKeyEvent *event);

// Tells the user why a value or an operation was refused: a warning box over the parent, or
// nothing where the environment variable TOLVANA_SILENT_MESSAGES is set (tests).
TOLVANA_PLATFORM_EXPORT void showDataError(QWidget *parent, const QString &message);

// Runs the function; what it throws is shown with showDataError, except Abort, which stays
// silent. Answers whether it completed.
TOLVANA_PLATFORM_EXPORT bool runReportingErrors(QWidget *parent,
                                                const std::function<void()> &function);

} // namespace tolvana::ui
