/*
 * Combines a tick box and a date or time picker into one search criterion. Both widgets report to
 * Change, which compares the day number from serial with FLastSearch before firing the handler.
 * GetValue and GetOperation answer separately but form one condition, so their handling of "<="
 * and ">" must stay in step.
 */
#include "visual/search/DEDateTimeSearch.h"

#include "platform/db/WallClock.h"
#include "platform/ui/DateTimePicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <cmath>

using namespace tolvana;

namespace {

const QDate DayZero(1899, 12, 30);
constexpr double MsecsPerDay = 86400000.0;

} // namespace

TDEDateTimeSearch::TDEDateTimeSearch(QWidget *parent, TDateTimeKind Kind)
    : TDESearchControl<QWidget>(parent), FCheckBox(new QCheckBox(this)),
      FPicker(new ui::DateTimePicker(ui::DateTimePicker::Kind::Date, this)), FKind(Kind)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FCheckBox);
    layout->addWidget(FPicker, 1);
    setFocusProxy(FCheckBox);
    setKind(Kind);
    // Set before the picker is connected, so the starting value cannot reach Change.
    FPicker->showDateTime(db::wallClockNow());
    connect(FPicker, &ui::DateTimePicker::userChanged, this, &TDEDateTimeSearch::Change);
    connect(FCheckBox, &QCheckBox::toggled, this, &TDEDateTimeSearch::Change);
}

void TDEDateTimeSearch::setKind(TDateTimeKind Value)
{
    FKind = Value;
    FPicker->setKind(Value == dtkDate ? ui::DateTimePicker::Kind::Date
                                      : ui::DateTimePicker::Kind::Time);
}

QString TDEDateTimeSearch::Format() const
{
    return FPicker->displayFormat();
}

void TDEDateTimeSearch::setFormat(const QString &Value)
{
    FPicker->setDisplayFormat(Value);
}

bool TDEDateTimeSearch::ShowCheckbox() const
{
    // isHidden() reads the box's own flag, so the answer holds even before the window is shown.
    return !FCheckBox->isHidden();
}

void TDEDateTimeSearch::setShowCheckbox(bool Value)
{
    FCheckBox->setVisible(Value);
}

bool TDEDateTimeSearch::Checked() const
{
    return FCheckBox->isChecked();
}

void TDEDateTimeSearch::setChecked(bool Value)
{
    // Without the blocker, toggled would run Change and a tick set by code could fire a search.
    const QSignalBlocker quiet(FCheckBox);
    FCheckBox->setChecked(Value);
}

QDateTime TDEDateTimeSearch::DateTime() const
{
    return FPicker->dateTime();
}

void TDEDateTimeSearch::setDateTime(const QDateTime &Value)
{
    FPicker->showDateTime(Value);
}

// Whole days since DayZero plus the elapsed part of the day: 1/1/1900 12:00 gives 2 + 43200000 /
// 86400000 = 2.5.
double TDEDateTimeSearch::serial() const
{
    const QDateTime value = db::wallClockOf(FPicker->dateTime());
    return double(DayZero.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / MsecsPerDay;
}

QVariant TDEDateTimeSearch::GetValue() const
{
    const double value = serial();
    if (!FCheckBox->isChecked() || value <= 0)
        return QVariant();
    if (FKind == dtkTime)
        return value - std::floor(value);
    qint64 day = qint64(std::floor(value));
    const QString op = operation().trimmed();
    // For "<=" with 2.5 the day becomes 3 and GetOperation answers "<", so all of day 2 matches;
    // ">" likewise becomes ">=" 3.
    if (op == QLatin1String("<=") || op == QLatin1String(">"))
        ++day;
    return day;
}

QString TDEDateTimeSearch::GetOperation() const
{
    const QString op = operation().trimmed();
    if (FKind == dtkDate && op == QLatin1String("<="))
        return QStringLiteral("<");
    if (FKind == dtkDate && op == QLatin1String(">"))
        return QStringLiteral(">=");
    return operation();
}

void TDEDateTimeSearch::Clear()
{
    // The tick is left alone; day 0 by itself makes GetValue return Null.
    FPicker->showDateTime(db::wallClock(DayZero));
}

void TDEDateTimeSearch::setSearchCriteria(const QString &Value)
{
    TDESearchControl<QWidget>::setSearchCriteria(Value);
    if (serial() == FLastSearch)
        DoSearch();
    FLastSearch = 0;
}

void TDEDateTimeSearch::Change()
{
    if (serial() != FLastSearch)
        DoSearch();
}

void TDEDateTimeSearch::DoSearch()
{
    fireSearch();
}
