#pragma once

#include "platform/platform_global.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace tolvana::data {

// How dates, times and numbers are written and read, as one copyable value; a default-made one
// holds the program's own fixed formats. Nothing here looks at the machine's locale.
//
// Patterns use this notation, letters in any case:
//   d dd        day without and with a leading zero     ddd dddd  short and long day name
//   m mm        month, or minutes right after h/hh or right before s/ss
//   mmm mmmm    short and long month name               yy yyyy   year in two or four digits
//   h hh        hour (1-12 when the pattern has am/pm)  n nn      minutes
//   s ss        seconds                                 z zzz     milliseconds
//   am/pm a/p   the half of the day, in the pattern's letter case
//   ddddd dddddd c t tt  the short date, long date, short date and long time (the time left out at
//                midnight), short time and long time formats
//   /  :        the date and time separators of these settings
//   "text" 'text'  literal text; any other character stands for itself.
struct TOLVANA_PLATFORM_EXPORT FormatValues
{
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QChar decimalSeparator = u',';
    QChar thousandsSeparator = u'.';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longDateFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QStringList longMonthNames = defaultLongMonthNames(); // January first
    QStringList shortMonthNames = defaultShortMonthNames();
    QStringList longDayNames = defaultLongDayNames(); // Sunday first
    QStringList shortDayNames = defaultShortDayNames();
    // A two-digit year lands in the hundred years from (this year - window) on: 99 puts it in the
    // past or this year, never later.
    int twoDigitYearWindow = 99;

    bool operator==(const FormatValues &other) const = default;

    static QStringList defaultLongMonthNames();
    static QStringList defaultShortMonthNames();
    static QStringList defaultLongDayNames();
    static QStringList defaultShortDayNames();

    // The formats, separators and names of a Qt locale, turned into this notation.
    static FormatValues fromLocale(const QLocale &locale);
    // A pattern of Qt's QDateTime notation in this one.
    static QString fromQtFormat(const QString &qtPattern, QChar dateSeparator, QChar timeSeparator);

    // The pattern in Qt's QDateTime notation, with these settings' separators put in.
    QString toQtFormat(const QString &pattern) const;

    QString format(const QDateTime &dateTime, const QString &pattern) const;
    QString format(QDate date, const QString &pattern) const;
    QString format(QTime time, const QString &pattern) const;
    QString formatDate(QDate date) const;                    // short date format
    QString formatTime(QTime time) const;                    // long time format
    QString formatDateTime(const QDateTime &dateTime) const; // short date and long time
    // Rounded half away from zero on the decimal digits, as a person would round them.
    QString formatNumber(double value, int decimals, bool grouped = true) const;

    // In the order of the short date format, day and month of one or two digits and the year of
    // two (see twoDigitYearWindow) or four, or left out for this year. today: the current date
    // unless given.
    std::optional<QDate> parseDate(const QString &text, QDate today = {}) const;
    // Hours, minutes and optional seconds, with an optional am/pm after them.
    std::optional<QTime> parseTime(const QString &text) const;
    // A date, optionally followed by blanks and a time, as a wall-clock value (WallClock.h).
    std::optional<QDateTime> parseDateTime(const QString &text, QDate today = {}) const;
    // Decimal separator of these settings; thousands separators in whole groups of three.
    std::optional<double> parseNumber(const QString &text) const;

    // The two-digit year rule on its own: base = currentYear - window, the year goes into base's
    // century and then a century later when that falls before base.
    static int expandTwoDigitYear(int twoDigitYear, int window, int currentYear);
};

} // namespace tolvana::data
