/*
 * Turns field values into display text by format strings. The two setters install an onGetText
 * handler on a field; setDisplayFormat's handler goes through formatDisplay, which sends the value
 * to the date or the number branch, while the currency handler formats by itself. Separators come
 * from the shared format settings at the time the text is asked for.
 */
#include "visual/DisplayFormats.h"

#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

using tolvana::data::Field;
using tolvana::data::formatSettings;

namespace {

// One of these letters anywhere in the format, literal text included, is enough to make it a date
// format.
bool isDateFormat(const QString &Format)
{
    for (const QChar c : Format)
        if (QStringLiteral("dDyYhHnN").contains(c))
            return true;
    return false;
}

QString formatDate(const QVariant &Value, const QString &Format)
{
    const QString qt = formatSettings().toQtFormat(Format);
    if (Value.metaType().id() == QMetaType::QDate)
        return Value.toDate().toString(qt);
    if (Value.metaType().id() == QMetaType::QTime)
        return Value.toTime().toString(qt);
    return Value.toDateTime().toString(qt);
}

// One section of a number format applied to a number that is not negative.
QString formatSection(double Value, const QString &Section)
{
    // The pattern runs from the first to the last of these characters; what stands before and
    // after it is kept as literal text.
    const qsizetype first = Section.indexOf(QRegularExpression(QStringLiteral("[#0,.]")));
    if (first < 0)
        return Section; // a section without digits shows as it stands
    qsizetype last = first;
    for (qsizetype i = first; i < Section.size(); ++i)
        if (QStringLiteral("#0,.").contains(Section[i]))
            last = i;
    const QString pattern = Section.mid(first, last - first + 1);
    const qsizetype dot = pattern.indexOf(u'.');
    const QString decimals = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int fixed = int(decimals.count(u'0'));
    // "0.0#" has one fixed decimal and at most two: 2.5 is first written "2.50", then loses its
    // one optional zero.
    const int most = int(decimals.count(u'0') + decimals.count(u'#'));
    QString text = formatSettings().formatNumber(Value, most, pattern.contains(u','));
    // Optional decimals beyond the fixed ones go when they are zeros.
    const QChar separator = formatSettings().values().decimalSeparator;
    for (int extra = most - fixed; extra > 0 && text.endsWith(u'0'); --extra)
        text.chop(1);
    // With "0.##" the number 5 goes from "5.00" to "5." and here to "5".
    if (text.endsWith(separator))
        text.chop(1);
    return Section.left(first) + text + Section.mid(last + 1);
}

QString formatNumber(double Value, const QString &Format)
{
    const QStringList sections = Format.split(u';');
    // The negative section gets the number without its sign and must show it itself: -3.5 with
    // "0.00;(0.00)" gives "(3.50)". An empty or absent section falls back to the first.
    if (Value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatSection(std::fabs(Value), sections[1]);
    if (Value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatSection(0, sections[2]);
    const QString text = formatSection(std::fabs(Value), sections[0]);
    // The minus goes before the whole section, ahead of any literal prefix.
    return Value < 0 ? u'-' + text : text;
}

} // namespace

void setCurrencyFormat(Field &Field)
{
    Field.onGetText = [](tolvana::data::Field &F, QString &Text, bool Display) {
        if (F.isNull()) {
            Text.clear();
            return;
        }
        // Rounds to whole cents first: 12.346 becomes 1235 cents, then 12.35. Text asked for other
        // than for display is left as it came.
        if (Display)
            Text =
                formatSettings().formatNumber(double(std::llround(F.asFloat() * 100.0)) / 100.0, 2);
    };
}

void setDisplayFormat(Field &Field, const QString &Format)
{
    // The format is captured by copy, since the handler outlives this call.
    Field.onGetText = [Format](tolvana::data::Field &F, QString &Text, bool Display) {
        if (Display)
            Text = formatDisplay(F.value(), Format);
    };
}

QString formatDisplay(const QVariant &Value, const QString &Format)
{
    if (!Value.isValid() || Value.isNull())
        return {};
    if (isDateFormat(Format))
        return formatDate(Value, Format);
    bool number = false;
    // Text that reads as a number is formatted as one; other text shows unchanged.
    const double v = Value.toDouble(&number);
    return number ? formatNumber(v, Format) : Value.toString();
}
