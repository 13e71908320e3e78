#include "platform/ui/DataEdit.h"

#include "platform/data/FormatSettings.h"
#include "platform/ui/Cp1252Input.h"

#include <QKeyEvent>

namespace tolvana::ui {

DataEdit::DataEdit(QWidget *parent) : QLineEdit(parent), DataControl(this)
{
    connect(dataLink(), &data::DataLink::editingChanged, this, &DataEdit::updateReadOnly);
    connect(this, &QLineEdit::textEdited, this, [this] { changedByUser(); });
    refuseNonCp1252Input(this);
    showField();
}

void DataEdit::readField()
{
    const data::Field *f = dataLink()->isActive() ? field() : nullptr;
    QString shown;
    if (f) {
        try {
            shown = hasFocus() ? f->text() : f->displayText();
        } catch (...) {
            // A get-text handler that fails leaves the edit empty rather than stale.
        }
    }
    applyMask(f);
    setMaxLength(f && f->isText() && f->size() > 0 ? f->size() : 32767);
    setAlignment((f && f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Setting the same text would only move the cursor to the end.
    if (text() != shown) {
        setText(shown);
        // A value wider than the edit shows its beginning, not its end, until it is edited.
        if (!hasFocus())
            setCursorPosition(0);
    }
    setModified(false);
    updateReadOnly();
}

void DataEdit::writeField(data::Field &field)
{
    field.setText(m_mask.isEmpty() ? text() : m_mask.typedText(displayText()));
}

void DataEdit::applyMask(const data::Field *field)
{
    EditMask mask;
    if (field && hasFocus() && !field->editMask().isEmpty()) {
        const data::FormatValues formats = data::formatSettings().values();
        mask = editMask(field->editMask(), formats.dateSeparator, formats.timeSeparator);
    }
    const bool changed = mask.inputMask != m_mask.inputMask;
    m_mask = mask;
    if (changed)
        setInputMask(m_mask.inputMask);
}

void DataEdit::restoreField()
{
    DataControl::restoreField();
    selectAll();
}

void DataEdit::updateReadOnly()
{
    setReadOnly(!dataLink()->canModify());
}

bool DataEdit::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QLineEdit::event(event);
}

void DataEdit::keyPressEvent(QKeyEvent *event)
{
    if (escape(event) || dropsChange(event, changesText(event)))
        return;
    QLineEdit::keyPressEvent(event);
}

void DataEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (dropsChange(event, !event->commitString().isEmpty()))
        return;
    QLineEdit::inputMethodEvent(event);
}

void DataEdit::focusInEvent(QFocusEvent *event)
{
    // Text refused on the way out is still there to be corrected.
    if (!dataLink()->isModified())
        showField();
    QLineEdit::focusInEvent(event);
}

void DataEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (leave(event))
        showField(); // now as displayed
}

} // namespace tolvana::ui
