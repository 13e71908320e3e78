#include "platform/data/ValueOrder.h"

#include <QDateTime>

namespace tolvana::data::valueorder {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

template <typename T>
int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Values of kinds that do not meet often: whatever Qt makes of them, else their text.
int compareOther(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs)
{
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return order(a.toByteArray(), b.toByteArray());
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    return order(QString::compare(a.toString(), b.toString(), cs), 0);
}

} // namespace

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

Key keyOf(const QVariant &value)
{
    Key k;
    k.value = &value;
    if (isNull(value))
        return k;
    switch (value.typeId()) {
    case QMetaType::QString:
        k.kind = Key::Text;
        k.text = *static_cast<const QString *>(value.constData());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        k.kind = Key::Integer;
        k.i = value.toLongLong();
        k.d = static_cast<double>(k.i);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::ULongLong:
        k.kind = Key::Real;
        k.d = value.toDouble();
        break;
    // Timestamps compare by their wall-clock date and time: the database keeps no zone, and a
    // conversion through one would shift values across a daylight-saving change.
    case QMetaType::QDate:
        k.kind = Key::Calendar;
        k.i = value.toDate().toJulianDay() * MsecsPerDay;
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        k.kind = Key::Calendar;
        k.i = dt.date().toJulianDay() * MsecsPerDay + dt.time().msecsSinceStartOfDay();
        break;
    }
    case QMetaType::QTime:
        k.kind = Key::Clock;
        k.i = value.toTime().msecsSinceStartOfDay();
        break;
    case QMetaType::Bool:
        k.kind = Key::Flag;
        k.i = value.toBool() ? 1 : 0;
        break;
    default:
        k.kind = Key::Other;
        break;
    }
    return k;
}

int compare(const Key &a, const Key &b, Qt::CaseSensitivity cs)
{
    if (a.kind == Key::Null || b.kind == Key::Null)
        return a.kind == b.kind ? 0 : (a.kind == Key::Null ? -1 : 1);
    if (a.kind == b.kind) {
        switch (a.kind) {
        case Key::Text:
            return order(a.text.compare(b.text, cs), 0);
        case Key::Real:
            return order(a.d, b.d);
        case Key::Other:
            return compareOther(*a.value, *b.value, cs);
        default:
            return order(a.i, b.i);
        }
    }
    const auto numeric = [](Key::Kind k) { return k == Key::Integer || k == Key::Real; };
    if (numeric(a.kind) && numeric(b.kind))
        return order(a.d, b.d);
    return compareOther(*a.value, *b.value, cs);
}

int compare(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs)
{
    return compare(keyOf(a), keyOf(b), cs);
}

} // namespace tolvana::data::valueorder
