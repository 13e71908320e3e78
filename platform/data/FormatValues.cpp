/*
 * Turns dates, times and numbers into text and back, with date and time layouts written as letter
 * patterns such as "dd/mm/yyyy hh:nn". A pattern is cut into tokens by tokenize(), expand() puts
 * the tokens of any format it names in their place, and then render() writes a value or
 * toQtFormat() writes the same layout in Qt's notation. fromLocale() goes the other way, using
 * fromQtFormat() on the locale's patterns. Reading does not follow a pattern: it uses the
 * separators, plus the order of day, month and year found in the short date format. Text that
 * cannot be read gives an empty optional.
 */
#include "platform/data/FormatValues.h"

#include "platform/db/WallClock.h"

#include <QList>
#include <QStringView>
#include <algorithm>
#include <cmath>

namespace tolvana::data {

namespace {

enum class Kind {
    Literal,
    DateSeparator,
    TimeSeparator,
    Day,     // width 1, 2
    DayName, // width 3 short, 4 long
    Month,   // width 1, 2
    MonthOrMinute,
    MonthName,   // width 3 short, 4 long
    Year,        // width 2, 4
    Hour,        // width 1, 2
    Minute,      // width 1, 2
    Second,      // width 1, 2
    Millisecond, // width 1, 3
    AmPm,        // text: the pattern's "am/pm" or "a/p", in its letter case
    ShortDate,
    LongDate,
    ShortTime,
    LongTime,
    DateTime,
};

// One piece of a pattern. The width is already reduced to the values listed in Kind, and text is
// filled only for Literal and AmPm.
struct Token
{
    Kind kind;
    int width = 0;
    QString text;
};

// Formats name each other (c, ddddd, t...); a format that names itself stops here.
constexpr int kMaxNesting = 3;

// Separators do not count, so that resolveMinutes() looks past them: in "hh:mm" the neighbour of
// "mm" is the hour, not the colon.
bool isPlaceholder(Kind kind)
{
    return kind != Kind::Literal && kind != Kind::DateSeparator && kind != Kind::TimeSeparator;
}

// Counts the characters from a position that equal a letter in either case, so "Dd" is one run of
// two. The letter must be passed in lower case.
qsizetype runLength(QStringView pattern, qsizetype from, char16_t lower)
{
    qsizetype n = 0;
    while (from + n < pattern.size() && pattern[from + n].toLower() == QChar(lower))
        ++n;
    return n;
}

// Decides what each "m" run means from the nearest placeholder on either side. In "hh:mm dd/mm"
// the first run follows the hour and becomes minutes, while the second follows the day and becomes
// the month; in "mm:ss" the seconds after it make it minutes.
void resolveMinutes(QList<Token> &tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::MonthOrMinute)
            continue;
        // Literal stands for "no placeholder on this side" and matches neither test below.
        Kind before = Kind::Literal;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (isPlaceholder(tokens[j].kind)) {
                before = tokens[j].kind;
                break;
            }
        }
        Kind after = Kind::Literal;
        for (qsizetype j = i + 1; j < tokens.size(); ++j) {
            if (isPlaceholder(tokens[j].kind)) {
                after = tokens[j].kind;
                break;
            }
        }
        tokens[i].kind =
            (before == Kind::Hour || after == Kind::Second) ? Kind::Minute : Kind::Month;
    }
}

