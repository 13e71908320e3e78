/*
 * Maps a field's text to a position in a list and back. DataChange looks the text up in FValues
 * and selects the entry at that position; writeField takes the current position and writes the
 * text found there. Between the two, userChose asks for the record to be editable, then marks the
 * choice as pending or puts the field's own back. Changes made by the program run under a Reading
 * guard, which userChose checks so as not to take them for the user's.
 */
#include "frames/DBValueComboBox.h"

#include "platform/data/Field.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

using namespace tolvana;

TValueComboBase::TValueComboBase(QWidget *parent) : QComboBox(parent), DataControl(this)
{
    // This signal comes only from the user's choosing, even of the entry already shown;
    // setCurrentIndex does not raise it.
    connect(this, &QComboBox::activated, this, &TValueComboBase::userChose);
}

QStringList TValueComboBase::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TValueComboBase::SetItems(const QStringList &Value)
{
    {
        const Reading reading(*this);
        clear();
        addItems(Value);
    }
    // Filling an emptied box without an edit part makes its first entry current, so the choice has
    // to be taken from the field again.
    showField();
}

void TValueComboBase::setValues(const QStringList &Value)
{
    FValues = Value;
    // The same field text may stand at another position in the new list.
    showField();
}

// With three items and the values "A" and "B", position 1 gives "B", while position 2, or -1 for
// no choice, gives empty text.
QString TValueComboBase::getValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < FValues.size() ? FValues.at(i) : QString();
}

void TValueComboBase::setValue(const QString &Value)
{
    const Reading reading(*this);
    // The match is exact, case included, and the first of equal entries wins. An absent text gives
    // -1, which is no choice.
    setCurrentIndex(FValues.indexOf(Value));
}

void TValueComboBase::writeField(data::Field &F)
{
    F.setText(getValue());
}

void TValueComboBase::DataChange()
{
    const data::Field *f = dataLink()->isActive() ? field() : nullptr;
    QString text;
    if (f) {
        try {
            text = f->text();
        } catch (...) {
            // A get-text handler that fails shows no choice rather than a stale one.
        }
    }
    setValue(f && !f->isNull() ? text : QString());
    // A null field was looked up as empty text, which FValues may contain; this keeps null from
    // showing that entry.
    if (!f || f->isNull() || !FValues.contains(text))
        setCurrentIndex(-1);
}

void TValueComboBase::userChose()
{
    if (isReading() || !field())
        return;
    if (!askToChange()) {
        showField();
        return;
    }
    changedByUser();
}

bool TValueComboBase::askToChange()
{
    // FReadOnly is tested first, so a read-only control never puts the record into editing.
    return !FReadOnly && askEdit();
}

void TValueComboBase::showPopup()
{
    if (askToChange())
        QComboBox::showPopup();
}

bool TValueComboBase::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QComboBox::event(event);
}

void TValueComboBase::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    // Without an edit part, the first and last entries and typed letters choose too.
    const int key = event->key();
    // These keys must ask before the base class acts on them. Tab has no printable text and Ctrl+C
    // is excluded by its modifier, so both go on without asking for an edit.
    const bool chooses = choosesInList(event) || key == Qt::Key_Home || key == Qt::Key_End ||
                         key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                         (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                          !(event->modifiers() & Qt::ControlModifier));
    if (chooses && !askToChange()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TValueComboBase::wheelEvent(QWheelEvent *event)
{
    if (!passesWheel(event))
        QComboBox::wheelEvent(event);
}

void TValueComboBase::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    leave(event);
}

// ---- TDBValueComboBox

TDBValueComboBox::TDBValueComboBox(QWidget *parent) : TValueComboBase(parent)
{
    // Turned on here and not in the base class: the indirect box offers no `Modified`.
    rememberChanges();
}

void TDBValueComboBox::DataChange()
{
    TValueComboBase::DataChange();
    update();
    // The choice is already set, so a handler reading Value() gets the new one.
    if (OnDataChange)
        OnDataChange(this);
}

// ---- TDBIndirectComboBox

TDBIndirectComboBox::TDBIndirectComboBox(QWidget *parent) : TValueComboBase(parent)
{
    connect(dataLink(), &data::DataLink::editingChanged, this,
            &TDBIndirectComboBox::updateEditPart);
}

void TDBIndirectComboBox::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    updateEditPart();
}

void TDBIndirectComboBox::updateEditPart()
{
    // There is a line edit only while the box is editable.
    if (QLineEdit *edit = lineEdit())
        edit->setReadOnly(FReadOnly || !dataLink()->canModify());
}

void TDBIndirectComboBox::DataChange()
{
    // An open list is the user's: it is brought up to date when it closes.
    if (view() && view()->isVisible())
        return;
    TValueComboBase::DataChange();
    updateEditPart();
}

void TDBIndirectComboBox::hidePopup()
{
    // The list must be closed before the field is shown, because DataChange does nothing while it
    // is visible. If the record can be modified, the field is not shown again, so an entry just
    // picked is not replaced by the old value.
    TValueComboBase::hidePopup();
    if (!dataLink()->canModify())
        showField();
}

void TDBIndirectComboBox::restoreField()
{
    TValueComboBase::restoreField();
    // Selected after the text is restored, so that typing replaces it.
    if (QLineEdit *edit = lineEdit())
        edit->selectAll();
}
