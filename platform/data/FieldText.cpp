/*
 * Turns field values into text and typed text back into values, choosing the conversion by the
 * field's data type. Both directions take one snapshot of the format settings and work from it to
 * the end, so a call uses a single set of separators. A null value becomes an empty string, and
 * blank text becomes an invalid QVariant except in text fields that keep empty text. Text that
 * does not convert ends in refuse, which throws with the text and the field's display name.
 */
#include "platform/data/DataError.h"
#include "platform/data/FieldText_p.h"
#include "platform/data/FormatSettings.h"
#include "platform/db/WallClock.h"

#include <QDateTime>
#include <cmath>

namespace tolvana::data::fieldtext {

using db::FieldType;

namespace {

[[noreturn]] void refuse(const Field &field, const QString &text)
{
    throw DataError(QStringLiteral("«%1» no es un valor válido para el campo «%2»")
                        .arg(text, field.displayName()));
}

// Up to 15 significant digits, with the settings' decimal separator and no grouping.
QString floatText(const FormatValues &f, double v)
{
    // Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 gives 0.3. Very
    // large or small values come out with an exponent, as 1e+20.
    return QString::number(v, 'g', 15).replace('.', f.decimalSeparator);
}

double parseNumber(const FormatValues &f, const Field &field, const QString &text)
{
    const std::optional<double> d = f.parseNumber(text.trimmed());
    // Infinity and NaN are refused like text that does not parse, so only finite values leave
    // here.
    if (!d || !std::isfinite(*d))
        refuse(field, text);
    return *d;
}

bool isAsciiDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    // An empty group is no number, which refuses a lone sign or a text that starts with a
    // separator.
    return !text.isEmpty();
}

// An optional sign and digits, with thousands separators only between whole groups of three as
// the decimal types read them. A decimal separator makes no whole number, so "1.5" is refused
// whichever of the two '.' stands for, never read as 15.
qint64 parseWholeNumber(const FormatValues &f, const Field &field, const QString &text)
{
    QString rest = text.trimmed();
    QString digits;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        // The sign goes in with the digits so that -9223372036854775808 converts; its positive
        // form does not fit a qint64.
        digits += rest.front();
        rest.remove(0, 1);
    }
    const QChar thousands = f.thousandsSeparator;
    const bool grouped =
        !thousands.isNull() && thousands != f.decimalSeparator && rest.contains(thousands);
    const QStringList groups = grouped ? rest.split(thousands) : QStringList{rest};
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const qsizetype size = groups[g].size();
        // With '.' for thousands "1.234.567" has groups of 1, 3 and 3 digits and becomes 1234567,
        // while "1.5" fails because its second group has one digit.
        if (!isAsciiDigits(groups[g]) || (grouped && (g == 0 ? size > 3 : size != 3)))
            refuse(field, text);
        digits += groups[g];
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Digits alone can still exceed 64 bits; that is refused too.
    if (!ok)
        refuse(field, text);
    return n;
}

} // namespace

QString valueToText(const Field &field, const QVariant &value, bool display)
{
    Q_UNUSED(display)
    if (!value.isValid() || value.isNull())
        return QString();
    const std::shared_ptr<const FormatValues> f = formatSettings().snapshot();
    switch (field.dataType()) {
    case FieldType::Float:
    case FieldType::Double:
        return floatText(*f, value.toDouble());
    case FieldType::Numeric:
        return f->formatNumber(value.toDouble(), field.scale(), false);
    case FieldType::Date:
        return f->formatDate(value.metaType().id() == QMetaType::QDateTime
                                 ? value.toDateTime().date()
                                 : value.toDate());
    case FieldType::Time:
        return f->formatTime(value.toTime());
    case FieldType::Timestamp:
        // Midnight shows as the date alone. A date held here is that midnight, never local
        // midnight (a zone may skip it).
        return f->format(db::wallClockOf(value), QStringLiteral("c"));
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    case FieldType::BlobBinary:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

QVariant textToValue(const Field &field, const QString &text)
{
    const std::shared_ptr<const FormatValues> f = formatSettings().snapshot();
    // Types other than text have no empty value, so blank text is NULL for them whatever
    // emptyAsNull says. A text field with emptyAsNull off goes on and keeps its blanks as typed.
    if (text.trimmed().isEmpty() && (field.emptyAsNull() || !field.isText()))
        return QVariant();
    switch (field.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: {
        const qint64 n = parseWholeNumber(*f, field, text);
        // The range is checked on the 64-bit number, before the cast to int below could cut it:
        // 40000 is refused for a SmallInt and 3000000000 for an Integer.
        if (field.dataType() == FieldType::SmallInt && (n < -32768 || n > 32767))
            refuse(field, text);
        if (field.dataType() == FieldType::Integer && (n < INT_MIN || n > INT_MAX))
            refuse(field, text);
        if (field.dataType() == FieldType::BigInt)
            return n;
        return static_cast<int>(n);
    }
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return parseNumber(*f, field, text);
    case FieldType::Date: {
        const std::optional<QDate> d = f->parseDate(text.trimmed());
        if (!d || !d->isValid())
            refuse(field, text);
        return *d;
    }
    case FieldType::Time: {
        const std::optional<QTime> t = f->parseTime(text.trimmed());
        if (!t || !t->isValid())
            refuse(field, text);
        return *t;
    }
    case FieldType::Timestamp: {
        const std::optional<QDateTime> dt = f->parseDateTime(text.trimmed());
        if (!dt || !dt->isValid())
            refuse(field, text);
        return *dt;
    }
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        // The words valueToText shows are among those accepted, so a displayed Boolean reads back
        // as the same value.
        if (t == "verdadero" || t == "true" || t == "1" || t == "s" || t == "si" || t == "sí")
            return true;
        if (t == "falso" || t == "false" || t == "0" || t == "n" || t == "no")
            return false;
        // refuse does not return, so control cannot fall into the next case.
        refuse(field, text);
    }
    case FieldType::BlobBinary:
        return text.toLatin1();
    default:
        return text;
    }
}

} // namespace tolvana::data::fieldtext