// Cuts a pattern into tokens, ignoring letter case. Characters with no meaning become literal
// text, and neighbouring literals are joined into one token. No MonthOrMinute is left in the
// result, because resolveMinutes() runs last, when both neighbours of each run are known. It sees
// this pattern only: an "m" beside "t" has a ShortTime token as neighbour, not the hour inside
// that format.
QList<Token> tokenize(QStringView pattern)
{
    QList<Token> tokens;
    auto literal = [&tokens](QStringView text) {
        if (!tokens.isEmpty() && tokens.last().kind == Kind::Literal)
            tokens.last().text += text;
        else
            tokens.append({Kind::Literal, 0, text.toString()});
    };
    auto add = [&tokens](Kind kind, int width = 0) { tokens.append({kind, width, {}}); };

    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u'"' || c == u'\'') {
            // Either quote closes only with its own kind, so each can hold the other. With no
            // closing quote the text runs to the end of the pattern, and the loop then stops.
            qsizetype close = pattern.indexOf(c, i + 1);
            if (close < 0)
                close = pattern.size();
            literal(pattern.mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const char16_t lower = c.toLower().unicode();
        const qsizetype n = runLength(pattern, i, lower);
        switch (lower) {
        case u'/':
            add(Kind::DateSeparator);
            i += 1;
            continue;
        case u':':
            add(Kind::TimeSeparator);
            i += 1;
            continue;
        case u'a':
            // The marker is kept as typed, since render() writes its halves: "AM/PM" gives "AM"
            // where "am/pm" gives "am". An "a" that starts neither form is plain text.
            if (pattern.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
                tokens.append({Kind::AmPm, 0, pattern.mid(i, 5).toString()});
                i += 5;
            } else if (pattern.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
                tokens.append({Kind::AmPm, 0, pattern.mid(i, 3).toString()});
                i += 3;
            } else {
                literal(pattern.mid(i, 1));
                i += 1;
            }
            continue;
        case u'c':
            add(Kind::DateTime);
            i += 1;
            continue;
        case u'd':
            // The length of the run picks the meaning: "d" and "dd" are the day number, "ddd" and
            // "dddd" its name, five name the short date format and six or more the long one.
            if (n <= 2)
                add(Kind::Day, int(n));
            else if (n <= 4)
                add(Kind::DayName, int(n));
            else
                add(n == 5 ? Kind::ShortDate : Kind::LongDate);
            break;
        case u'm':
            if (n <= 2)
                add(Kind::MonthOrMinute, int(n));
            else
                add(Kind::MonthName, n == 3 ? 3 : 4);
            break;
        case u'y':
            add(Kind::Year, n <= 2 ? 2 : 4);
            break;
        case u'h':
            add(Kind::Hour, n == 1 ? 1 : 2);
            break;
        case u'n':
            add(Kind::Minute, n == 1 ? 1 : 2);
            break;
        case u's':
            add(Kind::Second, n == 1 ? 1 : 2);
            break;
        case u'z':
            // "zz" counts as "z": milliseconds are written either unpadded or with three digits.
            add(Kind::Millisecond, n < 3 ? 1 : 3);
            break;
        case u't':
            add(n == 1 ? Kind::ShortTime : Kind::LongTime);
            break;
        default:
            literal(pattern.mid(i, 1));
            i += 1;
            continue;
        }
        // The whole run is used up, even past the widest form, so "yyyyy" is a single four-digit
        // year. The cases that consume a fixed number of characters continue before reaching this.
        i += n;
    }
    resolveMinutes(tokens);
    return tokens;
}

// Replaces the tokens that name other formats by those formats' tokens. omitMidnight: whether "c"
// leaves its time out (formatting a value whose time is midnight).
QList<Token> expand(const FormatValues &values, QStringView pattern, bool omitMidnight,
                    int depth = 0)
{
    // The pattern itself is depth 0, so formats are followed two levels down. A short date format
    // of "ddddd" would otherwise call itself without end; here it adds nothing.
    if (depth >= kMaxNesting)
        return {};
    QList<Token> flat;
    for (const Token &token : tokenize(pattern)) {
        switch (token.kind) {
        case Kind::ShortDate:
            flat += expand(values, values.shortDateFormat, omitMidnight, depth + 1);
            break;
        case Kind::LongDate:
            flat += expand(values, values.longDateFormat, omitMidnight, depth + 1);
            break;
        case Kind::ShortTime:
            flat += expand(values, values.shortTimeFormat, omitMidnight, depth + 1);
            break;
        case Kind::LongTime:
            flat += expand(values, values.longTimeFormat, omitMidnight, depth + 1);
            break;
        case Kind::DateTime:
            flat += expand(values, values.shortDateFormat, omitMidnight, depth + 1);
            // Only "c" is affected, and its blank goes with the time. A "t" in the same pattern
            // still writes midnight.
            if (!omitMidnight) {
                flat.append({Kind::Literal, 0, QStringLiteral(" ")});
                flat += expand(values, values.longTimeFormat, omitMidnight, depth + 1);
            }
            break;
        default:
            flat.append(token);
            break;
        }
    }
    return flat;
}

