#pragma once

#include "platform/platform_global.h"

#include <QDateTimeEdit>

namespace tolvana::ui {

// A date or a time picker that can also show "no value".
//
// While empty it shows the empty format as a literal text (for a date, "  /  /    ") in place of
// its value; the value underneath stays, so the calendar still opens at a sensible month. Any
// change the user makes (a key in a section, a day chosen in the calendar, even the day already
// underneath) makes it show its value again and is announced by userChanged(). Values are naive
// wall-clock date-times (no time zone), so no daylight-saving shift ever moves them.
class TOLVANA_PLATFORM_EXPORT DateTimePicker : public QDateTimeEdit
{
    Q_OBJECT
public:
    enum class Kind { Date, Time };

    explicit DateTimePicker(Kind kind = Kind::Date, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Dates pick the date part and keep a calendar; times pick the time of day.
    void setKind(Kind kind);

    bool isEmpty() const { return m_empty; }
    void setEmpty(bool empty);
    QString emptyFormat() const { return m_emptyFormat; }
    void setEmptyFormat(const QString &format);
    // What the picker shows now: the empty format while empty, else its text.
    QString shownText() const;

    // Sets the value without announcing a user change.
    void showDateTime(const QDateTime &value);

signals:
    void userChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A time picker takes the first digit typed after it got the focus as the hour's, wherever the
    // click left its cursor; a digit or Backspace over a selection of several sections replaces
    // it from its first section on.
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Whether the picker itself is writing its value (no user change).
    bool internalChange() const { return m_internal; }

private:
    // Whether the selection reaches over more than one section of the value.
    bool spansSections() const;
    void valueChanged();
    void calendarChosen();

    Kind m_kind;
    bool m_empty = false;
    bool m_internal = false;
    bool m_typedSinceFocus = false;
    QString m_emptyFormat;
};

} // namespace tolvana::ui
