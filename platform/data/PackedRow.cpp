/*
 * Packs the values of a row into one heap block and reads them back slot by slot. Writers hand
 * build() a function that yields a Piece for a slot, made by describe() from a QVariant or by
 * piece() from a slot already packed, and build() measures, allocates and fills a new block.
 * Reading goes through view(), which decodes a slot in place, and get() turns that view into a
 * QVariant. set() and the assign functions build a whole new block and swap it in, so an exception
 * on the way leaves the old row as it was. A block owns the QVariants whose pointers it stores.
 */
#include "platform/data/PackedRow_p.h"
#include "platform/db/WallClock.h"

#include <QDateTime>
#include <cstring>
#include <limits>
#include <stdexcept>

// The block: the slot count (4 bytes), one tag byte a slot, then count + 1 offsets (4 bytes each)
// where each slot's payload starts and, last, where the block ends; then the payloads in slot
// order. A payload's size is where the next one starts, so no lengths are stored. Offsets and
// numbers are read with memcpy and need no alignment; text starts on an even offset (a pad byte
// before it when needed) so it can be read in place as UTF-16.

namespace tolvana::data {

namespace {

using Tag = PackedRow::Tag;

// Longer values stay in a QVariant of their own: copying a row (a post keeps the original) then
// shares them instead of copying them, and the offsets stay far from their 4-byte limit.
constexpr qsizetype BigPayload = 32 * 1024;

quint32 readU32(const unsigned char *p)
{
    quint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Narrows without a check: build() has refused totals above the quint32 limit before it writes, so
// the count and the offsets fit.
void writeU32(unsigned char *p, size_t v)
{
    const auto u = static_cast<quint32>(v);
    std::memcpy(p, &u, sizeof u);
}

qint32 readI32(const unsigned char *p)
{
    qint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One more offset than there are slots. Three slots take 4 + 3 + 16 = 23 bytes, so the first
// payload is due at byte 23.
size_t headerSize(size_t count)
{
    return 4 + count + 4 * (count + 1);
}

bool fitsI32(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// A Variant slot's payload is a pointer, not the QVariant itself. The caller gets the block's own
// QVariant, not a copy.
QVariant *variantAt(const unsigned char *p)
{
    QVariant *v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// One slot's tag and payload, to be written into a new block: from a QVariant, or read from a row.
struct PackedRow::Piece
{
    Tag tag = Tag::Null;
    // Borrowed from the QVariant or the row the piece describes, which must stay unchanged until
    // build() has copied the bytes.
    const void *data = nullptr; // the payload; local when null
    // Does not count the pad byte a string may need, since that depends on where the new block
    // puts it.
    quint32 size = 0;
    // Eight bytes hold the widest payload kept here: a qint64, a double, or the two qint32 of a
    // date-time. Leaving data null instead of pointing here lets a Piece be returned by value.
    unsigned char local[8] = {};
    const QVariant *variant = nullptr; // Variant: copied into a QVariant of the new block

    template <typename T> void scalar(Tag t, T value)
    {
        static_assert(sizeof(T) <= sizeof local);
        tag = t;
        std::memcpy(local, &value, sizeof value);
        size = sizeof value;
    }

    // Notes the address alone; build() makes the copy. The size is that of the pointer which will
    // stand in the block.
    void keep(const QVariant &value)
    {
        tag = Tag::Variant;
        variant = &value;
        size = sizeof(QVariant *);
    }
};

// ---------------------------------------------------------------- building

template <typename Source> PackedRow PackedRow::build(int count, const Source &source)
{
    // source is called twice for a slot, once to add up the sizes and once to write, so it must
    // give the same piece both times.
    PackedRow out;
    // A row without slots has no block at all; the readers take a null m_data as size 0.
    if (count <= 0)
        return out;
    const auto n = static_cast<size_t>(count);
    const size_t head = headerSize(n);
    size_t total = head;
    for (int i = 0; i < count; ++i) {
        const Piece p = source(i);
        // The pad is worked out from the running offset just as the second pass does it: a string
        // due at 23 adds one byte and starts at 24. If the passes disagreed, the writes would run
        // past the block.
        if (p.tag == Tag::String)
            total += total & 1;
        total += p.size;
    }
    if (total > std::numeric_limits<quint32>::max())
        throw std::length_error("PackedRow: row too large");

    auto *b = static_cast<unsigned char *>(::operator new(total));
    out.m_data = b;
    // release() walks the slots by this count, so it has to be in place, with the tags, before
    // anything below can throw.
    writeU32(b, n);
    // Every slot is NULL until its payload is in place: a copy that throws halfway leaves a block
    // the destructor can free.
    std::memset(b + 4, static_cast<int>(Tag::Null), n);
    unsigned char *offsets = b + 4 + n;
    size_t at = head;
    for (size_t i = 0; i < n; ++i) {
        const Piece p = source(static_cast<int>(i));
        // Recorded before the pad, so the pad belongs to the string's own slot and the slot before
        // it keeps its exact size. Readers skip it by rounding an odd start up.
        writeU32(offsets + 4 * i, at);
        if (p.tag == Tag::String && (at & 1))
            b[at++] = 0;
        if (p.tag == Tag::Variant) {
            QVariant *copy = new QVariant(*p.variant);
            std::memcpy(b + at, &copy, sizeof copy);
        } else if (p.size > 0) {
            std::memcpy(b + at, p.data ? p.data : p.local, p.size);
        }
        at += p.size;
        // Written last: once the tag says Variant, release() deletes the pointer found in the
        // payload, so pointer and offset must already be there.
        b[4 + i] = static_cast<unsigned char>(p.tag);
    }
    // Where the block ends: the last slot gets its size from it and byteSize() its result.
    writeU32(offsets + 4 * n, at);
    return out;
}

// Chooses the compact form of a value and falls back to keep() for what that form could not give
// back unchanged. Text and bytes are borrowed from value, not copied.
PackedRow::Piece PackedRow::describe(const QVariant &value)
{
    Piece p;
    if (!value.isValid())
        return p;
    // A NULL of a given type keeps its type.
    if (value.isNull()) {
        p.keep(value);
        return p;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        // The tag alone carries the truth value; the payload stays empty.
        p.tag = *static_cast<const bool *>(value.constData()) ? Tag::True : Tag::False;
        break;
    case QMetaType::Int:
        p.scalar(Tag::Int32, *static_cast<const qint32 *>(value.constData()));
        break;
    case QMetaType::LongLong:
        p.scalar(Tag::Int64, *static_cast<const qint64 *>(value.constData()));
        break;
    case QMetaType::Double:
        p.scalar(Tag::Double, *static_cast<const double *>(value.constData()));
        break;
    case QMetaType::Float:
        p.scalar(Tag::Float, *static_cast<const float *>(value.constData()));
        break;
    case QMetaType::QDate: {
        // An invalid QDate reports the lowest qint64 as its julian day, so it fails the range test
        // and is kept as a QVariant, like dates too remote for 32 bits.
        const qint64 jd = static_cast<const QDate *>(value.constData())->toJulianDay();
        if (fitsI32(jd))
            p.scalar(Tag::Date, static_cast<qint32>(jd));
        else
            p.keep(value);
        break;
    }
    case QMetaType::QTime: {
        const QTime &t = *static_cast<const QTime *>(value.constData());
        // A null time would report 0 milliseconds and read back as midnight, hence the -1. 08:30
        // is stored as 30600000.
        p.scalar(Tag::Time, static_cast<qint32>(t.isNull() ? -1 : t.msecsSinceStartOfDay()));
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
        const qint64 jd = dt.isValid() ? dt.date().toJulianDay() : 0;
        // Two integers leave no room for a zone or an offset, so anything but a valid UTC reading
        // is kept whole.
        if (dt.isValid() && dt.timeSpec() == Qt::UTC && fitsI32(jd)) {
            const qint32 parts[2] = {static_cast<qint32>(jd), dt.time().msecsSinceStartOfDay()};
            static_assert(sizeof parts == sizeof p.local);
            std::memcpy(p.local, parts, sizeof parts);
            p.size = sizeof parts;
            p.tag = Tag::DateTime;
        } else {
            p.keep(value);
        }
        break;
    }
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        // In Qt 6 a QVariant holding QString() does not itself say isNull(), so null strings get
        // as far as this test.
        if (s.isNull()) {
            p.tag = Tag::NullString;
        } else if (s.size() > BigPayload / 2) {
            // The limit is in bytes and size() in UTF-16 units, hence the half: 16384 units are
            // still packed, 16385 are kept apart.
            p.keep(value);
        } else {
            p.tag = Tag::String;
            p.data = s.constData();
            p.size = static_cast<quint32>(s.size() * 2);
        }
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray &a = *static_cast<const QByteArray *>(value.constData());
        if (a.isNull()) {
            p.tag = Tag::NullBytes;
        } else if (a.size() > BigPayload) {
            p.keep(value);
        } else {
            p.tag = Tag::Bytes;
            p.data = a.constData();
            p.size = static_cast<quint32>(a.size());
        }
        break;
    }
    default:
        // This type gets its id at run time, so it cannot be a case label and is told by its
        // metatype.
        if (value.metaType() == QMetaType::fromType<DeferredValue>())
            p.scalar(Tag::Deferred, static_cast<const DeferredValue *>(value.constData())->handle);
        else
            p.keep(value);
        break;
    }
    return p;
}

// Lends a packed slot to build(), so rows are rebuilt without going through QVariants. The piece
// points into this block; a slot out of range gives a NULL.
PackedRow::Piece PackedRow::piece(int slot) const
{
    Piece p;
    if (slot < 0 || slot >= size())
        return p;
    const size_t n = readU32(m_data);
    const unsigned char *offsets = m_data + 4 + n;
    size_t start = readU32(offsets + 4 * static_cast<size_t>(slot));
    const size_t end = readU32(offsets + 4 * (static_cast<size_t>(slot) + 1));
    p.tag = static_cast<Tag>(m_data[4 + slot]);
    if (p.tag == Tag::Variant) {
        // The new block will hold a copy of this QVariant, so the two rows do not share a pointer.
        p.keep(*variantAt(m_data + start));
        return p;
    }
    // The pad is dropped because build() decides afresh whether one is needed. A string slot from
    // 23 to 30 has its text from 24 on: six bytes, three units.
    if (p.tag == Tag::String)
        start += start & 1;
    p.data = m_data + start;
    p.size = static_cast<quint32>(end - start);
    return p;
}

// ---------------------------------------------------------------- life

PackedRow::PackedRow(int count) : PackedRow(build(count, [](int) { return Piece(); })) {}

// Offsets count from the start of the block, so inline payloads can be copied byte for byte.
// Variant slots need a second pass: two rows holding the same pointer would both delete it.
PackedRow::PackedRow(const PackedRow &other)
{
    if (!other.m_data)
        return;
    const size_t bytes = other.byteSize();
    auto *b = static_cast<unsigned char *>(::operator new(bytes));
    std::memcpy(b, other.m_data, bytes);
    m_data = b;
    // The QVariants kept are the other row's until copied: NULL until then, so a copy that throws
    // frees only what is this row's.
    const size_t n = readU32(b);
    bool kept = false;
    for (size_t i = 0; i < n; ++i)
        if (b[4 + i] == static_cast<unsigned char>(Tag::Variant)) {
            b[4 + i] = static_cast<unsigned char>(Tag::Null);
            kept = true;
        }
    if (!kept)
        return;
    const unsigned char *offsets = b + 4 + n;
    for (size_t i = 0; i < n; ++i) {
        // The tags in b were cleared above, so the other row's tags tell which slots to copy.
        if (other.m_data[4 + i] != static_cast<unsigned char>(Tag::Variant))
            continue;
        const size_t at = readU32(offsets + 4 * i);
        QVariant *copy = new QVariant(*variantAt(other.m_data + at));
        std::memcpy(b + at, &copy, sizeof copy);
        b[4 + i] = static_cast<unsigned char>(Tag::Variant);
    }
}

// The copy is made before anything changes, so if it throws this row stays as it was. The old
// block goes with the local.
PackedRow &PackedRow::operator=(const PackedRow &other)
{
    if (this != &other) {
        PackedRow copy(other);
        std::swap(m_data, copy.m_data);
    }
    return *this;
}

PackedRow::~PackedRow()
{
    release();
}

// The kept QVariants go first, because their addresses are read from the block. With m_data null
// again, a second call does nothing.
void PackedRow::release() noexcept
{
    if (!m_data)
        return;
    const size_t n = readU32(m_data);
    const unsigned char *offsets = m_data + 4 + n;
    for (size_t i = 0; i < n; ++i)
        if (m_data[4 + i] == static_cast<unsigned char>(Tag::Variant))
            delete variantAt(m_data + readU32(offsets + 4 * i));
    ::operator delete(m_data);
    m_data = nullptr;
}

PackedRow PackedRow::fromValues(const std::vector<QVariant> &values)
{
    return build(static_cast<int>(values.size()),
                 [&values](int i) { return describe(values[static_cast<size_t>(i)]); });
}

std::vector<QVariant> PackedRow::toValues() const
{
    std::vector<QVariant> out;
    const int n = size();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(get(i));
    return out;
}

int PackedRow::size() const
{
    return m_data ? static_cast<int>(readU32(m_data)) : 0;
}

// The last offset is the end of the block and lies 4 * n bytes after the first. With three slots
// it is read at byte 4 + 3 + 12 = 19.
size_t PackedRow::byteSize() const
{
    if (!m_data)
        return 0;
    const size_t n = readU32(m_data);
    return readU32(m_data + 4 + n + 4 * n);
}

// ---------------------------------------------------------------- reading

PackedRow::Tag PackedRow::tag(int slot) const
{
    // A slot out of range cannot be told from a NULL one here.
    return slot >= 0 && slot < size() ? static_cast<Tag>(m_data[4 + slot]) : Tag::Null;
}

// Decodes a slot without allocating. Tags that say everything by themselves, such as NullString,
// leave the other members at their defaults.
PackedRow::View PackedRow::view(int slot) const
{
    View v;
    if (slot < 0 || slot >= size())
        return v;
    const size_t n = readU32(m_data);
    const unsigned char *offsets = m_data + 4 + n;
    size_t start = readU32(offsets + 4 * static_cast<size_t>(slot));
    const size_t end = readU32(offsets + 4 * (static_cast<size_t>(slot) + 1));
    const unsigned char *p = m_data + start;
    v.tag = static_cast<Tag>(m_data[4 + slot]);
    switch (v.tag) {
    case Tag::Null:
    case Tag::False:
    case Tag::NullString:
    case Tag::NullBytes:
        break;
    case Tag::True:
        v.i = 1;
        break;
    case Tag::Int32:
    case Tag::Date:
        v.i = readI32(p);
        break;
    case Tag::Int64:
    case Tag::Deferred:
        std::memcpy(&v.i, p, sizeof v.i);
        break;
    case Tag::Double:
        std::memcpy(&v.d, p, sizeof v.d);
        break;
    case Tag::Float: {
        float f;
        std::memcpy(&f, p, sizeof f);
        // Widening to double is exact, so get() recovers the same float by casting back.
        v.d = f;
        break;
    }
    case Tag::Time:
        v.msecs = readI32(p);
        break;
    case Tag::DateTime:
        v.i = readI32(p);
        v.msecs = readI32(p + 4);
        break;
    case Tag::String:
        // operator new returns memory aligned for wider types than char16_t, so an even offset is
        // an even address. An empty string still gets a non-null pointer, which keeps it distinct
        // from NullString.
        start += start & 1;
        v.text = QStringView(reinterpret_cast<const char16_t *>(m_data + start),
                             static_cast<qsizetype>((end - start) / 2));
        break;
    case Tag::Bytes:
        v.bytes =
            QByteArrayView(reinterpret_cast<const char *>(p), static_cast<qsizetype>(end - start));
        break;
    case Tag::Variant:
        v.variant = variantAt(p);
        break;
    }
    return v;
}

QVariant PackedRow::get(int slot) const
{
    const View v = view(slot);
    // Without a default case, a compiler that warns about unhandled enumerators will point here
    // when a Tag is added.
    switch (v.tag) {
    case Tag::Null:
        return QVariant();
    case Tag::False:
        return QVariant(false);
    case Tag::True:
        return QVariant(true);
    case Tag::Int32:
        return QVariant(static_cast<int>(v.i));
    case Tag::Int64:
        return QVariant(static_cast<qlonglong>(v.i));
    case Tag::Double:
        return QVariant(v.d);
    case Tag::Float:
        return QVariant(static_cast<float>(v.d));
    case Tag::Date:
        return QVariant(QDate::fromJulianDay(v.i));
    case Tag::Time:
        // A stored -1 gives back a null QTime.
        return QVariant(QTime::fromMSecsSinceStartOfDay(v.msecs));
    case Tag::DateTime:
        return QVariant(
            db::wallClock(QDate::fromJulianDay(v.i), QTime::fromMSecsSinceStartOfDay(v.msecs)));
    case Tag::String:
        return QVariant(v.text.toString());
    case Tag::NullString:
        return QVariant(QString());
    case Tag::Bytes:
        return QVariant(v.bytes.toByteArray());
    case Tag::NullBytes:
        return QVariant(QByteArray());
    case Tag::Variant:
        return *v.variant;
    case Tag::Deferred:
        return QVariant::fromValue(DeferredValue{static_cast<quint64>(v.i)});
    }
    return QVariant();
}

// Null strings, null byte arrays and null times are not NULL in this sense: they have tags that
// reach the default case.
bool PackedRow::isNull(int slot) const
{
    switch (tag(slot)) {
    case Tag::Null:
        return true;
    case Tag::Variant: {
        const QVariant *v = view(slot).variant;
        return !v->isValid() || v->isNull();
    }
    default:
        return false;
    }
}

// Looks in both places a string may be, the block and a kept QVariant for long text. A null string
// counts as text, and text is left untouched when the result is false.
bool PackedRow::textAt(int slot, QStringView &text) const
{
    const View v = view(slot);
    switch (v.tag) {
    case Tag::String:
    case Tag::NullString:
        text = v.text;
        return true;
    case Tag::Variant:
        if (v.variant->typeId() != QMetaType::QString)
            return false;
        text = *static_cast<const QString *>(v.variant->constData());
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- writing

void PackedRow::set(int slot, const QVariant &value)
{
    Q_ASSERT(slot >= 0 && slot < size());
    // Rebuilds the whole row for one slot, so many changes are cheaper through assignFrom(). value
    // may even be a QVariant kept in this row: the old block lives until after the swap.
    PackedRow next = build(size(), [&](int i) { return i == slot ? describe(value) : piece(i); });
    std::swap(m_data, next.m_data);
}

// Slots beyond count are dropped; a count of zero or less gives a row without a block.
PackedRow PackedRow::resized(int count) const
{
    const int have = size();
    return build(count, [&](int i) { return i < have ? piece(i) : Piece(); });
}

// This row keeps its size, so slots of a longer head that have no counterpart here are ignored.
void PackedRow::assignLeading(const PackedRow &head)
{
    const int leading = head.size();
    PackedRow next = build(size(), [&](int i) { return i < leading ? head.piece(i) : piece(i); });
    std::swap(m_data, next.m_data);
}

// Values are matched by slot number, not counted from first: with first 3, slot 3 takes values[3].
// Slots from first on that lie beyond the end of values become NULL.
void PackedRow::assignFrom(int first, const std::vector<QVariant> &values)
{
    const auto have = static_cast<int>(values.size());
    PackedRow next = build(size(), [&](int i) {
        if (i < first)
            return piece(i);
        return i < have ? describe(values[static_cast<size_t>(i)]) : Piece();
    });
    std::swap(m_data, next.m_data);
}

// ---------------------------------------------------------------- comparing

bool PackedRow::slotEquals(int slot, const PackedRow &other, int otherSlot) const
{
    const View a = view(slot), b = other.view(otherSlot);
    // Slots of the same kind are compared in place, without building QVariants.
    if (a.tag == b.tag) {
        switch (a.tag) {
        case Tag::Null:
        case Tag::False:
        case Tag::True:
        case Tag::NullString:
        case Tag::NullBytes:
            return true;
        case Tag::Int32:
        case Tag::Int64:
        case Tag::Date:
        case Tag::Deferred:
            return a.i == b.i;
        case Tag::Time:
            return a.msecs == b.msecs;
        case Tag::DateTime:
            return a.i == b.i && a.msecs == b.msecs;
        case Tag::Double:
        case Tag::Float:
            // A NaN is not equal to itself, so a row holding one as a Double or Float differs even
            // from its own copy.
            return a.d == b.d;
        case Tag::String:
            return a.text == b.text;
        case Tag::Bytes:
            return a.bytes == b.bytes;
        case Tag::Variant:
            return *a.variant == *b.variant;
        }
    }
    // Different kinds: QVariant knows which of them still compare equal (numbers of other types).
    return get(slot) == other.get(otherSlot);
}

// A head longer than this row is unequal, even if the extra slots are NULL.
bool PackedRow::leadingEquals(const PackedRow &head) const
{
    const int leading = head.size();
    if (leading > size())
        return false;
    for (int i = 0; i < leading; ++i)
        if (!slotEquals(i, head, i))
            return false;
    return true;
}

bool PackedRow::operator==(const PackedRow &other) const
{
    return size() == other.size() && leadingEquals(other);
}

} // namespace tolvana::data