bool hasAmPm(const QList<Token> &tokens)
{
    return std::any_of(tokens.cbegin(), tokens.cend(),
                       [](const Token &t) { return t.kind == Kind::AmPm; });
}

// Fills with zeros on the left and never cuts: 5 at width 2 is "05", while 123 stays "123".
QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

QString number(int value, int width)
{
    return width <= 1 ? QString::number(value) : padded(value, width);
}

// Writes the tokens in order with the given date and time. The tokens must come from expand(),
// since those that name other formats write nothing here. The date may be invalid when only a time
// is being formatted.
QString render(const FormatValues &values, const QList<Token> &tokens, QDate date, QTime time)
{
    // Settled from the whole list before writing, because the am/pm marker usually comes after the
    // hour it changes.
    const bool twelveHour = hasAmPm(tokens);
    QString out;
    for (const Token &token : tokens) {
        switch (token.kind) {
        case Kind::Literal:
            out += token.text;
            break;
        case Kind::DateSeparator:
            out += values.dateSeparator;
            break;
        case Kind::TimeSeparator:
            out += values.timeSeparator;
            break;
        case Kind::Day:
            out += number(date.day(), token.width);
            break;
        case Kind::DayName: {
            const QStringList &names =
                token.width == 3 ? values.shortDayNames : values.longDayNames;
            // An invalid date has day of week 0, which would otherwise pick Sunday's name.
            if (date.isValid())
                out += names.value(date.dayOfWeek() % 7); // Qt counts from Monday = 1 to Sunday = 7
            break;
        }
        case Kind::Month:
            out += number(date.month(), token.width);
            break;
        case Kind::MonthName: {
            const QStringList &names =
                token.width == 3 ? values.shortMonthNames : values.longMonthNames;
            if (date.isValid())
                out += names.value(date.month() - 1);
            break;
        }
        case Kind::Year:
            out += token.width == 2 ? padded(date.year() % 100, 2) : padded(date.year(), 4);
            break;
        case Kind::Hour: {
            int hour = time.hour();
            if (twelveHour) {
                // On the twelve-hour clock 0 and 12 are both written as 12, and 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += number(hour, token.width);
            break;
        }
        case Kind::Minute:
            out += number(time.minute(), token.width);
            break;
        case Kind::Second:
            out += number(time.second(), token.width);
            break;
        case Kind::Millisecond:
            out += number(time.msec(), token.width);
            break;
        case Kind::AmPm: {
            const QStringList halves = token.text.split(u'/');
            out += time.hour() < 12 ? halves.value(0) : halves.value(1);
            break;
        }
        case Kind::MonthOrMinute:
        case Kind::ShortDate:
        case Kind::LongDate:
        case Kind::ShortTime:
        case Kind::LongTime:
        case Kind::DateTime:
            break; // resolved or expanded before rendering
        }
    }
    return out;
}

// Accepts only 0 to 9 and at least one of them. The parsers call it before toInt(), which would
// also take a sign or blanks around the number; an empty part between two separators fails here
// too.
bool isAsciiDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Day, month and year in the order the short date format writes them: "dmy", "mdy", "ymd"...
QString dateOrder(const FormatValues &values)
{
    QString order;
    // Expanding first means the order is also found when the short date format names another
    // format, and "m" has already been told apart from minutes.
    for (const Token &token : expand(values, values.shortDateFormat, false)) {
        QChar part;
        if (token.kind == Kind::Day)
            part = u'd';
        else if (token.kind == Kind::Month || token.kind == Kind::MonthName)
            part = u'm';
        else if (token.kind == Kind::Year)
            part = u'y';
        // The part is null for tokens that are not day, month or year, and a repeated one counts
        // only where it first appears.
        if (!part.isNull() && !order.contains(part))
            order += part;
    }
    // Adds what the format leaves out, so there are always three letters for parseDate() to index:
    // "mm/yyyy" gives "my" and then "myd".
    for (QChar part : {u'd', u'm', u'y'}) {
        if (!order.contains(part))
            order += part;
    }
    return order;
}

// The first character of a Qt pattern, outside quotes, that is neither a letter nor a blank.
QChar firstSeparator(const QString &qtPattern, QChar fallback)
{
    bool quoted = false;
    for (QChar c : qtPattern) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

// January comes first, because render() looks a name up at month - 1.
QStringList FormatValues::defaultLongMonthNames()
{
    return {QStringLiteral("enero"),   QStringLiteral("febrero"),   QStringLiteral("marzo"),
            QStringLiteral("abril"),   QStringLiteral("mayo"),      QStringLiteral("junio"),
            QStringLiteral("julio"),   QStringLiteral("agosto"),    QStringLiteral("septiembre"),
            QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
}

QStringList FormatValues::defaultShortMonthNames()
{
    return {QStringLiteral("ene"), QStringLiteral("feb"), QStringLiteral("mar"),
            QStringLiteral("abr"), QStringLiteral("may"), QStringLiteral("jun"),
            QStringLiteral("jul"), QStringLiteral("ago"), QStringLiteral("sep"),
            QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dic")};
}

// Sunday comes first, because render() uses dayOfWeek() % 7, which turns Qt's 7 for Sunday into 0.
QStringList FormatValues::defaultLongDayNames()
{
    return {QStringLiteral("domingo"),   QStringLiteral("lunes"),  QStringLiteral("martes"),
            QStringLiteral("miércoles"), QStringLiteral("jueves"), QStringLiteral("viernes"),
            QStringLiteral("sábado")};
}

QStringList FormatValues::defaultShortDayNames()
{
    return {QStringLiteral("dom"), QStringLiteral("lun"), QStringLiteral("mar"),
            QStringLiteral("mié"), QStringLiteral("jue"), QStringLiteral("vie"),
            QStringLiteral("sáb")};
}

// Rewrites a Qt pattern in this notation. Literal text gathers in one buffer and is written out,
// quoted if needed, just before the next code. For example, "dd 'de' MMMM" becomes dd" de "mmmm,
// and "HH:mm" with ':' as time separator becomes "hh:nn". The two separators given are replaced by
// '/' and ':' only outside quotes.
QString FormatValues::fromQtFormat(const QString &qtPattern, QChar dateSeparator,
                                   QChar timeSeparator)
{
    QString out;
    QString literal;
    auto flush = [&] {
        if (literal.isEmpty())
            return;
        // Letters, separators and quotes of this notation go in quotes; a double quote cannot go
        // inside double quotes, so it goes inside single ones.
        const bool special = std::any_of(literal.cbegin(), literal.cend(), [](QChar c) {
            // Unquoted, these would be read back by tokenize() as codes, separators or the start
            // of a quotation.
            return c.isLetter() || c == u'/' || c == u':' || c == u'\'' || c == u'"';
        });
        if (!special) {
            out += literal;
        } else {
            bool open = false;
            for (QChar c : literal) {
                // The text a"b comes out as three quoted pieces, "a" then '"' then "b", which
                // tokenize() joins again into one literal.
                if (c == u'"') {
                    if (open)
                        out += u'"';
                    open = false;
                    out += QStringLiteral("'\"'");
                } else {
                    if (!open)
                        out += u'"';
                    open = true;
                    out += c;
                }
            }
            if (open)
                out += u'"';
        }
        literal.clear();
    };

    qsizetype i = 0;
    while (i < qtPattern.size()) {
        const QChar c = qtPattern[i];
        if (c == u'\'') {
            if (i + 1 < qtPattern.size() && qtPattern[i + 1] == u'\'') {
                literal += u'\'';
                i += 2;
                continue;
            }
            // Quoted text up to the next lone quote; "''" inside stands for one quote.
            ++i;
            while (i < qtPattern.size()) {
                if (qtPattern[i] == u'\'') {
                    if (i + 1 < qtPattern.size() && qtPattern[i + 1] == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += qtPattern[i++];
            }
            continue;
        }
        // Runs are counted by exact case here, because Qt tells "M" (month) from "m" (minute).
        qsizetype n = 1;
        while (i + n < qtPattern.size() && qtPattern[i + n] == c)
            ++n;
        QString code;
        switch (c.unicode()) {
        case u'd':
            // Capped at four, since five or more would name a whole date format in this notation.
            code = QString(int(std::min<qsizetype>(n, 4)), u'd');
            break;
        case u'M':
            code = QString(int(std::min<qsizetype>(n, 4)), u'm');
            break;
        case u'y':
            // A lone "y" is widened to four, because tokenize() would read it as a two-digit year.
            code = n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'h':
        case u'H':
            code = n == 1 ? QStringLiteral("h") : QStringLiteral("hh");
            break;
        case u'm':
            // Minutes are always written with "n", which needs no neighbours to be told from the
            // month.
            code = n == 1 ? QStringLiteral("n") : QStringLiteral("nn");
            break;
        case u's':
            code = n == 1 ? QStringLiteral("s") : QStringLiteral("ss");
            break;
        case u'z':
            code = n < 3 ? QStringLiteral("z") : QStringLiteral("zzz");
            break;
        case u'A':
        case u'a': {
            const bool upper = c == u'A';
            // Replaces the run length, since "AP" is two different letters: both are consumed when
            // a "p" follows, otherwise just the "A".
            n = (i + 1 < qtPattern.size() && qtPattern[i + 1].toLower() == u'p') ? 2 : 1;
            code = upper ? QStringLiteral("AM/PM") : QStringLiteral("am/pm");
            break;
        }
        case u't':
            code = QString(); // the time zone: these settings have none
            break;
        default:
            if (c == dateSeparator) {
                code = QStringLiteral("/");
            } else if (c == timeSeparator) {
                code = QStringLiteral(":");
            } else {
                // Goes on without flush(), so that text next to it ends up inside the same quotes.
                literal += QStringView(qtPattern).mid(i, n);
                i += n;
                continue;
            }
            // One separator at a time: a doubled one comes round the loop again and gives two
            // codes.
            n = 1;
            break;
        }
        flush();
        out += code;
        i += n;
    }
    flush();
    // A dropped time zone leaves its blank behind: "HH:mm:ss t" must end as "hh:nn:ss".
    return out.trimmed();
}

// Builds a full set of values from a locale. Whatever the locale does not supply, such as the
// window for two-digit years, keeps the default of a new FormatValues.
FormatValues FormatValues::fromLocale(const QLocale &locale)
{
    FormatValues values;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Both separators must be known before the first convert(), which reads them to tell a
    // separator from plain text. A pattern that has none keeps the default.
    values.dateSeparator = firstSeparator(shortDate, values.dateSeparator);
    values.timeSeparator = firstSeparator(shortTime, values.timeSeparator);
    auto convert = [&values](const QString &qtPattern) {
        return fromQtFormat(qtPattern, values.dateSeparator, values.timeSeparator);
    };
    values.shortDateFormat = convert(shortDate);
    values.longDateFormat = convert(locale.dateFormat(QLocale::LongFormat));
    values.shortTimeFormat = convert(shortTime);
    values.longTimeFormat = convert(locale.timeFormat(QLocale::LongFormat));
    if (!locale.decimalPoint().isEmpty())
        values.decimalSeparator = locale.decimalPoint().at(0);
    // A null character means no grouping, and both formatNumber() and parseNumber() test for it.
    values.thousandsSeparator =
        locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    values.longMonthNames.clear();
    values.shortMonthNames.clear();
    for (int month = 1; month <= 12; ++month) {
        values.longMonthNames.append(locale.monthName(month, QLocale::LongFormat));
        values.shortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
    }
    values.longDayNames.clear();
    values.shortDayNames.clear();
    for (int day : {7, 1, 2, 3, 4, 5, 6}) { // Sunday first
        values.longDayNames.append(locale.dayName(day, QLocale::LongFormat));
        values.shortDayNames.append(locale.dayName(day, QLocale::ShortFormat));
    }
    return values;
}

// Writes the pattern in Qt's notation, with the current separators put in as plain text. "c" keeps
// its time here, because the result has to serve for any value and not just one at midnight.
QString FormatValues::toQtFormat(const QString &pattern) const
{
    const QList<Token> tokens = expand(*this, pattern, false);
    const bool twelveHour = hasAmPm(tokens);
    QString out;
    QString literal;
    // Text is gathered across tokens before it is quoted. Two quoted pieces side by side would put
    // two quotes together, which Qt reads as one literal quote.
    auto flush = [&] {
        if (literal.isEmpty())
            return;
        const bool quote = std::any_of(literal.cbegin(), literal.cend(),
                                       [](QChar c) { return c.isLetter() || c == u'\''; });
        if (quote)
            out += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            out += literal;
        literal.clear();
    };
    for (const Token &token : tokens) {
        QString code;
        switch (token.kind) {
        case Kind::Literal:
            literal += token.text;
            continue;
        case Kind::DateSeparator:
            literal += dateSeparator;
            continue;
        case Kind::TimeSeparator:
            literal += timeSeparator;
            continue;
        case Kind::Day:
        case Kind::DayName:
            code = QString(token.width, u'd');
            break;
        case Kind::Month:
        case Kind::MonthName:
            code = QString(token.width, u'M');
            break;
        case Kind::Year:
            code = QString(token.width, u'y');
            break;
        case Kind::Hour:
            // "H" is Qt's 24-hour form, while "h" follows the am/pm marker.
            code = QString(token.width, twelveHour ? u'h' : u'H');
            break;
        case Kind::Minute:
            code = QString(token.width, u'm');
            break;
        case Kind::Second:
            code = QString(token.width, u's');
            break;
        case Kind::Millisecond:
            code = QString(token.width, u'z');
            break;
        case Kind::AmPm:
            code = token.text.at(0).isUpper() ? QStringLiteral("AP") : QStringLiteral("ap");
            break;
        case Kind::MonthOrMinute:
        case Kind::ShortDate:
        case Kind::LongDate:
        case Kind::ShortTime:
        case Kind::LongTime:
        case Kind::DateTime:
            continue;
        }
        flush();
        out += code;
    }
    flush();
    return out;
}

QString FormatValues::format(const QDateTime &dateTime, const QString &pattern) const
{
    // By its reading: a local date-time in the hour its zone skips still shows what it reads.
    if (!db::wallClockOf(dateTime).isValid())
        return {};
    const QTime time = dateTime.time();
    // At midnight "c" shows the date alone; any other time is written after it.
    return render(*this, expand(*this, pattern, time == QTime(0, 0)), dateTime.date(), time);
}

QString FormatValues::format(QDate date, const QString &pattern) const
{
    if (!date.isValid())
        return {};
    // A date has no time to show, so "c" always leaves it out, and time codes written in the
    // pattern itself give midnight.
    return render(*this, expand(*this, pattern, true), date, QTime(0, 0));
}

QString FormatValues::format(QTime time, const QString &pattern) const
{
    if (!time.isValid())
        return {};
    // With no date, day and month names come out empty.
    return render(*this, expand(*this, pattern, time == QTime(0, 0)), QDate(), time);
}

QString FormatValues::formatDate(QDate date) const
{
    return format(date, shortDateFormat);
}

QString FormatValues::formatTime(QTime time) const
{
    return format(time, longTimeFormat);
}

QString FormatValues::formatDateTime(const QDateTime &dateTime) const
{
    if (!db::wallClockOf(dateTime).isValid())
        return {};
    // Unlike "c", this writes the time even at midnight, so the text always has both parts.
    return format(dateTime.date(), shortDateFormat) + u' ' +
           format(dateTime.time(), longTimeFormat);
}

// Rounds on the decimal digits rather than on the double, then adds grouping, sign and decimal
// separator. 1234.5 with two decimals, '.' for thousands and ',' for decimals gives "1.234,50".
QString FormatValues::formatNumber(double value, int decimals, bool grouped) const
{
    // Infinity and NaN have no digits to round or group, so they keep Qt's own text.
    if (!std::isfinite(value))
        return QString::number(value);
    decimals = std::max(decimals, 0);
    // The shortest digits that read back as the same double: 2.675 is "2.675" here, although the
    // double itself lies just below it, and a person expects it to round up.
    const QString digits = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = digits.indexOf(u'.');
    QString whole = dot < 0 ? digits : digits.left(dot);
    QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    if (fraction.size() > decimals) {
        // The first dropped digit decides. The sign was set aside, so halves move away from zero:
        // 2.675 gives 2.68 and -2.675 gives -2.68.
        const bool roundUp = fraction.at(decimals) >= u'5';
        fraction.truncate(decimals);
        if (roundUp) {
            // The carry runs over whole and fraction as one string. For 9.996 with two decimals,
            // "999" turns into "000" with nothing left to raise, a 1 goes in front, and "1000" is
            // cut into "10" and "00".
            QString all = whole + fraction;
            qsizetype k = all.size() - 1;
            for (; k >= 0; --k) {
                if (all[k] == u'9') {
                    all[k] = u'0';
                } else {
                    all[k] = QChar(all[k].unicode() + 1);
                    break;
                }
            }
            if (k < 0)
                all.prepend(u'1');
            // Cut from the right, because the carry may have added a digit on the left.
            whole = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    } else {
        fraction = fraction.leftJustified(decimals, u'0');
    }
    // Judged after rounding, so -0.001 with two decimals is "0.00" and not "-0.00".
    const bool zero =
        std::all_of(whole.cbegin(), whole.cend(), [](QChar c) { return c == u'0'; }) &&
        std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
    if (grouped && !thousandsSeparator.isNull()) {
        // Going from right to left keeps the positions still to come valid: 1234567 is split at 4
        // and then at 1. Stopping above 0 avoids a separator before the first digit.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, thousandsSeparator);
    }
    QString text = (value < 0 && !zero) ? u'-' + whole : whole;
    if (decimals > 0)
        text += decimalSeparator + fraction;
    return text;
}

// Picks the one year with these last two digits in the hundred years starting at currentYear -
// window. For 2024 and a window of 50 the range is 1974 to 2073: 80 gives 1980, while 30 first
// gives 1930, below the start, and becomes 2030.
int FormatValues::expandTwoDigitYear(int twoDigitYear, int window, int currentYear)
{
    const int base = currentYear - window;
    int year = twoDigitYear + base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

// Reads two or three numbers split by the date separator, in the order of the short date format.
// The date passed as today supplies a missing year and anchors two-digit ones; an invalid one
// means the current date.
std::optional<QDate> FormatValues::parseDate(const QString &text, QDate today) const
{
    if (!today.isValid())
        today = QDate::currentDate();
    const QStringList parts = text.trimmed().split(dateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    QString order = dateOrder(*this);
    // Two parts are day and month; removing the year leaves one letter for each part.
    if (parts.size() == 2)
        order.remove(u'y');
    int day = 0;
    int month = 0;
    int year = today.year();
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString &part = parts[k];
        if (!isAsciiDigits(part))
            return std::nullopt;
        const int value = part.toInt();
        switch (order[k].unicode()) {
        case u'd':
        case u'm':
            if (part.size() > 2)
                return std::nullopt;
            (order[k] == u'd' ? day : month) = value;
            break;
        default:
            // Only two or four digits make a year, so a half-typed "202" is refused instead of
            // being taken as the year 202.
            if (part.size() == 2)
                year = expandTwoDigitYear(value, twoDigitYearWindow, today.year());
            else if (part.size() == 4)
                year = value;
            else
                return std::nullopt;
            break;
        }
    }
    const QDate date(year, month, day);
    // Catches what the digit checks let through, such as day 0, month 13 or 31 February.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Reads hours and minutes, with optional seconds, on the 24-hour clock unless the text ends in am
// or pm in any letter case.
std::optional<QTime> FormatValues::parseTime(const QString &text) const
{
    QString s = text.trimmed();
    std::optional<bool> afternoon;
    if (s.endsWith(QStringLiteral("am"), Qt::CaseInsensitive))
        afternoon = false;
    else if (s.endsWith(QStringLiteral("pm"), Qt::CaseInsensitive))
        afternoon = true;
    // Tests whether there was a suffix, not which one: "am" holds false but still has to be cut
    // off.
    if (afternoon)
        s = s.chopped(2).trimmed();
    const QStringList parts = s.split(timeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int fields[3] = {0, 0, 0};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (!isAsciiDigits(parts[k]) || parts[k].size() > 2)
            return std::nullopt;
        fields[k] = parts[k].toInt();
    }
    int hour = fields[0];
    if (afternoon) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder brings 12 down to 0 first, so 12 am is 0, 12 pm is 12 and 1 pm is 13.
        hour = hour % 12 + (*afternoon ? 12 : 0);
    }
    const QTime time(hour, fields[1], fields[2]);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<QDateTime> FormatValues::parseDateTime(const QString &text, QDate today) const
{
    const QString s = text.trimmed();
    // Only the first blank divides date from time, so in "1/2/2024 10:30 pm" the later blank stays
    // with the time. parseTime() trims the one in front.
    qsizetype blank = 0;
    while (blank < s.size() && !s[blank].isSpace())
        ++blank;
    const std::optional<QDate> date = parseDate(s.left(blank), today);
    if (!date)
        return std::nullopt;
    if (blank == s.size())
        return db::wallClock(*date);
    const std::optional<QTime> time = parseTime(s.mid(blank));
    if (!time)
        return std::nullopt;
    return db::wallClock(*date, *time);
}

std::optional<double> FormatValues::parseNumber(const QString &text) const
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    QString plain;
    qsizetype i = 0;
    if (s[0] == u'-' || s[0] == u'+') {
        plain += s[0];
        i = 1;
    }
    qsizetype exponentAt = s.indexOf(u'e', i, Qt::CaseInsensitive);
    if (exponentAt < 0)
        exponentAt = s.size();
    const QString mantissa = s.mid(i, exponentAt - i);
    const qsizetype point = mantissa.indexOf(decimalSeparator);
    if (point >= 0 && mantissa.indexOf(decimalSeparator, point + 1) >= 0)
        return std::nullopt;
    const QString whole = point < 0 ? mantissa : mantissa.left(point);
    const QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);

    QString wholeDigits;
    if (!thousandsSeparator.isNull() && thousandsSeparator != decimalSeparator &&
        whole.contains(thousandsSeparator)) {
        // Whole groups only: "1.5" with "." for thousands is a mistyped decimal, not fifteen.
        const QStringList groups = whole.split(thousandsSeparator);
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const qsizetype size = groups[g].size();
            // The first group has one to three digits and each later one exactly three. "1.234"
            // passes, while "1.23" and ".234" do not.
            if (!isAsciiDigits(groups[g]) || (g == 0 ? size > 3 : size != 3))
                return std::nullopt;
            wholeDigits += groups[g];
        }
    } else {
        if (!whole.isEmpty() && !isAsciiDigits(whole))
            return std::nullopt;
        wholeDigits = whole;
    }
    // Grouping is not accepted after the decimal separator.
    if (!fraction.isEmpty() && !isAsciiDigits(fraction))
        return std::nullopt;
    // One side may be missing, as in ",5" or "5,", but not both, which also refuses a lone sign.
    if (wholeDigits.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    plain += wholeDigits.isEmpty() ? QStringLiteral("0") : wholeDigits;
    if (!fraction.isEmpty())
        plain += u'.' + fraction;
    if (exponentAt < s.size()) {
        const QString exponent = s.mid(exponentAt + 1);
        const QStringView digits = (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
                                       ? QStringView(exponent).mid(1)
                                       : QStringView(exponent);
        // An "e" with no digits after it is refused, with or without a sign.
        if (!isAsciiDigits(digits))
            return std::nullopt;
        plain += u'e' + exponent;
    }
    bool ok = false;
    const double value = plain.toDouble(&ok);
    // Well-formed text can still fail here when the number is too large for a double, as with
    // "1e999".
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace tolvana::data
