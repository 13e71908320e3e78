#pragma once

#include "platform/platform_global.h"
#include "platform/ui/DataControl.h"
#include "platform/ui/EditMask.h"

#include <QLineEdit>

namespace tolvana::ui {

// The data-aware line edit; the other data-aware controls behave the same way.
//
// - It shows one field of the current record: its display text while the edit does not have the
//   focus, its editing text while it has it. It reads the field again whenever the record or the
//   field changes, and stays empty while the dataset is closed.
// - It is read-only whenever the field cannot be changed now: the record is not being edited, or
//   the field is read-only or calculated. A key that would change the text asks the link to edit
//   the record; where the data source has auto-edit off (the default) or the dataset refuses, the
//   key is dropped. Keys that only move or copy work as usual.
// - What the user types stays in the edit, pending, until the focus leaves it or the record is
//   posted; then it is written into the field. A value the field refuses (text that does not
//   convert, a validate handler that throws) keeps the focus in the edit with the text as typed,
//   and its message is shown (Abort stays silent).
// - Esc with a value pending puts the field's value back, selects the text and goes no further;
//   Esc with nothing pending goes on to the owner (the dialog closes, the owner's cancel runs). A
//   first Esc undoes, a second reaches the owner (the undo key: DataControl::escape()).
// - Text fields limit the length to the field's size; numbers are aligned right.
// - A field with an edit mask is typed into the mask's places while the edit has the focus (the
//   display text shows as it is); the text typed, cut to the places filled, goes to the field, and
//   nothing typed at all reads as an empty text.
// - A character that Windows-1252 cannot carry is refused as it is typed, pasted or dropped, with
//   a message naming it; the text stays as it was (Cp1252Input.h).
class TOLVANA_PLATFORM_EXPORT DataEdit : public QLineEdit, public DataControl
{
    Q_OBJECT
public:
    explicit DataEdit(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;
    void restoreField() override;

private:
    void updateReadOnly();
    void applyMask(const data::Field *field);

    EditMask m_mask;
};

} // namespace tolvana::ui
