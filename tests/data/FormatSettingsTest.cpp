/*
 * Checks how dates, times and numbers turn into text and back under a set of format values, and
 * how the shared settings object hands out and changes such a set. Most tests make their own
 * FormatValues, whose defaults are the program's formats, and leave nothing behind. Where a date
 * may lack its century or year, the tests pass today's date in, so results do not depend on the
 * day of the run. The tests on formatSettings() change one common object, and their fixture
 * restores it.
 */
#include "platform/data/FormatSettings.h"

#include "platform/db/WallClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace tolvana::data;

namespace {

// A Tuesday afternoon.
const QDateTime kMoment(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
// The year fills in dates written without one and places two-digit years: "5/3" is read in 2026,
// "5/3/26" too, but "5/3/27" in 1927.
const QDate kToday(2026, 6, 15);

// Qt writes its own patterns with the C locale's names: with those names here too, both must
// write the same text.
FormatValues withCLocaleNames()
{
    // Just the names are replaced below. Separators and standard formats stay the program's, which
    // patterns such as "c" and "ddddd" expand to.
    FormatValues values;
    const QLocale c = QLocale::c();
    for (int i = 0; i < 12; ++i) {
        values.longMonthNames[i] = c.monthName(i + 1, QLocale::LongFormat);
        values.shortMonthNames[i] = c.monthName(i + 1, QLocale::ShortFormat);
    }
    // The day arrays start on Sunday, while Qt counts Monday as 1 and Sunday as 7, so index 0 asks
    // Qt for day 7.
    const int qtDays[] = {7, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 7; ++i) {
        values.longDayNames[i] = c.dayName(qtDays[i], QLocale::LongFormat);
        values.shortDayNames[i] = c.dayName(qtDays[i], QLocale::ShortFormat);
    }
    return values;
}

// Each row is checked three ways: the pattern converts to exactly this Qt pattern, Qt and the
// code's own writer agree on it, and the program's names give the written text.
struct PatternCase
{
    const char *pattern;
    const char *qt;
    const char *written; // with the program's Spanish names
};

// Names the case in test listings.
void PrintTo(const PatternCase &c, std::ostream *os)
{
    *os << c.pattern;
}

class Patterns : public ::testing::TestWithParam<PatternCase>
{
};

TEST_P(Patterns, ConvertToQtAndWrite)
{
    const PatternCase c = GetParam();
    const QString pattern = QString::fromUtf8(c.pattern);
    const FormatValues english = withCLocaleNames();
    const QString qt = english.toQtFormat(pattern);
    EXPECT_EQ(qt, QString::fromUtf8(c.qt));
    EXPECT_EQ(kMoment.toString(qt), english.format(kMoment, pattern))
        << "the Qt pattern means the same";
    // Default values bring the program's names back: "mmmm" gives "marzo" here and "March" in the
    // comparison above.
    EXPECT_EQ(FormatValues().format(kMoment, pattern), QString::fromUtf8(c.written));
}

// The letter m depends on its neighbours: a month in "dd/mm/yyyy", but minutes after an hour in
// "h:mm" and before seconds in "mm:ss"; nn means minutes anywhere. An h becomes Qt's 24-hour H
// unless the pattern has am/pm, so the same moment gives 14 or 02. Quoted text is copied as it
// stands, in either kind of quotes, and comes out in single quotes for Qt.
INSTANTIATE_TEST_SUITE_P(
    Table, Patterns,
    ::testing::Values(PatternCase{"dd/mm/yyyy", "dd/MM/yyyy", "05/03/2024"},
                      PatternCase{"dd/mm/yyyy hh:nn", "dd/MM/yyyy HH:mm", "05/03/2024 14:07"},
                      PatternCase{"d/m/yy h:mm", "d/M/yy H:mm", "5/3/24 14:07"},
                      PatternCase{"hh:mm:ss", "HH:mm:ss", "14:07:09"},
                      PatternCase{"mm:ss", "mm:ss", "07:09"},
                      PatternCase{"yyyy-mm-dd", "yyyy-MM-dd", "2024-03-05"},
                      PatternCase{"DD/MM/YYYY", "dd/MM/yyyy", "05/03/2024"},
                      PatternCase{"hh:nn am/pm", "hh:mm ap", "02:07 pm"},
                      PatternCase{"h:nn:ss AM/PM", "h:mm:ss AP", "2:07:09 PM"},
                      PatternCase{"dddd, d \"de\" mmmm \"de\" yyyy", "dddd, d' de 'MMMM' de 'yyyy",
                                  "martes, 5 de marzo de 2024"},
                      PatternCase{"ddd d mmm", "ddd d MMM", "mar 5 mar"},
                      PatternCase{"hh:nn:ss.zzz", "HH:mm:ss.zzz", "14:07:09.045"},
                      PatternCase{"'hh' hh \"y\" nn", "'hh 'HH' y 'mm", "hh 14 y 07"},
                      PatternCase{"'dd/mm' dd", "'dd/mm 'dd", "dd/mm 05"},
                      PatternCase{"ddddd", "dd/MM/yyyy", "05/03/2024"},
                      PatternCase{"t", "HH:mm", "14:07"}, PatternCase{"tt", "HH:mm:ss", "14:07:09"},
                      PatternCase{"c", "dd/MM/yyyy HH:mm:ss", "05/03/2024 14:07:09"}),
    [](const ::testing::TestParamInfo<PatternCase> &info) {
        // GoogleTest wants unique names made of letters, digits and underscores. The index makes
        // them unique and other characters become underscores: "dd/mm/yyyy" is listed as
        // 0_dd_mm_yyyy.
        std::string name = std::to_string(info.index) + "_";
        // The cast is needed because isalnum() is undefined for negative values, which a plain
        // char can hold.
        for (const char *p = info.param.pattern; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(FormatValues, WithTheProgramsFormats)
{
    const FormatValues values;
    EXPECT_EQ(values.formatDate(kMoment.date()), QStringLiteral("05/03/2024"));
    EXPECT_EQ(values.formatTime(kMoment.time()), QStringLiteral("14:07:09"));
    EXPECT_EQ(values.formatDateTime(kMoment), QStringLiteral("05/03/2024 14:07:09"));
    EXPECT_EQ(values.format(kMoment, values.shortTimeFormat), QStringLiteral("14:07"));
    EXPECT_EQ(values.format(QDate(2024, 9, 1), QStringLiteral("dddd d mmmm")),
              QStringLiteral("domingo 1 septiembre"));
    EXPECT_EQ(values.formatNumber(1234.5, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(values.format(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), QStringLiteral("c")),
              QStringLiteral("05/03/2024"))
        << "c leaves midnight out";
}

TEST(FormatValues, NumbersRoundHalfAwayFromZeroOnTheirDecimalDigits)
{
    // Rounding works on the decimal digits of the number, not on its binary value. The double
    // 2.675 lies slightly below 2.675 and would round down to 2,67; by its digits it gives 2,68. A
    // carry can add a group, as 999.995 becomes 1.000,00, and a negative that rounds to zero loses
    // its sign, as -0.004 gives 0,00.
    const struct
    {
        double value;
        int decimals;
        bool grouped;
        const char *text;
    } cases[] = {
        {1234.5, 2, true, "1.234,50"},
        {-1234567.891, 2, true, "-1.234.567,89"},
        {2.675, 2, true, "2,68"},
        {0.125, 2, true, "0,13"},
        {0.1 + 0.2, 2, true, "0,30"},
        {999.995, 2, true, "1.000,00"},
        {0.5, 0, true, "1"},
        {-0.5, 0, true, "-1"},
        {-0.004, 2, true, "0,00"},
        {1234, 0, false, "1234"},
        {1e15, 0, true, "1.000.000.000.000.000"},
        {12, 3, true, "12,000"},
    };
    const FormatValues values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(values.formatNumber(c.value, c.decimals, c.grouped), QString::fromUtf8(c.text));
    }
}

TEST(FormatValues, ParsesDates)
{
    // An invalid QDate stands for a refusal. Days and months take one or two digits; the year has
    // two or four or is left out, so "5/3/124" and "5/3/2" fail. Spaces around the text are
    // allowed, another separator is not, and the day must exist: 29 February passes in 2024 and
    // fails in 2023.
    const struct
    {
        const char *text;
        QDate date;
    } cases[] = {
        {"5/3/2024", QDate(2024, 3, 5)},
        {"05/03/2024", QDate(2024, 3, 5)},
        {" 5/3/2024 ", QDate(2024, 3, 5)},
        {"5/3/24", QDate(2024, 3, 5)},
        {"5/3/26", QDate(2026, 3, 5)},
        {"5/3/27", QDate(1927, 3, 5)},
        {"5/3", QDate(2026, 3, 5)},
        {"29/2/2024", QDate(2024, 2, 29)},
        {"29/2/2023", QDate()},
        {"31/4/2024", QDate()},
        {"5-3-2024", QDate()},
        {"5/3/124", QDate()},
        {"5/3/2", QDate()},
        {"005/3/2024", QDate()},
        {"a/3/2024", QDate()},
        {"5//2024", QDate()},
        {"5/3/2024/1", QDate()},
        {"", QDate()},
    };
    const FormatValues values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDate> parsed = values.parseDate(QString::fromUtf8(c.text), kToday);
        // A refusal comes back as an empty optional, which value_or() turns into the invalid date
        // of the table.
        EXPECT_EQ(parsed.value_or(QDate()), c.date);
    }
}

TEST(FormatValues, ParsesDatesInTheOrderOfTheShortDateFormat)
{
    // The short format gives just the order of day, month and year; the separator comes from its
    // own setting. So "yyyy/mm/dd" with '-' reads "2024-03-05", and "d mmmm yyyy" still takes the
    // month in digits.
    const struct
    {
        const char *format;
        QChar separator;
        const char *text;
    } cases[] = {
        {"dd/mm/yyyy", u'/', "05/03/2024"}, {"mm/dd/yyyy", u'/', "03/05/2024"},
        {"m/d/yy", u'/', "3/5/24"},         {"yyyy/mm/dd", u'-', "2024-03-05"},
        {"d mmmm yyyy", u'.', "5.3.2024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        FormatValues values;
        values.shortDateFormat = QString::fromUtf8(c.format);
        values.dateSeparator = c.separator;
        // An empty optional never equals a date, so a refusal fails here too.
        EXPECT_EQ(values.parseDate(QString::fromUtf8(c.text), kToday), QDate(2024, 3, 5));
    }
}

TEST(FormatValues, ParsesTimes)
{
    // With am or pm the hour runs to 12: "2:07 pm" is 2 + 12 = 14, "12:00 am" is 0, "12:30PM"
    // stays 12, and "13:00 pm" is refused. Seconds may be left out, but a fourth part or a missing
    // separator is an error.
    const struct
    {
        const char *text;
        QTime time;
    } cases[] = {
        {"14:07", QTime(14, 7)},   {"9:5", QTime(9, 5)},      {"14:07:09", QTime(14, 7, 9)},
        {"2:07 pm", QTime(14, 7)}, {"12:00 am", QTime(0, 0)}, {"12:30PM", QTime(12, 30)},
        {"24:00", QTime()},        {"14:60", QTime()},        {"13:00 pm", QTime()},
        {"1407", QTime()},         {"14:07:09:01", QTime()},  {"14.07", QTime()},
    };
    const FormatValues values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(values.parseTime(QString::fromUtf8(c.text)).value_or(QTime()), c.time);
    }
}

TEST(FormatValues, ParsesNumbersWithWholeThousandsGroups)
{
    // A point is a thousands sign and never a decimal one, so the digits after it must come in
    // threes: "12.345" is twelve thousand odd, while "1.5" and "1.234.56" are refused rather than
    // guessed at. Either side of the comma may be empty, but not both the digits and the sign's
    // number, as "-" shows.
    const struct
    {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"1.234,5", 1234.5}, {"1234,5", 1234.5}, {"-1.234.567,89", -1234567.89},
        {"12.345", 12345.0}, {"+3", 3.0},        {",5", 0.5},
        {"5,", 5.0},         {"1e3", 1000.0},    {"1,5e-2", 0.015},
        {" 12 ", 12.0},      {"1.5", {}},        {"1.2345", {}},
        {"1,2,3", {}},       {"abc", {}},        {"", {}},
        {"-", {}},           {"1e", {}},         {"1.234.56", {}},
    };
    const FormatValues values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(values.parseNumber(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(FormatValues, WhatItWritesItReadsBack)
{
    using tolvana::db::wallClock;
    // The set has a leap day, the last second of a year, midnights, and times that some zones
    // skip. A reader that went through local time could shift those last ones.
    const QDateTime moments[] = {
        wallClock(QDate(2000, 2, 29), QTime(0, 0, 0)),
        wallClock(QDate(1999, 12, 31), QTime(23, 59, 59)),
        wallClock(QDate(2024, 1, 1), QTime(12, 0, 1)),
        wallClock(QDate(1930, 7, 4), QTime(11, 5, 0)),
        wallClock(QDate(2026, 9, 6), QTime(0, 0, 0)),   // a midnight America/Santiago skips
        wallClock(QDate(2026, 3, 29), QTime(2, 30, 0)), // an hour Europe/Madrid skips
    };
    // The variants differ where reading could go wrong: month before day with am/pm, and year
    // first with a time separator unlike the date's. The '/' and ':' in the patterns stand for the
    // separators set beside them.
    const auto settingsVariants = [] {
        FormatValues programs;
        FormatValues american;
        american.shortDateFormat = QStringLiteral("m/d/yyyy");
        american.longTimeFormat = QStringLiteral("h:nn:ss am/pm");
        FormatValues iso;
        iso.shortDateFormat = QStringLiteral("yyyy/mm/dd");
        iso.dateSeparator = u'-';
        iso.timeSeparator = u'.';
        return std::vector<FormatValues>{programs, american, iso};
    }();
    for (const FormatValues &values : settingsVariants) {
        for (const QDateTime &moment : moments) {
            const QString text = values.formatDateTime(moment);
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(values.parseDateTime(text, kToday), moment);
            EXPECT_EQ(values.parseDate(values.formatDate(moment.date()), kToday), moment.date());
            EXPECT_EQ(values.parseTime(values.formatTime(moment.time())), moment.time());
        }
    }
    const FormatValues values;
    // None of these has more than two decimals, since the text would round the rest away and the
    // exact comparison would fail.
    for (const double number : {0.0, 0.01, -5.5, 1234.56, -987654321.12}) {
        EXPECT_EQ(values.parseNumber(values.formatNumber(number, 2)), number);
    }
}

TEST(FormatValues, TwoDigitYearsFollowTheWindowRule)
{
    // The result lies in the hundred years that start at currentYear - window. In 2026 a window of
    // 50 covers 1976 to 2075, so 75 is 2075 and 76 is 1976; a window of 99 ends with the current
    // year, so 27 is 1927; a window of 0 starts with it, so 25 is 2125.
    const struct
    {
        int twoDigits;
        int window;
        int currentYear;
        int year;
    } cases[] = {
        {26, 99, 2026, 2026}, {27, 99, 2026, 1927}, {0, 99, 2026, 2000},  {99, 99, 2026, 1999},
        {75, 50, 2026, 2075}, {76, 50, 2026, 1976}, {25, 50, 2026, 2025}, {0, 99, 2000, 2000},
        {1, 99, 2000, 1901},  {26, 0, 2026, 2026},  {25, 0, 2026, 2125},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.twoDigits << " W=" << c.window << " in " << c.currentYear);
        EXPECT_EQ(FormatValues::expandTwoDigitYear(c.twoDigits, c.window, c.currentYear), c.year);
    }

    // The same rule, reached through parseDate() with the window kept in the values.
    FormatValues values;
    values.twoDigitYearWindow = 50;
    EXPECT_EQ(values.parseDate(QStringLiteral("1/1/75"), kToday), QDate(2075, 1, 1));
    EXPECT_EQ(values.parseDate(QStringLiteral("1/1/76"), kToday), QDate(1976, 1, 1));
}

// Qt's own rendering of a locale's formats is the reference for turning them into this notation.
TEST(FormatValues, TakesALocalesFormats)
{
    const QDate date(2024, 3, 5);
    const QTime time(14, 7);
    for (const char *name : {"es_ES", "de_DE", "en_US", "fi_FI"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QString::fromUtf8(name)};
        const FormatValues values = FormatValues::fromLocale(locale);
        EXPECT_EQ(values.formatDate(date), locale.toString(date, QLocale::ShortFormat));
        EXPECT_EQ(values.format(date, values.longDateFormat),
                  locale.toString(date, QLocale::LongFormat));
        EXPECT_EQ(values.format(time, values.shortTimeFormat),
                  locale.toString(time, QLocale::ShortFormat));
        EXPECT_EQ(values.decimalSeparator, locale.decimalPoint().at(0));
        // A locale's own short date must be readable again; where it has a two-digit year, 24 has
        // to come back as 2024.
        EXPECT_EQ(values.parseDate(locale.toString(date, QLocale::ShortFormat), kToday), date);
    }
    const FormatValues german =
        FormatValues::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    // German uses the point both in dates and for thousands, so the two settings are filled
    // separately with the same sign.
    EXPECT_EQ(german.dateSeparator, u'.');
    EXPECT_EQ(german.thousandsSeparator, u'.');
    EXPECT_EQ(german.longMonthNames.first(), QStringLiteral("Januar"));
    EXPECT_EQ(german.longDayNames.first(), QStringLiteral("Sonntag"));
}

class FormatSettingsTest : public ::testing::Test
{
protected:
    // Tests that run later share this object and would otherwise see the changed separator or a
    // switched-off system follow.
    void TearDown() override
    {
        formatSettings().setValues(FormatValues());
        formatSettings().setFollowSystemSettings(true);
    }
};

// The date separator is the date's: the time, the numbers and copies taken before keep theirs.
TEST_F(FormatSettingsTest, AChangedDateSeparatorReachesDatesOnly)
{
    FormatSettings &settings = formatSettings();
    // Holding the snapshot keeps the old set alive. A change must put a new set in its place and
    // not write into this one, as the last check confirms.
    const std::shared_ptr<const FormatValues> before = settings.snapshot();
    QSignalSpy changed(&settings, &FormatSettings::changed);

    settings.modify([](FormatValues &v) { v.dateSeparator = u'-'; });
    // The same change again leaves the values equal, so it must not emit a second signal.
    settings.modify([](FormatValues &v) { v.dateSeparator = u'-'; });
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(settings.formatDate(kMoment.date()), QStringLiteral("05-03-2024"));
    EXPECT_EQ(settings.formatDateTime(kMoment), QStringLiteral("05-03-2024 14:07:09"));
    EXPECT_EQ(settings.toQtFormat(QStringLiteral("dd/mm/yyyy hh:nn")),
              QStringLiteral("dd-MM-yyyy HH:mm"));
    EXPECT_EQ(settings.parseDate(QStringLiteral("05-03-2024")), QDate(2024, 3, 5));
    // Reading follows the setting as strictly as writing: once '-' is set, a date with slashes is
    // refused.
    EXPECT_EQ(settings.parseDate(QStringLiteral("05/03/2024")), std::nullopt);

    EXPECT_EQ(settings.formatTime(kMoment.time()), QStringLiteral("14:07:09"));
    EXPECT_EQ(settings.formatNumber(1234.5, 2), QStringLiteral("1.234,50"));
    // A quoted slash is plain text and not the date separator, so it stays a slash.
    EXPECT_EQ(settings.snapshot()->format(kMoment, QStringLiteral("dd'/'mm")),
              QStringLiteral("05/03"));
    EXPECT_EQ(before->formatDate(kMoment.date()), QStringLiteral("05/03/2024"));
}

TEST_F(FormatSettingsTest, FollowsASystemLocaleChangeOnlyWhileAskedTo)
{
    FormatSettings &settings = formatSettings();
    FormatValues programs;
    // A window of 30 marks these values: a locale has no such setting, so it must survive when the
    // rest is replaced.
    programs.twoDigitYearWindow = 30;
    settings.setValues(programs);
    FormatValues system = FormatValues::fromLocale(QLocale::system());
    system.twoDigitYearWindow = 30; // the program's, not the locale's

    settings.setFollowSystemSettings(false);
    QEvent first(QEvent::LocaleChange);
    // sendEvent() delivers at once and not through the queue, so the values can be compared on the
    // next line.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &first);
    EXPECT_EQ(settings.values(), programs);

    // Turned on before a second event is sent, as the first was meant to pass without effect.
    settings.setFollowSystemSettings(true);
    QEvent second(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &second);
    EXPECT_EQ(settings.values(), system);
}

} // namespace
