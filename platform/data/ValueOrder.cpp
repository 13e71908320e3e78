/*
 * Turns field values into keys and orders two of them as -1, 0 or 1. The two keyOf overloads, for
 * a variant and for a packed row's slot, must give the same kind and scale to equal values,
 * because compare picks its rule from the kinds. Pairs that the numbers or text in the keys cannot
 * settle go to compareOther, which gets the values back through the pointers the keys carry.
 */
#include "platform/data/PackedRow_p.h"
#include "platform/data/ValueOrder_p.h"

#include <QDateTime>

namespace tolvana::data::valueorder {

namespace {

constexpr qint64 MsecsPerDay = 86400000;

template <typename T> int order(const T &a, const T &b)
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
    // Qt found no order between the two values, so their texts decide; this is the one step here
    // where cs matters.
    return order(QString::compare(a.toString(), b.toString(), cs), 0);
}

// The value a key was taken from, as a QVariant: built from the row when it came from one.
const QVariant &variantOf(const Key &k, QVariant &built)
{
    if (k.value)
        return *k.value;
    // The value is built in the caller's variable because the returned reference must outlive this
    // call.
    if (k.row)
        built = k.row->get(k.slot);
    return built;
}

int compareOther(const Key &a, const Key &b, Qt::CaseSensitivity cs)
{
    QVariant builtA, builtB;
    return compareOther(variantOf(a, builtA), variantOf(b, builtB), cs);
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
    // An unsigned 64-bit value can exceed the range of qint64, so it is ordered as a double
    // instead of through i.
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
        // 1 January 1970 is Julian day 2440588, so its date key is 210866803200000; 10:00 that day
        // adds 36000000 and sorts after it.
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
            return compareOther(a, b, cs);
        // Integer, Calendar, Clock and Flag keys hold their whole value in i, so two integers
        // compare exactly, without rounding to a double.
        default:
            return order(a.i, b.i);
        }
    }
    const auto numeric = [](Key::Kind k) { return k == Key::Integer || k == Key::Real; };
    // A mixed pair uses d, which both kinds fill: 3 against 2.5 gives 1. Beyond 2^53 a double
    // cannot hold every integer, so the integer 9007199254740993 ties with the real
    // 9007199254740992.
    if (numeric(a.kind) && numeric(b.kind))
        return order(a.d, b.d);
    return compareOther(a, b, cs);
}

Key keyOf(const PackedRow &row, int slot)
{
    using Tag = PackedRow::Tag;
    const PackedRow::View v = row.view(slot);
    // The key then points at the variant and not at the row, so the Variant label in the switch
    // below is not reached.
    if (v.tag == Tag::Variant)
        return keyOf(*v.variant);
    Key k;
    k.row = &row;
    k.slot = slot;
    switch (v.tag) {
    case Tag::Null:
        break;
    case Tag::False:
    case Tag::True:
        k.kind = Key::Flag;
        k.i = v.i;
        break;
    case Tag::Int32:
    case Tag::Int64:
        k.kind = Key::Integer;
        k.i = v.i;
        k.d = static_cast<double>(k.i);
        break;
    case Tag::Double:
    case Tag::Float:
        k.kind = Key::Real;
        k.d = v.d;
        break;
    case Tag::Date:
        k.kind = Key::Calendar;
        k.i = v.i * MsecsPerDay;
        break;
    case Tag::DateTime:
        k.kind = Key::Calendar;
        k.i = v.i * MsecsPerDay + v.msecs;
        break;
    case Tag::Time:
        k.kind = Key::Clock;
        k.i = v.msecs == -1 ? 0 : v.msecs; // a null time counts as midnight, as QTime says
        break;
    case Tag::String:
    case Tag::NullString:
        k.kind = Key::Text;
        k.text = v.text;
        break;
    // No number or text is taken here; the row and slot set above let variantOf fetch the value
    // when a comparison needs it.
    case Tag::Bytes:
    case Tag::NullBytes:
    case Tag::Variant:
    case Tag::Deferred:
        k.kind = Key::Other;
        break;
    }
    return k;
}

int compare(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs)
{
    return compare(keyOf(a), keyOf(b), cs);
}

} // namespace tolvana::data::valueorder
