#pragma once

// Internal: the one ordering of field values the in-memory dataset sorts, filters and links by.
#include <QStringView>
#include <QVariant>

namespace tolvana::data {
class PackedRow;
}

namespace tolvana::data::valueorder {

bool isNull(const QVariant &value);

// A value made ready to be compared many times, as a sort does: numbers, dates and times as plain
// integers, text as a view of the string. It points into the variant or the row it was taken
// from, which must stay as it is while the key is used.
struct Key
{
    enum Kind : quint8 { Null, Integer, Real, Text, Calendar, Clock, Flag, Other };
    Kind kind = Null;
    int slot = -1; // of row
    qint64 i = 0;
    double d = 0;
    QStringView text;
    const QVariant *value = nullptr;
    const PackedRow *row = nullptr; // when value is null: the value is this row's slot
};

Key keyOf(const QVariant &value);
// The same key for a slot of a row, read in place.
Key keyOf(const PackedRow &row, int slot);

// Negative, zero or positive. NULL comes first; text by character code, as the database orders
// Windows-1252 text, so a sorted memory dataset lists rows as an ORDER BY would; numbers by value
// whatever their type; a date is midnight of its day against a timestamp.
int compare(const Key &a, const Key &b, Qt::CaseSensitivity cs = Qt::CaseSensitive);
int compare(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs = Qt::CaseSensitive);

} // namespace tolvana::data::valueorder
