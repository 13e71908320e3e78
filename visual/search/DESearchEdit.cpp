/*
 * Turns the text typed into a line edit into a search value and operator for the bound field. Key
 * presses are screened one character at a time, and Enter checks the whole text before the search
 * fires. The length limit is examined again when the binding's active state changes or another
 * field is set, and the letter case is applied after user edits.
 */
#include "visual/search/DESearchEdit.h"

#include "platform/data/DataError.h"
#include "platform/data/Field.h"
#include "platform/ui/Cp1252Input.h"
#include "platform/ui/DataControl.h"

#include <QApplication>
#include <QKeyEvent>

using namespace tolvana;

TDESearchEdit::TDESearchEdit(QWidget *parent) : TDESearchControl<QLineEdit>(parent)
{
    ui::refuseNonCp1252Input(this);
    connect(binding(), &TDESearchBinding::activeChanged, this, &TDESearchEdit::ResetMaxLength);
    // textEdited comes from user edits only, so the setText() inside applyCharCase() does not call
    // the slot again.
    connect(this, &QLineEdit::textEdited, this, &TDESearchEdit::applyCharCase);
    setMaxLength(0);
}

void TDESearchEdit::SetDataField(const QString &Name)
{
    ResetMaxLength();
    TDESearchControl<QLineEdit>::SetDataField(Name);
}

QVariant TDESearchEdit::GetValue() const
{
    const QString value = text();
    // Returned before the operator is looked at, so LIKE never yields a bare "%". With "AB" typed,
    // LIKE gives "AB%" and OLIKE gives "%AB%".
    if (value.isEmpty())
        return QString();
    const QString op = operation().trimmed().toUpper();
    if (op == QLatin1String("LIKE"))
        return value + QLatin1Char('%');
    if (op == QLatin1String("OLIKE"))
        return QLatin1Char('%') + value + QLatin1Char('%');
    return value;
}

QString TDESearchEdit::GetOperation() const
{
    const QString op = operation();
    return op.trimmed().compare(QLatin1String("OLIKE"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("LIKE")
               : op;
}

void TDESearchEdit::Clear()
{
    clear();
}

void TDESearchEdit::setMaxLength(int Value)
{
    FMaxLength = qMax(0, Value);
    // 32767 is QLineEdit's own default limit, so 0 or a negative value restores it.
    QLineEdit::setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TDESearchEdit::setCharCase(TEditCharCase Value)
{
    FCharCase = Value;
    applyCharCase();
}

void TDESearchEdit::applyCharCase()
{
    if (FCharCase == ecNormal)
        return;
    const QString cased = FCharCase == ecUpperCase ? text().toUpper() : text().toLower();
    if (cased != text()) {
        // setText() moves the cursor to the end; without putting it back, typing in the middle of
        // a word would jump.
        const int at = cursorPosition();
        setText(cased);
        setCursorPosition(at);
    }
}

void TDESearchEdit::ResetMaxLength()
{
    const data::Field *f = GetField();
    // A text field of size 10 drops a limit of 10 but keeps one of 5.
    if (FMaxLength > 0 && f && f->isText() && f->size() == FMaxLength)
        setMaxLength(0);
}

void TDESearchEdit::editingChanged(bool Editing)
{
    setReadOnly(Editing);
}

bool TDESearchEdit::textFits()
{
    const data::Field *f = GetField();
    if (!f || f->isText() || text().trimmed().isEmpty())
        return true;
    try {
        f->textToValue(text());
        return true;
    } catch (const data::DataError &e) {
        ui::showDataError(window(), e.message());
    }
    selectAll();
    return false;
}

void TDESearchEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Only single typed characters are screened here; pasted text waits for textFits() on Enter.
    if (typed.size() == 1 && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier) &&
        !isReadOnly() && !searchAcceptsChar(GetField(), typed.at(0))) {
        QApplication::beep();
        event->accept();
        return;
    }
    if (ui::isEnterKey(event) && FOnSearch && !searchLocked()) {
        event->accept();
        if (textFits())
            fireSearch();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDESearchEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (FAutoSelect && event->reason() != Qt::MouseFocusReason)
        selectAll();
}
