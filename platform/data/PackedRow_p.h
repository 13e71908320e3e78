#pragma once

#include "platform/platform_global.h"

#include <QByteArrayView>
#include <QStringView>
#include <QVariant>
#include <utility>
#include <vector>

namespace tolvana::data {

// A value a dataset reads only when it is first asked for (a blob, by its id): what a row holds
// until then. The handle means something only to the dataset that wrote it.
struct DeferredValue
{
    quint64 handle = 0;
    friend bool operator==(DeferredValue a, DeferredValue b) { return a.handle == b.handle; }
};

// Internal to the dataset layer: the values of one cached row, kept in a single block of memory.
//
// A dataset holds every row it read, so what a row costs beyond its data decides how many rows fit.
// A vector of QVariants costs 32 bytes a slot plus a block of its own for every string; here each
// slot is a one-byte tag and its payload inline: numbers and dates as plain integers, text as its
// UTF-16 code units, bytes as they are. Whatever else a QVariant may hold (other types, a typed
// NULL, a date-time in a zone, very long text) is kept as a QVariant of its own, so
// every value reads back with the type and value it was written with.
//
// Rows are written seldom (a post, a calculated field) and read often: set() builds the block
// again, get() builds a QVariant, and view() reads a slot in place for sorting and filtering.
class TOLVANA_PLATFORM_EXPORT PackedRow
{
public:
    enum class Tag : quint8 {
        Null, // an invalid QVariant
        False,
        True,
        Int32, // int
        Int64, // qint64
        Double,
        Float,
        Date,       // julian day
        Time,       // milliseconds since midnight; -1 for a null time
        DateTime,   // a wall-clock reading (UTC): julian day and milliseconds since midnight
        String,     // UTF-16 code units
        NullString, // QString() as opposed to an empty string
        Bytes,
        NullBytes,
        Variant,  // a QVariant of its own
        Deferred, // a DeferredValue's handle
    };

    // One slot read in place. Views point into the row and last until it is next written.
    struct View
    {
        Tag tag = Tag::Null;
        qint64 i = 0;         // integers, booleans as 0 and 1, julian day of a date or timestamp,
                              // a deferred value's handle
        qint32 msecs = 0;     // time of day of a time or timestamp
        double d = 0;         // Double and Float
        QStringView text;     // String (null for NullString)
        QByteArrayView bytes; // Bytes
        const QVariant *variant = nullptr; // Variant
    };

    PackedRow() noexcept = default;
    explicit PackedRow(int count); // count NULL slots
    PackedRow(const PackedRow &other);
    PackedRow(PackedRow &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    PackedRow &operator=(const PackedRow &other);
    PackedRow &operator=(PackedRow &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~PackedRow();

    static PackedRow fromValues(const std::vector<QVariant> &values);
    std::vector<QVariant> toValues() const;

    int size() const;
    // An invalid QVariant for a slot out of range.
    QVariant get(int slot) const;
    void set(int slot, const QVariant &value);
    View view(int slot) const;
    Tag tag(int slot) const;
    // NULL as the dataset means it: an invalid QVariant, or one whose isNull() says so.
    bool isNull(int slot) const;
    // The text of a slot holding a QString, in place; false for a slot holding anything else.
    bool textAt(int slot, QStringView &text) const;

    // These keep a row's data slots and its calculated slots apart without going through QVariants.
    // The first count slots, NULL slots added when there are fewer.
    PackedRow resized(int count) const;
    // The first head.size() slots become head's; the rest stay.
    void assignLeading(const PackedRow &head);
    // Whether the first head.size() slots equal head's, as QVariant's == would say.
    bool leadingEquals(const PackedRow &head) const;
    // Slots from first on take the values at the same places in values.
    void assignFrom(int first, const std::vector<QVariant> &values);

    // Slot by slot, as QVariant's == would say.
    bool slotEquals(int slot, const PackedRow &other, int otherSlot) const;
    bool operator==(const PackedRow &other) const;
    bool operator!=(const PackedRow &other) const { return !(*this == other); }

    // The bytes of the block, for measuring.
    size_t byteSize() const;

private:
    struct Piece;
    template <typename Source> static PackedRow build(int count, const Source &source);
    static Piece describe(const QVariant &value);
    Piece piece(int slot) const;
    void release() noexcept;

    unsigned char *m_data = nullptr;
};

} // namespace tolvana::data

Q_DECLARE_METATYPE(tolvana::data::DeferredValue)
