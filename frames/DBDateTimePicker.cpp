/*
 * Ties a date or time editor to one field, in both directions. DataChange brings the field into
 * the picker; Change takes a user's edit, asks for the record to be editable and either marks the
 * edit as pending or shows the field again. The pending edit reaches the field later through
 * DataUpdate, which merges the part shown with the part the field already holds. Del takes a
 * shorter way: deleteValue writes to the field at once. Both ways in go through fieldFits, so a
 * field of the wrong type is never written.
 */
#include "frames/DBDateTimePicker.h"

#include "platform/data/Field.h"
#include "platform/db/WallClock.h"

#include <QApplication>
#include <QKeyEvent>

using namespace tolvana;
using db::FieldType;

namespace {

// Day 0 of the system's date numbers: what an empty field's date part counts as.
const QDate DayZero(1899, 12, 30);

// A null or invalid value becomes day 0 at 0:00, so callers can take a date and a time from the
// result without testing it.
QDateTime valueOf(const data::Field &field)
{
    const QDateTime v = field.isNull() ? QDateTime() : field.asDateTime();
    return v.isValid() ? v : db::wallClock(DayZero);
}

} // namespace

TDBDateTimePicker::TDBDateTimePicker(QWidget *parent, Kind kind)
    : DateTimePicker(kind, parent), DataControl(this)
{
    // DataUpdate reads FFormat to learn which time parts are shown, so it must hold the base
    // class's format even if SetFormat is never called.
    FFormat = displayFormat();
    rememberChanges();
    connect(this, &DateTimePicker::userChanged, this, &TDBDateTimePicker::Change);
    connect(dataLink(), &data::DataLink::stateUpdated, this, &TDBDateTimePicker::showReadOnly);
    showField();
}

void TDBDateTimePicker::SetFormat(const QString &Value)
{
    FFormat = Value;
    showDateTime(dateTime()); // the format change itself is no user change
    // The earlier blocking state is put back, not simply cleared: a caller that had already
    // blocked the signals keeps them blocked.
    const bool before = signalsBlocked();
    blockSignals(true);
    setDisplayFormat(Value);
    blockSignals(before);
}

void TDBDateTimePicker::switchKind(Kind Value)
{
    // The kind goes first, because reading the field depends on it. A format set earlier is lost
    // here: each kind brings its own.
    setKind(Value);
    SetFormat(Value == Kind::Date ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("H:mm"));
    showField();
}

// A timestamp serves both kinds, while a plain date or time serves only its own. A time field
// under a date picker therefore fails: Change undoes the edit and DataUpdate leaves the field
// alone.
bool TDBDateTimePicker::fieldFits() const
{
    const data::Field *f = field();
    if (!f)
        return false;
    switch (f->dataType()) {
    case FieldType::Timestamp:
        return true;
    case FieldType::Date:
        return kind() == Kind::Date;
    case FieldType::Time:
        return kind() == Kind::Time;
    default:
        return false;
    }
}

void TDBDateTimePicker::DataChange()
{
    const data::Field *f = dataLink()->isActive() ? field() : nullptr;
    // Only a date picker has an empty display, with today's date held beneath it. A time picker on
    // a null field takes the other branch and shows 0:00.
    if (!f || (kind() == Kind::Date && f->isNull())) {
        showDateTime(db::wallClock(kind() == Kind::Date ? QDate::currentDate() : DayZero));
        setEmpty(kind() == Kind::Date);
    } else {
        showDateTime(valueOf(*f));
        setEmpty(false);
    }
    showReadOnly();
    // Called last, so the handler finds the picker already showing the new value.
    if (OnDataChange)
        OnDataChange(this);
}

void TDBDateTimePicker::showReadOnly()
{
    // A read-only field shows so: no arrows, greyed text, and keys change nothing.
    const data::Field *f = field();
    const bool readOnly = f && f->isReadOnly();
    if (readOnly == isReadOnly())
        return;
    setReadOnly(readOnly);
    setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    QPalette palette = this->palette();
    // The normal colour comes from the application's palette, since the widget's own may still
    // hold the grey set here earlier.
    palette.setColor(QPalette::Active, QPalette::Text,
                     readOnly
                         ? palette.color(QPalette::Disabled, QPalette::Text)
                         : QApplication::palette(this).color(QPalette::Active, QPalette::Text));
    // The inactive group follows, so the text keeps its colour when the window loses the focus.
    palette.setColor(QPalette::Inactive, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    setPalette(palette);
}

void TDBDateTimePicker::Change()
{
    if (!field())
        return;
    // A record that is not being edited takes no change: the picker shows the field again.
    if (!fieldFits() || !askEdit()) {
        showField();
        return;
    }
    changedByUser();
}

// Example with format "H:mm": the field holds 5 March 08:15:30 and the picker shows 9:40, so 5
// March 09:40:00 is written, the hidden seconds becoming 0. A date picker moved to 7 March writes
// 7 March 08:15:30.
void TDBDateTimePicker::DataUpdate(data::Field &Field)
{
    if (!fieldFits())
        return;
    const QDateTime V = valueOf(Field);
    const QDateTime P = dateTime();
    QDate date = V.date();
    QTime time = V.time();
    if (kind() == Kind::Time) {
        const QTime T = P.time();
        // Only what the format shows is kept: seconds without "s", minutes without "m".
        time = QTime(T.hour(), FFormat.contains(QLatin1Char('m')) ? T.minute() : 0,
                     FFormat.contains(QLatin1Char('s')) ? T.second() : 0);
    } else {
        date = P.date();
    }
    switch (Field.dataType()) {
    case FieldType::Date:
        Field.setValue(date);
        break;
    case FieldType::Time:
        Field.setValue(time);
        break;
    default:
        Field.setValue(db::wallClock(date, time));
        break;
    }
}

void TDBDateTimePicker::deleteValue()
{
    data::Field *f = field();
    if (!f || !fieldFits() || !askEdit())
        return;
    ui::runReportingErrors(window(), [&] {
        // With the date kept, 5 March 08:15 becomes 5 March 0:00. A null field has no date to keep
        // and is simply cleared.
        if (kind() == Kind::Time && FDeleteKeepsDate && !f->isNull()) {
            const QDate date = valueOf(*f).date();
            if (f->dataType() == FieldType::Timestamp)
                f->setValue(db::wallClock(date));
            else
                f->setValue(QTime(0, 0));
        } else {
            f->clear();
        }
    });
    showField();
}

bool TDBDateTimePicker::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return DateTimePicker::event(event);
}

void TDBDateTimePicker::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    // Del is accepted even when deleteValue changes nothing, so neither the base editor nor the
    // parent widget acts on it.
    if (event->key() == Qt::Key_Delete) {
        deleteValue();
        event->accept();
        return;
    }
    DateTimePicker::keyPressEvent(event);
}

void TDBDateTimePicker::focusOutEvent(QFocusEvent *event)
{
    // The base class goes first, so that text still being typed settles into the value before the
    // pending change is dealt with.
    DateTimePicker::focusOutEvent(event);
    if (leave(event))
        showField();
}
