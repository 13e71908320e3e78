#include "platform/ui/DateTimePicker.h"

#include "platform/db/WallClock.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

namespace tolvana::ui {

DateTimePicker::DateTimePicker(Kind kind, QWidget *parent)
    : QDateTimeEdit(parent), m_kind(kind), m_emptyFormat(QStringLiteral("  /  /    "))
{
    // The edit's own values are wall-clock readings too: in local time it would refuse (or move)
    // the readings a daylight-saving change skips.
    setTimeSpec(Qt::UTC);
    // Day 0 of the system's date numbers (1899-12-30) must be reachable: empty times sit on it.
    setDateTimeRange(db::wallClock(QDate(100, 1, 1)),
                     db::wallClock(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    lineEdit()->installEventFilter(this);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &DateTimePicker::valueChanged);
    setKind(kind);
}

void DateTimePicker::setKind(Kind kind)
{
    m_kind = kind;
    m_internal = true;
    if (kind == Kind::Date) {
        setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        setCalendarPopup(true);
        connect(calendarWidget(), &QCalendarWidget::clicked, this, &DateTimePicker::calendarChosen,
                Qt::UniqueConnection);
    } else {
        setCalendarPopup(false);
        setDisplayFormat(QStringLiteral("H:mm"));
    }
    m_internal = false;
}

void DateTimePicker::setEmpty(bool empty)
{
    if (m_empty == empty)
        return;
    m_empty = empty;
    lineEdit()->update();
}

void DateTimePicker::setEmptyFormat(const QString &format)
{
    m_emptyFormat = format;
    lineEdit()->update();
}

QString DateTimePicker::shownText() const
{
    return m_empty ? m_emptyFormat : text();
}

void DateTimePicker::showDateTime(const QDateTime &value)
{
    const bool before = m_internal;
    m_internal = true;
    setDateTime(db::wallClockOf(value));
    m_internal = before;
}

void DateTimePicker::valueChanged()
{
    if (m_internal)
        return;
    setEmpty(false);
    emit userChanged();
}

void DateTimePicker::calendarChosen()
{
    // The day chosen may be the one underneath: no value change, but the user did choose it.
    if (!m_empty || m_internal)
        return;
    setEmpty(false);
    emit userChanged();
}

void DateTimePicker::focusInEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusInEvent(event);
    m_typedSinceFocus = false;
}

void DateTimePicker::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed.at(0).isDigit();
    const bool backspace =
        event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier;
    if (digit && !m_typedSinceFocus && m_kind == Kind::Time && !isReadOnly() &&
        sectionCount() > 0 && lineEdit()->selectedText().isEmpty()) {
        // Without this a digit typed into a full section is refused: the user would first have to
        // select the hour to type one. The next digits follow on from section to section.
        setSelectedSection(sectionAt(0));
    }
    if ((digit || backspace) && !isReadOnly() && sectionCount() > 0 && spansSections()) {
        // A selection over more than one section (all of it, after Ctrl+A) would take no key:
        // what is typed replaces it from its first section on, and Backspace empties that
        // section for what comes next.
        const QString selected = lineEdit()->selectedText();
        int start = lineEdit()->selectionStart();
        for (qsizetype i = 0; i < selected.size() && !selected.at(i).isDigit(); ++i)
            ++start;
        lineEdit()->setCursorPosition(start + 1);
        setSelectedSection(currentSection());
    }
    if (digit)
        m_typedSinceFocus = true;
    QDateTimeEdit::keyPressEvent(event);
}

bool DateTimePicker::spansSections() const
{
    // Sections hold digits only: a separator inside the selection joins two of them.
    const QString selected = lineEdit()->selectedText();
    return std::any_of(selected.cbegin(), selected.cend(), [](QChar c) { return !c.isDigit(); });
}

bool DateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::Paint && m_empty) {
        QLineEdit *edit = lineEdit();
        QPainter painter(edit);
        painter.fillRect(edit->rect(), edit->palette().brush(QPalette::Base));
        painter.setPen(edit->palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                             QPalette::Text));
        painter.setFont(edit->font());
        const QMargins m = edit->textMargins();
        painter.drawText(edit->rect().adjusted(m.left() + 2, 0, -m.right(), 0),
                         Qt::AlignLeft | Qt::AlignVCenter, m_emptyFormat);
        return true;
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

} // namespace tolvana::ui
