/*
 * Formats a download rate for display, choosing the unit by size and taking the decimal separator
 * from the program's format settings.
 */
#include "shell/help/TransferRate.h"

#include "platform/data/FormatSettings.h"

#include <cmath>
#include <stdexcept>

namespace tolvana::shell {

namespace {

// "####.##": no leading zeros, at most two decimals, no trailing zeros, no separator without
// decimals.
QString upToTwoDecimals(double value)
{
    const qint64 hundredths = qint64(std::llround(value * 100));
    QString text = QString::number(hundredths / 100);
    if (hundredths / 100 == 0)
        text.clear();
    const int decimals = int(hundredths % 100);
    if (decimals != 0) {
        // The padding to two digits keeps 12.05 apart from 12.5: 1205 hundredths leave 5, written
        // "05".
        QString fraction = QStringLiteral("%1").arg(decimals, 2, 10, QLatin1Char('0'));
        if (fraction.endsWith(u'0'))
            fraction.chop(1);
        text += data::formatSettings().values().decimalSeparator + fraction;
    }
    return text;
}

} // namespace

QString UpdateTransferRate(double seconds, qint64 bytes)
{
    // Written as a negation so that NaN is refused too, which "seconds <= 0" would let through.
    if (!(seconds > 0))
        throw std::domain_error("no time has passed");
    double rate = double(bytes) / seconds;
    if (rate > 1024) {
        rate /= 1024;
        if (rate > 1024)
            return upToTwoDecimals(rate / 1024) + QStringLiteral(" Mbytes/seg.");
        return upToTwoDecimals(rate) + QStringLiteral(" Kbytes/seg.");
    }
    return QString::number(qint64(rate)) + QStringLiteral(" bytes/seg.");
}

} // namespace tolvana::shell
