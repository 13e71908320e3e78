#pragma once

#include "platform/data/FormatSettings.h"
#include "visual/DisplayFormats.h"

#include <QString>
#include <QVariant>
#include <cmath>
#include <cstdint>

// Amounts are stored as single-precision columns; every sum, difference and comparison is made in
// whole cents, each stored value rounded to the nearest cent as it is read, so no residue of the
// binary form shows as a debt and no cent is lost in a total.
namespace personas {

using Cents = std::int64_t;

inline Cents toCents(double Amount)
{
    return static_cast<Cents>(std::llround(Amount * 100.0));
}

inline Cents toCents(const QVariant &Value)
{
    return Value.isValid() && !Value.isNull() ? toCents(Value.toDouble()) : 0;
}

inline double fromCents(Cents Value)
{
    return static_cast<double>(Value) / 100.0;
}

// The amount with two decimals after a point, exact for any number of cents up to 12 digits and
// beyond.
inline QString centsText(Cents Value)
{
    const bool negative = Value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(Value) : std::uint64_t(Value);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
}

// The amount as a number picture of the program's formats shows it ("####0.00": two decimals after
// the program's decimal separator). Exact to the cent up to 12 digits before the decimals.
inline QString centsPicture(Cents Value, const QString &Picture = QStringLiteral("####0.00"))
{
    return formatDisplay(fromCents(Value), Picture);
}

// An amount of money as the program writes it beside its lists: "$ ", the sign, the whole pesos
// with their thousands grouped and the two digits of the cents, with the program's thousands and
// decimal separators, as the lists show their amounts ("$ 601.363.983,80", "$ -0,05"). Every digit
// is kept, however many.
inline QString currencyText(Cents Value)
{
    const std::shared_ptr<const tolvana::data::FormatValues> formats =
        tolvana::data::formatSettings().snapshot();
    const bool negative = Value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(Value) : std::uint64_t(Value);
    QString whole = QString::number(magnitude / 100);
    if (!formats->thousandsSeparator.isNull())
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, formats->thousandsSeparator);
    return QStringLiteral("$ %1%2%3%4")
        .arg(negative ? QStringLiteral("-") : QString(), whole, QString(formats->decimalSeparator))
        .arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
}

} // namespace personas
