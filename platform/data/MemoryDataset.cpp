/*
 * Keeps a table's rows in memory, in a store that several datasets can share while each has its
 * own order, filter, master link and calculated values. Opening makes a Row for every record not
 * deleted; rows that show are owned by rows(), the others by m_info, and m_rowOf and m_info lead
 * from record to row and back. A posted row is copied into its record, placed in this view and
 * then announced to the other open members, which update their own rows. With m_logChanges on,
 * records carry a status and their original values until the log is settled or reverted. The data
 * fields must match the store's columns, or opening fails.
 */
#include "platform/data/MemoryDataset.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatasetRow_p.h"
#include "platform/data/ValueOrder_p.h"

#include <QScopeGuard>
#include <algorithm>

namespace tolvana::data {

namespace {

// Closes a source opened only to be read from.
void closeQuietly(Dataset &source)
{
    // Called from scope guards, whose destructors may run during another exception: anything
    // escaping here would end the program.
    try {
        source.close();
    } catch (...) {
        // The rows are read; a handler failing to close the source changes nothing here.
    }
}

// Ignores case but not blanks: "Total" and "total" are one name, "total " is another, so callers
// trim where that matters.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Insertion order is kept as numbers with room between them, so a row inserted in the middle
// takes a number of its own without renumbering the others (until the room runs out).
constexpr quint64 SeqGap = quint64(1) << 20;

} // namespace

// One row of the shared store: the data fields only; calculated values are each clone's own.
struct MemoryDataset::Record
{
    // One value per store column, in column order; rowPosted() cuts the calculated slots off
    // before storing.
    PackedRow values;
    std::optional<PackedRow> original;              // values before the pending change
    UpdateStatus status = UpdateStatus::Unmodified; // Deleted: kept only to be cancelled
    // Set by applyUpdates() and cleared by a later logged change, so commitUpdates() settles just
    // what was accepted.
    bool applied = false;
    // Taken from the store's counter at each logged change; a row changed again moves to the end
    // of the change order.
    quint64 changeOrder = 0;
    quint64 seq = 0; // insertion order
};

// Held by its members through shared_ptr, so closing or even destroying one clone leaves the rows
// to the others; it goes with the last member.
struct MemoryDataset::Store
{
    struct Column
    {
        QString name;
        db::FieldType type;
    };
    // Set when the store is made; openData() compares each member's data fields with these.
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Record>> records; // by seq, deleted ones included
    // Not owned. attachStore() adds a dataset and detachStore() takes it out; a closed dataset
    // stays listed, which is why activeMembers() looks at isActive().
    std::vector<MemoryDataset *> members;
    // One count for all clones, so changes made through different clones fall into a single
    // sequence.
    quint64 changeCounter = 0;

    // The members as they are now: a handler run by one of them may free another.
    std::vector<QPointer<MemoryDataset>> activeMembers() const
    {
        std::vector<QPointer<MemoryDataset>> out;
        for (MemoryDataset *m : members)
            if (m->isActive())
                out.emplace_back(m);
        return out;
    }

    // To be asked right before each call on a snapshot's entry: a handler run for an earlier
    // member may have destroyed this one, closed it or moved it to another store.
    bool stillMember(const QPointer<MemoryDataset> &m) const
    {
        return m && m->m_store.get() == this && m->isActive();
    }

    // Tells the other open clones; the origin has dealt with its own row already. The record must
    // outlive this call, since the clones use its address to find their rows.
    void announce(MemoryDataset *origin, Record *record, Change change)
    {
        for (const auto &m : activeMembers())
            if (m != origin && stillMember(m))
                m->recordChanged(record, change);
    }

    // Index of the first record whose seq is not below the given one, or records.size() when there
    // is none. The binary search relies on records staying sorted by seq.
    size_t positionOf(quint64 seq) const
    {
        return static_cast<size_t>(
            std::lower_bound(records.begin(), records.end(), seq,
                             [](const auto &r, quint64 s) { return r->seq < s; }) -
            records.begin());
    }

    // Makes an empty record in front of the one numbered before, or at the end without it. The
    // caller fills in its values and status.
    Record *insertRecord(std::optional<quint64> before)
    {
        size_t pos = before ? positionOf(*before) : records.size();
        // The numbers on both sides of pos. In front of the first record the lower one is 0; past
        // the last the upper one is made up, far enough away that appending finds room.
        auto seqAround = [&] {
            const quint64 lo = pos > 0 ? records[pos - 1]->seq : 0;
            const quint64 hi = pos < records.size() ? records[pos]->seq : lo + 2 * SeqGap;
            return std::pair(lo, hi);
        };
        auto [lo, hi] = seqAround();
        // No whole number fits between the two, as with 5 and 6. Starting from a full gap of
        // 1048576, twenty inserts before the same record use it up and the next one renumbers.
        if (hi - lo < 2) {
            for (size_t i = 0; i < records.size(); ++i)
                records[i]->seq = (i + 1) * SeqGap;
            // Renumbering keeps the order, so pos still holds and only its bounds are read again.
            std::tie(lo, hi) = seqAround();
        }
        auto record = std::make_unique<Record>();
        // Between 1048576 and 2097152 the new record gets 1572864; appended after 2097152 it gets
        // 3145728; the first of an empty store gets 1048576.
        record->seq = pos == records.size() ? lo + SeqGap : lo + (hi - lo) / 2;
        Record *raw = record.get();
        records.insert(records.begin() + static_cast<long>(pos), std::move(record));
        return raw;
    }

    // Frees the record, so no member may still have a row mapped to it. The seq finds the place
    // and the pointer comparison confirms it is this very record.
    void erase(const Record *record)
    {
        const size_t pos = positionOf(record->seq);
        if (pos < records.size() && records[pos].get() == record)
            records.erase(records.begin() + static_cast<long>(pos));
    }

    // Pending changes become the data: all of them, or those applyUpdates accepted.
    void settle(bool appliedOnly)
    {
        // Deleted records have no row in any member, so they can go without touching a view.
        std::erase_if(records, [&](const std::unique_ptr<Record> &r) {
            return r->status == UpdateStatus::Deleted && (r->applied || !appliedOnly);
        });
        for (auto &r : records)
            if (r->status != UpdateStatus::Unmodified && (r->applied || !appliedOnly)) {
                // The current values stay; what goes is the way back to the old ones.
                r->status = UpdateStatus::Unmodified;
                r->original.reset();
                r->applied = false;
            }
        // Rows hold copies of the status and original values, which are now out of date in the
        // members.
        for (const auto &m : activeMembers())
            if (stillMember(m))
                m->statesSettled();
    }

    // Every pending change undone, in every clone.
    void revert()
    {
        // A clone editing a row that goes back loses its edit, as this one does.
        for (const auto &m : activeMembers()) {
            // Just the Edit state matters: a row being inserted has no record yet, so nothing of
            // it goes back.
            if (!stillMember(m) || m->state() != DatasetState::Edit)
                continue;
            const Row *row = m->currentRowPtr();
            const auto info = row ? m->m_info.find(row) : m->m_info.end();
            if (info != m->m_info.end() && info->second.record->status != UpdateStatus::Unmodified)
                m->cancel();
        }
        // Where each member's cursor was, noted before rows start to go. The row pointer serves to
        // find the row again, the index as a substitute when it is gone.
        struct Cursor
        {
            QPointer<MemoryDataset> member;
            Row *row;
            int index;
        };
        std::vector<Cursor> cursors;
        for (const auto &m : activeMembers())
            if (stillMember(m))
                cursors.push_back({m, m->currentRowPtr(), m->currentRow()});
        // Every open member lets go of the inserted rows before their records are freed, because
        // m_rowOf is keyed by record address. A cursor that stood on one is left without a row.
        for (const auto &r : records)
            if (r->status == UpdateStatus::Inserted)
                for (Cursor &c : cursors)
                    if (c.member && c.member->dropRow(r.get()) == c.row && c.row)
                        c.row = nullptr;
        std::erase_if(records, [](const std::unique_ptr<Record> &r) {
            return r->status == UpdateStatus::Inserted;
        });
        for (auto &r : records)
            if (r->status != UpdateStatus::Unmodified) {
                // A deleted record comes back here too: it turns Unmodified, and resync() makes
                // the row it lacks.
                if (r->original)
                    r->values = std::move(*r->original);
                r->original.reset();
                r->status = UpdateStatus::Unmodified;
                r->applied = false;
            }
        // Last, once the records are final: each view then copies what changed and is rebuilt a
        // single time.
        for (const Cursor &c : cursors)
            if (stillMember(c.member))
                c.member->resync(c.row, c.index);
    }
};

// ---------------------------------------------------------------- life

MemoryDataset::MemoryDataset(QObject *parent) : Dataset(parent)
{
    // Both have no fields, which by itself means insertion order; the second is recognised by its
    // name in resolveOrder(). deleteIndex() refuses to remove either.
    m_indexes.push_back({QString::fromLatin1(DefaultOrderIndex), {}, {}, 0});
    m_indexes.push_back({QString::fromLatin1(ChangeIndex), {}, {}, 0});
}

MemoryDataset::~MemoryDataset()
{
    m_destroying = true;
    // Cut before closing, so a master that moves meanwhile can't rebuild this view.
    disconnect(m_masterConnection);
    try {
        close();
    } catch (...) {
        // Closing runs user handlers; nothing can be done about their failure while going away.
    }
    // Needed even when close() threw: the store lists this dataset by raw pointer and may live on
    // with other members.
    detachStore();
}

// The store is taken by value, which keeps it alive through detachStore() even when it is the one
// this dataset is about to leave. Callers attach while closed, or while opening before any row is
// made.
void MemoryDataset::attachStore(std::shared_ptr<Store> store)
{
    detachStore();
    m_store = std::move(store);
    m_store->members.push_back(this);
}

// Leaves the rows to the remaining members, or frees them with the last one. m_info and m_rowOf
// point into the records, so close first.
void MemoryDataset::detachStore()
{
    if (!m_store)
        return;
    std::erase(m_store->members, this);
    m_store.reset();
}

// An empty store with a column for each data field, in field order. It has no member until
// attachStore().
std::shared_ptr<MemoryDataset::Store> MemoryDataset::makeStore() const
{
    auto store = std::make_shared<Store>();
    for (const Field *f : fields())
        if (f->kind() == FieldKind::Data)
            store->columns.push_back({f->fieldName(), f->dataType()});
    return store;
}

// Two datasets without a store share nothing, though their null pointers are equal.
bool MemoryDataset::sharesRowsWith(const MemoryDataset &other) const
{
    return m_store && m_store == other.m_store;
}

// ---------------------------------------------------------------- filling

void MemoryDataset::copyFieldsFrom(const Dataset &source)
{
    // Copying from itself would remove the very fields it is about to read.
    if (&source == this)
        throw DataError(QStringLiteral("%1 no puede copiar sus propios campos").arg(objectName()));
    // The present rows would not fit the new fields. Clones sharing them keep the store.
    close();
    detachStore();
    while (fieldCount() > 0)
        removeField(field(fieldCount() - 1));
    for (const Field *f : source.fields())
        copyFieldDefinition(*f, *this);
}

// Replaces fields, rows and key fields with those of source and opens. The rows come in as
// Unmodified, so a load is no change that cancelUpdates() could undo.
void MemoryDataset::loadFrom(Dataset &source)
{
    if (&source == this)
        throw DataError(QStringLiteral("%1 no puede cargarse de sí mismo").arg(objectName()));
    // Noted before opening, so that a source the caller already had open stays open.
    const bool opened = !source.isActive();
    if (opened)
        source.open();
    const auto closeAgain = qScopeGuard([&] {
        if (opened)
            closeQuietly(source);
    });

    // Afterwards both datasets have the same fields in the same order, so index i below means the
    // same field in either.
    copyFieldsFrom(source);
    std::vector<const Field *> columns;
    for (int i = 0; i < fieldCount(); ++i)
        if (field(i)->kind() == FieldKind::Data)
            columns.push_back(source.field(i));
    auto store = makeStore();
    const int count = source.recordCount();
    store->records.reserve(static_cast<size_t>(count));
    std::vector<QVariant> values(columns.size());
    for (int r = 0; r < count; ++r) {
        auto record = std::make_unique<Record>();
        for (size_t c = 0; c < columns.size(); ++c)
            values[c] = source.rowValue(r, columns[c]);
        record->values = PackedRow::fromValues(values);
        // Row 0 gets 1048576 and row 1 gets 2097152: there is room before the first one too.
        record->seq = static_cast<quint64>(r + 1) * SeqGap;
        store->records.push_back(std::move(record));
    }
    // Attached once complete: if reading the source throws, this dataset is left closed and
    // without a store instead of half filled.
    attachStore(std::move(store));
    setKeyFields(source.keyFields());
    open();
}

// Fills the fields already defined here, matched by name; fields of source unknown here are
// ignored and the key fields stay.
void MemoryDataset::loadRowsFrom(Dataset &source)
{
    if (&source == this)
        throw DataError(QStringLiteral("%1 no puede cargarse de sí mismo").arg(objectName()));
    if (fieldCount() == 0)
        throw DataError(QStringLiteral("%1 no tiene campos").arg(objectName()));
    const bool opened = !source.isActive();
    if (opened)
        source.open();
    const auto closeAgain = qScopeGuard([&] {
        if (opened)
            closeQuietly(source);
    });

    // Closed but not yet detached: until the new store is complete, a failure leaves the previous
    // rows in place for the next open().
    close();
    std::vector<const Field *> columns;
    // A null pointer marks a data field that source lacks, keeping columns in step with the store;
    // such fields get an empty value in every row.
    for (const Field *f : fields())
        if (f->kind() == FieldKind::Data)
            columns.push_back(source.findField(f->fieldName()));
    auto store = makeStore();
    const int count = source.recordCount();
    store->records.reserve(static_cast<size_t>(count));
    std::vector<QVariant> values(columns.size());
    for (int r = 0; r < count; ++r) {
        auto record = std::make_unique<Record>();
        for (size_t c = 0; c < columns.size(); ++c)
            values[c] = columns[c] ? source.rowValue(r, columns[c]) : QVariant();
        record->values = PackedRow::fromValues(values);
        record->seq = static_cast<quint64>(r + 1) * SeqGap;
        store->records.push_back(std::move(record));
    }
    attachStore(std::move(store));
    open();
}

// Joins the rows of other but keeps its own fields, which may include different calculated ones.
// open() throws when the data fields differ from the store's in order, name or type.
void MemoryDataset::shareRowsOf(MemoryDataset &other)
{
    if (&other == this)
        throw DataError(QStringLiteral("%1 no puede ser su propio clon").arg(objectName()));
    close();
    // Never opened or created so far: other gets an empty store now, so that rows added through
    // either one reach both.
    if (!other.m_store) {
        if (other.fieldCount() == 0)
            throw DataError(
                QStringLiteral("%1 no tiene datos que compartir").arg(other.objectName()));
        other.attachStore(other.makeStore());
    }
    attachStore(other.m_store);
    open();
}

// Starts over with no rows. The store is new, so former clones keep the old rows and are no longer
// connected to this dataset.
void MemoryDataset::createDataset()
{
    if (fieldCount() == 0)
        throw DataError(QStringLiteral("%1 no tiene campos").arg(objectName()));
    close();
    attachStore(makeStore());
    open();
}

// Like shareRowsOf(), but the fields and key fields are taken from other as well, so the columns
// match from the start.
void MemoryDataset::cloneFrom(MemoryDataset &other)
{
    if (&other == this)
        throw DataError(QStringLiteral("%1 no puede ser su propio clon").arg(objectName()));
    if (!other.m_store) {
        if (other.fieldCount() == 0)
            throw DataError(
                QStringLiteral("%1 no tiene datos que compartir").arg(other.objectName()));
        other.attachStore(other.makeStore());
    }
    // A hold of its own on the store, because copyFieldsFrom() closes this dataset, which runs
    // handlers, before the store is attached.
    std::shared_ptr<Store> store = other.m_store;
    copyFieldsFrom(other);
    attachStore(std::move(store));
    setKeyFields(other.keyFields());
    open();
}

// ---------------------------------------------------------------- rows

std::unique_ptr<Dataset::Row> MemoryDataset::makeRow(const Record &record)
{
    // The data values come first and the calculated slots after them: 5 data and 2 calculated
    // fields give a row of 7, the last two waiting for calculateRow(). The caller enters the row
    // in m_rowOf and m_info.
    auto row = std::make_unique<Row>();
    row->values = record.values.resized(slotCount());
    syncState(*row, record);
    return row;
}

// Brings the log state over, not the current values. The original is widened to the row's size so
// that both can be read by the same slots.
void MemoryDataset::syncState(Row &row, const Record &record) const
{
    row.status = record.status;
    row.applied = record.applied;
    row.changeOrder = record.changeOrder;
    if (record.original) {
        row.original = record.original->resized(row.values.size());
    } else {
        row.original.reset();
    }
}

// Null when the cursor is on no row, as in an empty view.
Dataset::Row *MemoryDataset::currentRowPtr()
{
    const int cur = currentRow();
    auto &view = rows();
    return cur >= 0 && cur < static_cast<int>(view.size()) ? view[static_cast<size_t>(cur)].get()
                                                           : nullptr;
}

// The cursor's row is tried first, as it needs no search; otherwise the view is scanned. A hidden
// row gives -1.
int MemoryDataset::indexOf(const Row *row)
{
    if (currentRowPtr() == row)
        return currentRow();
    auto &view = rows();
    for (size_t i = 0; i < view.size(); ++i)
        if (view[i].get() == row)
            return static_cast<int>(i);
    return -1;
}

// Forgets a record's row without a word to the views: the caller rebuilds the view after.
Dataset::Row *MemoryDataset::dropRow(const Record *record)
{
    const auto it = m_rowOf.find(record);
    if (it == m_rowOf.end())
        return nullptr;
    Row *row = it->second;
    m_rowOf.erase(it);
    const auto info = m_info.find(row);
    if (info != m_info.end()) {
        // A shown row is freed by leaving the view, a hidden one along with its m_info entry.
        if (!info->second.hidden) {
            auto &view = rows();
            std::erase_if(view, [row](const std::unique_ptr<Row> &r) { return r.get() == row; });
        }
        m_info.erase(info);
    }
    // The row is already freed: the pointer is good for comparing with a remembered one and
    // nothing else.
    return row;
}

// Builds this dataset's rows from the store. The order, link and filter are worked out into locals
// first, so an unknown index or field throws before the ones in use are replaced.
void MemoryDataset::openData()
{
    m_info.clear();
    m_rowOf.clear();
    if (fieldCount() == 0)
        throw DataError(QStringLiteral("%1 no tiene campos").arg(objectName()));
    if (!m_store)
        attachStore(makeStore());
    bindSlots();
    m_dataCount = 0;
    for (const Field *f : fields())
        if (f->kind() == FieldKind::Data)
            ++m_dataCount;
    const auto &columns = m_store->columns;
    // Data fields are paired with columns in order, passing over calculated ones: data A,
    // calculated B, data C fit the columns a, c. Case may differ in names, but types must be
    // equal.
    bool fits = static_cast<int>(columns.size()) == m_dataCount;
    for (int i = 0, c = 0; fits && i < fieldCount(); ++i) {
        const Field *f = field(i);
        if (f->kind() != FieldKind::Data)
            continue;
        const auto &column = columns[static_cast<size_t>(c++)];
        fits = sameName(column.name, f->fieldName()) && column.type == f->dataType();
    }
    if (!fits)
        throw DataError(
            QStringLiteral(
                "Los campos de %1 no son los de sus datos: vuelva a crearlo o a cargarlo")
                .arg(objectName()));

    Order order = resolveOrder(m_indexName, m_indexFieldNames);
    std::vector<Link> link = linkFor(order);
    // Parsed again from its text, so it is bound to the fields as they are now.
    FilterExpression filter = FilterExpression::parse(m_filter.text());
    bindFilter(filter);
    m_order = std::move(order);
    m_link = std::move(link);
    m_filter = std::move(filter);
    // Reads m_link, so it must come after the assignment above.
    m_linkValues = masterValues();

    std::vector<Row *> made;
    made.reserve(m_store->records.size());
    for (const auto &record : m_store->records) {
        // Deleted records get no row. The rest of the code counts on every other record having
        // one.
        if (record->status == UpdateStatus::Deleted)
            continue;
        auto row = makeRow(*record);
        Row *raw = row.get();
        m_rowOf.emplace(record.get(), raw);
        // Every row starts as hidden, owned by its entry; arrangeRows() then moves those that show
        // into the view.
        m_info.emplace(raw, RowInfo{record.get(), std::move(row)});
        made.push_back(raw);
    }
    // The order or the filter may read calculated fields: then every row is worked out first.
    // Otherwise the base works out the rows shown, and only those out of sight are done here.
    bool readsCalculated = false;
    for (const Field *f : m_order.fields)
        readsCalculated = readsCalculated || f->isCalculated();
    for (const Field *f : m_filter.fields())
        readsCalculated = readsCalculated || f->isCalculated();
    // With 5 data fields, slots 0 to 4 are data, and a link on slot 5 reads a calculated field.
    for (const Link &l : m_link)
        readsCalculated =
            readsCalculated || l.slot >= m_dataCount; // calculated slots follow the data
    if (readsCalculated)
        for (Row *row : made)
            calculateRow(*row);
    arrangeRows(nullptr);
    if (!readsCalculated)
        for (auto &[row, info] : m_info)
            if (info.hidden)
                calculateRow(*info.hidden);
}

// Frees the hidden rows and the maps but leaves the store attached, so opening again finds the
// same records and pending changes.
void MemoryDataset::closeData()
{
    m_info.clear();
    m_rowOf.clear();
    m_linkValues.reset();
}

// ---------------------------------------------------------------- order and visibility

MemoryDataset::Order MemoryDataset::resolveOrder(const QString &indexName,
                                                 const QString &indexFieldNames) const
{
    // Field names win over an index name; with both blank the order stays empty, which means
    // insertion order. Changes nothing in the dataset, so callers can let it throw before they
    // store a new setting.
    Order order;
    QStringList names, descending;
    IndexOptions options = 0;
    // An order given by plain field names is ascending and heeds case, since it has no index
    // definition to say otherwise.
    if (!indexFieldNames.trimmed().isEmpty()) {
        names = splitFieldNames(indexFieldNames);
    } else if (!indexName.trimmed().isEmpty()) {
        const std::optional<IndexDef> def = findIndex(indexName);
        if (!def)
            throw DataError(
                QStringLiteral("El índice «%1» no existe en %2").arg(indexName, objectName()));
        if (sameName(def->name, QString::fromLatin1(ChangeIndex)))
            order.byChange = true;
        names = splitFieldNames(def->fields);
        descending = splitFieldNames(def->descendingFields);
        options = def->options;
    }
    // Without fields yet nothing can be checked; open() resolves the order again.
    if (fieldCount() == 0)
        return order;
    for (const QString &name : names) {
        const Field *f = findField(name);
        if (!f)
            throw DataError(
                QStringLiteral("El campo «%1» del índice no existe en %2").arg(name, objectName()));
        // With fields "a;b" and descending "b", a goes up and b goes down; the Descending option
        // turns both down.
        const bool desc = (options & indexing::Descending) ||
                          std::any_of(descending.begin(), descending.end(),
                                      [&](const QString &d) { return sameName(d, name); });
        order.keys.push_back(
            {slotOf(f), desc,
             options & indexing::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive});
        // Kept in step with keys: linkFor() pairs these fields with the master's by position.
        order.fields.push_back(f);
    }
    return order;
}

void MemoryDataset::applyOrder(Order order)
{
    // Closed, there are no rows to arrange, and openData() resolves the order again anyway.
    if (!isActive()) {
        m_order = std::move(order);
        return;
    }
    // The link can depend on the order's fields, and making it may throw, so it comes before any
    // member changes.
    std::vector<Link> link = linkFor(order);
    m_order = std::move(order);
    m_link = std::move(link);
    m_linkValues = masterValues();
    Row *current = currentRowPtr();
    rebuildView(current, currentRow());
}

// Negative, zero or positive as a goes before, with or after b. Zero is no final answer:
// placedBefore() settles ties by insertion order.
int MemoryDataset::compareRows(const Row &a, const Row &b) const
{
    // Unchanged rows come first, then changed ones from the oldest change to the newest: an
    // untouched row, then change 3, then change 7.
    if (m_order.byChange) {
        const bool pa = a.status != UpdateStatus::Unmodified,
                   pb = b.status != UpdateStatus::Unmodified;
        if (pa != pb)
            return pa ? 1 : -1;
        if (pa && a.changeOrder != b.changeOrder)
            return a.changeOrder < b.changeOrder ? -1 : 1;
        return 0;
    }
    for (const SortKey &k : m_order.keys) {
        const int c = valueorder::compare(valueorder::keyOf(a.values, k.slot),
                                          valueorder::keyOf(b.values, k.slot), k.cs);
        if (c != 0)
            return k.descending ? -c : c;
    }
    return 0;
}

// The full order of the view: the index, then insertion order.
bool MemoryDataset::placedBefore(const Row &a, const Row &b) const
{
    // Since no two records have the same seq, this order has no ties, which the binary searches in
    // placeRow() need. Both rows must be in m_info; at() throws for one not posted yet.
    const int c = compareRows(a, b);
    if (c != 0)
        return c < 0;
    return m_info.at(&a).record->seq < m_info.at(&b).record->seq;
}

// The master link is checked first, then the filter if it is on.
bool MemoryDataset::rowShows(const Row &row) const
{
    if (!m_link.empty() && m_master) {
        // Linked to a master that has no current record: nothing shows, rather than everything.
        if (!m_linkValues)
            return false;
        for (size_t i = 0; i < m_link.size(); ++i) {
            const QVariant &wanted = (*m_linkValues)[static_cast<qsizetype>(i)];
            // A null in the master matches no row, not even one that is null in the same field.
            if (valueorder::isNull(wanted) ||
                valueorder::compare(valueorder::keyOf(row.values, m_link[i].slot),
                                    valueorder::keyOf(wanted)) != 0)
                return false;
        }
    }
    return !m_filtered || m_filter.matches(row.values);
}

// Puts the rows that show into rows(), in order; the others wait in m_info. keep shows whatever
// it holds (the row being edited).
void MemoryDataset::arrangeRows(const Row *keep)
{
    std::vector<Row *> shown;
    shown.reserve(m_rowOf.size());
    // Going through the records gives insertion order to begin with, and the stable sorts below
    // keep it among equal rows.
    for (const auto &record : m_store->records) {
        if (record->status == UpdateStatus::Deleted)
            continue;
        Row *row = m_rowOf.at(record.get());
        if (row == keep || rowShows(*row))
            shown.push_back(row);
    }
    if (!m_order.keys.empty()) {
        // The keys are taken out of the rows once, side by side: comparing them then reads one
        // small array instead of chasing every row's values.
        const size_t width = m_order.keys.size();
        // One flat block, width keys per row: with 2 keys, those of row 3 are at 6 and 7. It gets
        // its full size here because entries points into it, and growing would move it.
        std::vector<valueorder::Key> keys(shown.size() * width);
        using Entry = std::pair<Row *, const valueorder::Key *>;
        std::vector<Entry> entries(shown.size());
        for (size_t r = 0; r < shown.size(); ++r) {
            valueorder::Key *k = keys.data() + r * width;
            for (size_t j = 0; j < width; ++j)
                k[j] = valueorder::keyOf(shown[r]->values, m_order.keys[j].slot);
            entries[r] = {shown[r], k};
        }
        std::stable_sort(
            entries.begin(), entries.end(), [this, width](const Entry &a, const Entry &b) {
                for (size_t j = 0; j < width; ++j) {
                    const SortKey &key = m_order.keys[j];
                    const int c = valueorder::compare(a.second[j], b.second[j], key.cs);
                    // Each key is turned round on its own instead of reversing the result, so rows
                    // equal in every key keep insertion order in a descending index too.
                    if (c != 0)
                        return key.descending ? c > 0 : c < 0;
                }
                return false;
            });
        for (size_t r = 0; r < entries.size(); ++r)
            shown[r] = entries[r].first;
    } else if (m_order.byChange) {
        std::stable_sort(shown.begin(), shown.end(),
                         [this](const Row *a, const Row *b) { return compareRows(*a, *b) < 0; });
    }
    std::vector<std::unique_ptr<Row>> arranged;
    arranged.reserve(shown.size() + 1);
    auto &view = rows();
    // All shown rows go back to m_info first, so each row has one owner and can be handed out
    // again. A row without an entry would throw here, which is why rebuildView() takes the
    // unposted one out beforehand.
    for (auto &owned : view) {
        const Row *raw = owned.get();
        m_info.at(raw).hidden = std::move(owned);
    }
    view.clear();
    for (Row *row : shown)
        arranged.push_back(std::move(m_info.at(row).hidden));
    view = std::move(arranged);
}

// Rows shown again from scratch. current is the cursor's row (nullptr when it went): it stays
// current when it still shows; in Insert state it is the new row, which keeps its place.
void MemoryDataset::rebuildView(Row *current, int fallback)
{
    auto &view = rows();
    std::unique_ptr<Row> unposted;
    int unpostedAt = fallback;
    // The new row has no record, and therefore no m_info entry, so arrangeRows() can't handle it:
    // it steps aside and returns to its index afterwards.
    if (state() == DatasetState::Insert && current) {
        const auto it = std::find_if(view.begin(), view.end(),
                                     [current](const auto &r) { return r.get() == current; });
        if (it != view.end()) {
            unpostedAt = static_cast<int>(it - view.begin());
            unposted = std::move(*it);
            view.erase(it);
        }
    }
    arrangeRows(state() == DatasetState::Edit ? current : nullptr);
    // The view may have shrunk meanwhile: a row that stood at 8 goes in at 3 when 3 rows are left.
    if (unposted)
        view.insert(view.begin() + std::clamp(unpostedAt, 0, static_cast<int>(view.size())),
                    std::move(unposted));
    rowsRearranged(current, fallback);
}

// One row's values changed: it moves to its place, comes into sight or goes out of it.
void MemoryDataset::placeRow(Row *row, bool announceInPlace)
{
    // Comparing with the unposted row would also throw in placedBefore(), as it has no record.
    if (state() == DatasetState::Insert) {
        // The new row sits where it was inserted, out of order: no searching around it.
        rebuildView(currentRowPtr(), currentRow());
        return;
    }
    auto &view = rows();
    RowInfo &info = m_info.at(row);
    // The row under edit stays visible even when its new values fail the filter or the link.
    const bool show = (isEditing() && row == currentRowPtr()) || rowShows(*row);
    const int count = static_cast<int>(view.size());
    if (info.hidden) {
        if (!show)
            return;
        // Finds the first shown row that doesn't go before this one. With 10, 20, 40 in view and
        // 30 to place: 20 goes before, so lo = 2; 40 does not, so hi = 2, and it lands at index 2.
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (placedBefore(*view[static_cast<size_t>(mid)], *row))
                lo = mid + 1;
            else
                hi = mid;
        }
        putRow(lo, std::move(info.hidden));
        return;
    }
    const int from = indexOf(row);
    if (!show) {
        // The view gives up ownership and the entry takes it; a set hidden pointer is what marks a
        // row as out of sight.
        info.hidden = takeRow(from);
        return;
    }
    // Just this row changed and the others are still in order, so comparing it with its two
    // neighbours is enough.
    const bool inPlace =
        (from == 0 || placedBefore(*view[static_cast<size_t>(from - 1)], *row)) &&
        (from + 1 == count || placedBefore(*row, *view[static_cast<size_t>(from + 1)]));
    if (inPlace) {
        // A move onto itself tells the views that the values changed though the place did not.
        if (announceInPlace)
            moveRow(from, from);
        return;
    }
    // Where it goes among the others, the row itself left out of the search.
    int lo = 0, hi = count - 1;
    // Positions count the other rows only, and at steps over from. With 10, 50, 30, 40 and from =
    // 1: 30 goes before 50, so lo = 2; 40 too, so lo = 3; the row moves from 1 to 3.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int at = mid < from ? mid : mid + 1;
        if (placedBefore(*view[static_cast<size_t>(at)], *row))
            lo = mid + 1;
        else
            hi = mid;
    }
    moveRow(from, lo);
}

// ---------------------------------------------------------------- indexes

void MemoryDataset::addIndex(const QString &name, const QString &fieldNames,
                             const QString &descendingFields, IndexOptions options)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw DataError(QStringLiteral("Un índice necesita nombre"));
    // Since findIndex() ignores case, "Total" can't be added beside "total".
    if (findIndex(n))
        throw DataError(QStringLiteral("Ya existe un índice «%1» en %2").arg(n, objectName()));
    const QStringList names = splitFieldNames(fieldNames);
    if (names.isEmpty())
        throw DataError(QStringLiteral("El índice «%1» no tiene campos").arg(n));
    // A descending name outside the index would otherwise be ignored without notice, as
    // resolveOrder() looks at the index's own fields.
    for (const QString &d : splitFieldNames(descendingFields))
        if (!std::any_of(names.begin(), names.end(),
                         [&](const QString &f) { return sameName(f, d); }))
            throw DataError(QStringLiteral("«%1» no es un campo del índice «%2»").arg(d, n));
    // Before any field is defined the names are taken as they come, and resolveOrder() checks them
    // when the index is used.
    if (fieldCount() > 0)
        for (const QString &f : names)
            if (!findField(f))
                throw DataError(QStringLiteral("El campo «%1» del índice no existe en %2")
                                    .arg(f, objectName()));
    m_indexes.push_back({n, fieldNames, descendingFields, options});
}

void MemoryDataset::deleteIndex(const QString &name)
{
    if (sameName(name, QString::fromLatin1(DefaultOrderIndex)) ||
        sameName(name, QString::fromLatin1(ChangeIndex)))
        throw DataError(
            QStringLiteral("El índice «%1» es propio del conjunto de datos y no se puede eliminar")
                .arg(name));
    const auto it = std::find_if(m_indexes.begin(), m_indexes.end(),
                                 [&](const IndexDef &d) { return sameName(d.name, name); });
    if (it == m_indexes.end())
        throw DataError(QStringLiteral("El índice «%1» no existe en %2").arg(name, objectName()));
    m_indexes.erase(it);
    // The index was in use, so the view falls back to insertion order. With field names set, the
    // order doesn't come from an index name and nothing needs to change.
    if (m_indexFieldNames.isEmpty() && sameName(m_indexName, name)) {
        m_indexName.clear();
        applyOrder(Order());
    }
}

// Returns a copy, which stays usable when m_indexes grows or loses an entry.
std::optional<IndexDef> MemoryDataset::findIndex(const QString &name) const
{
    for (const IndexDef &d : m_indexes)
        if (sameName(d.name, name.trimmed()))
            return d;
    return std::nullopt;
}

QStringList MemoryDataset::indexNames() const
{
    QStringList out;
    for (const IndexDef &d : m_indexes)
        out << d.name;
    return out;
}

// Resolves first, so an unknown index throws and the present order remains. A blank name brings
// back insertion order.
void MemoryDataset::setIndexName(const QString &name)
{
    Order order = resolveOrder(name, QString());
    const std::optional<IndexDef> def = name.trimmed().isEmpty() ? std::nullopt : findIndex(name);
    // Keeps the spelling of the definition, whatever case the caller used.
    m_indexName = def ? def->name : QString();
    // An index name and field names exclude each other: the one set last clears the other.
    m_indexFieldNames.clear();
    applyOrder(std::move(order));
}

void MemoryDataset::setIndexFieldNames(const QString &fieldNames)
{
    Order order = resolveOrder(QString(), fieldNames);
    m_indexFieldNames = fieldNames.trimmed();
    m_indexName.clear();
    applyOrder(std::move(order));
}

// ---------------------------------------------------------------- master

DataSource *MemoryDataset::masterSource() const
{
    // Null again once the source is destroyed, as m_master is a QPointer.
    return m_master.data();
}

void MemoryDataset::setMasterSource(DataSource *source)
{
    const QPointer<DataSource> old = m_master;
    // Set ahead of the check because linkFor() reads m_master; the guard below puts the old source
    // back if the link can't be made.
    m_master = source;
    std::vector<Link> link;
    if (isActive()) {
        auto restore = qScopeGuard([&] { m_master = old; });
        link = linkFor(m_order);
        restore.dismiss();
    }
    // The old source is let go only after the new link has been accepted.
    disconnect(m_masterConnection);
    if (source)
        m_masterConnection = connect(source, &DataSource::dataChanged, this, [this](Field *field) {
            // A signal naming a single field is passed over; one without a field means that the
            // record as a whole may be another.
            if (!field)
                masterMoved();
        });
    if (isActive()) {
        m_link = std::move(link);
        m_linkValues = masterValues();
        rebuildView(nullptr, 0);
    }
}

void MemoryDataset::setMasterFields(const QString &fieldNames)
{
    const QString old = m_masterFields;
    m_masterFields = fieldNames;
    // While closed the text is just kept, and openData() makes the link from it.
    if (!isActive())
        return;
    // linkFor() reads the member, so the new text goes in first and comes out again if a field is
    // unknown.
    auto restore = qScopeGuard([&] { m_masterFields = old; });
    m_link = linkFor(m_order);
    restore.dismiss();
    m_linkValues = masterValues();
    rebuildView(nullptr, 0);
}

std::vector<MemoryDataset::Link> MemoryDataset::linkFor(const Order &order) const
{
    std::vector<Link> link;
    // Master fields without a master source restrict nothing.
    const QStringList masterNames = splitFieldNames(m_masterFields);
    if (masterNames.isEmpty() || fieldCount() == 0 || !m_master)
        return link;
    const Dataset *master = m_master ? m_master->dataset() : nullptr;
    // With enough fields in the order, master fields pair with them by position: master "id;year"
    // and index "customer;year;number" link id to customer and year to year. With a shorter order,
    // each is looked up here under its own name.
    const bool byIndex = order.fields.size() >= static_cast<size_t>(masterNames.size());
    for (qsizetype i = 0; i < masterNames.size(); ++i) {
        // Checked when the master is open; a closed one may not have its fields yet.
        if (master && master->isActive() && !master->findField(masterNames[i]))
            throw DataError(QStringLiteral("El campo «%1» no existe en el maestro de %2")
                                .arg(masterNames[i], objectName()));
        const Field *f = byIndex ? order.fields[static_cast<size_t>(i)] : findField(masterNames[i]);
        if (!f)
            throw DataError(QStringLiteral("%1 no tiene un campo «%2» con que enlazar al maestro")
                                .arg(objectName(), masterNames[i]));
        link.push_back({masterNames[i], slotOf(f)});
    }
    return link;
}

// No value at all means there is no link or no current master record, and with a link rowShows()
// then hides every row. A master under edit counts even with its cursor on no row.
std::optional<QVariantList> MemoryDataset::masterValues() const
{
    const Dataset *master = m_master ? m_master->dataset() : nullptr;
    if (m_link.empty() || !master || !master->isActive() ||
        (master->currentRow() < 0 && !master->isEditing()))
        return std::nullopt;
    QVariantList values;
    for (const Link &l : m_link) {
        const Field *f = master->findField(l.masterField);
        values << (f ? f->value() : QVariant());
    }
    return values;
}

void MemoryDataset::masterMoved()
{
    if (!isActive() || m_link.empty())
        return;
    std::optional<QVariantList> values = masterValues();
    // The master moved but its link values are the same: the view and its cursor are left alone.
    if (values == m_linkValues)
        return;
    m_linkValues = std::move(values);
    // A row being edited stays in sight until it is posted or cancelled.
    rebuildView(isEditing() ? currentRowPtr() : nullptr, 0);
    // A new master record starts its detail at the top, unless a row is being edited, which keeps
    // the cursor.
    if (!isEditing())
        first();
}

// ---------------------------------------------------------------- filter

void MemoryDataset::bindFilter(FilterExpression &filter) const
{
    filter.bind(
        *this, [this](const Field *f) { return slotOf(f); }, m_filterOptions);
}

void MemoryDataset::setFilter(const QString &text)
{
    // Parsed and bound apart, so a faulty text throws and leaves the filter in use untouched.
    // Without fields it can't be bound yet; openData() does that.
    FilterExpression filter = FilterExpression::parse(text);
    if (fieldCount() > 0)
        bindFilter(filter);
    m_filter = std::move(filter);
    // With filtering off the text is just stored, and setFiltered() brings it into effect.
    if (isActive() && m_filtered)
        rebuildView(currentRowPtr(), 0);
}

void MemoryDataset::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (isActive())
        rebuildView(currentRowPtr(), 0);
}

void MemoryDataset::setFilterOptions(FilterOptions options)
{
    if (m_filterOptions == options)
        return;
    const FilterOptions old = m_filterOptions;
    m_filterOptions = options;
    if (fieldCount() > 0) {
        // bindFilter() reads the member, so the new options are set before it and taken back if
        // binding throws.
        auto restore = qScopeGuard([&] { m_filterOptions = old; });
        bindFilter(m_filter);
        restore.dismiss();
    }
    if (isActive() && m_filtered)
        rebuildView(currentRowPtr(), 0);
}

// ---------------------------------------------------------------- editing

void MemoryDataset::initNewRecord()
{
    auto &view = rows();
    const int next = currentRow() + 1;
    // Notes which record follows the new row, so that rowPosted() can give it a place in insertion
    // order there. At the end of the view nothing follows, and the record is appended.
    m_insertBefore.reset();
    if (next < static_cast<int>(view.size())) {
        const auto it = m_info.find(view[static_cast<size_t>(next)].get());
        if (it != m_info.end())
            m_insertBefore = it->second.record->seq;
    }
    // A new detail row starts with the master's values in its link fields; without them it would
    // not belong to the master record shown.
    if (m_link.empty() || !m_linkValues)
        return;
    for (size_t i = 0; i < m_link.size(); ++i) {
        const QVariant &value = (*m_linkValues)[static_cast<qsizetype>(i)];
        Field *f = nullptr;
        for (Field *candidate : fields())
            if (slotOf(candidate) == m_link[i].slot)
                f = candidate;
        if (!f || valueorder::isNull(value))
            continue;
        // The link is filled even when users may not type into the field.
        const bool readOnly = f->isReadOnly();
        f->setReadOnly(false);
        // The flag is put back even when setting the value throws.
        const auto restore = qScopeGuard([f, readOnly] { f->setReadOnly(readOnly); });
        f->setValue(value);
    }
}

void MemoryDataset::rowPosted(bool inserted)
{
    Row *row = currentRowPtr();
    if (!row)
        return;
    Record *record = nullptr;
    // The new row gets its record and its map entries only now. The hidden pointer is null because
    // the view owns the row.
    if (inserted) {
        record = m_store->insertRecord(m_insertBefore);
        m_insertBefore.reset();
        m_rowOf.emplace(record, row);
        m_info.emplace(row, RowInfo{record, nullptr});
    } else {
        record = m_info.at(row).record;
    }
    if (m_logChanges) {
        if (inserted)
            record->status = UpdateStatus::Inserted;
        else if (record->status == UpdateStatus::Unmodified) {
            // Saved at the first change only: after edits from 10 to 12 to 15, cancelling gives
            // 10. An inserted record edited again stays Inserted and has no original.
            record->original = record->values;
            record->status = UpdateStatus::Modified;
        }
        // A change made after applyUpdates() has to be accepted anew.
        record->applied = false;
        record->changeOrder = ++m_store->changeCounter;
    } else {
        // Without a log the posted values are final at once, and any earlier pending state of the
        // record is dropped.
        record->status = UpdateStatus::Unmodified;
        record->original.reset();
        record->applied = false;
    }
    // Comes after the original was saved, since this overwrites the old values. With 5 data fields
    // a row of 7 slots is cut to 5: calculated values are not shared.
    record->values = row->values.resized(m_dataCount);
    syncState(*row, *record);
    // This view is put in order before the others hear of it, so their handlers find it up to
    // date.
    placeRow(row, false);
    m_store->announce(this, record, inserted ? Change::Added : Change::Updated);
}

void MemoryDataset::rowDeleted(std::unique_ptr<Row> &row)
{
    // A row that was never posted has no record, so there is nothing to delete or announce.
    const auto it = m_info.find(row.get());
    if (it == m_info.end())
        return;
    Record *record = it->second.record;
    m_info.erase(it);
    m_rowOf.erase(record);
    row.reset();
    // The record is still in the store at this point, so the clones can look up their rows by it;
    // it may be freed right after.
    m_store->announce(this, record, Change::Removed);
    // Without a log, or for an inserted record not yet applied, nothing is left to cancel and the
    // record goes for good. Once applied, an inserted record is logged as deleted like any other.
    if (!m_logChanges || (record->status == UpdateStatus::Inserted && !record->applied)) {
        m_store->erase(record);
        return;
    }
    // What goes is the row as it was before any change.
    if (record->original)
        record->values = *record->original;
    else
        record->original = record->values;
    // It stays in the store without a row anywhere. Edited from 10 to 12 and then deleted, it
    // holds 10 again, which is what cancelUpdates() brings back.
    record->status = UpdateStatus::Deleted;
    record->applied = false;
    record->changeOrder = ++m_store->changeCounter;
}

// ---------------------------------------------------------------- clones

void MemoryDataset::recordChanged(Record *record, Change change)
{
    switch (change) {
    case Change::Added: {
        auto row = makeRow(*record);
        Row *raw = row.get();
        // Before placing, because the order, the filter or the link may read calculated fields.
        calculateRow(*row);
        m_rowOf.emplace(record, raw);
        m_info.emplace(raw, RowInfo{record, std::move(row)});
        placeRow(raw, false);
        break;
    }
    case Change::Updated: {
        Row *row = m_rowOf.at(record);
        // Overwrites the data slots alone; the calculated ones behind them are worked out again
        // below from this clone's own fields.
        row->values.assignLeading(record->values);
        syncState(*row, *record);
        calculateRow(*row);
        placeRow(row, true);
        break;
    }
    case Change::Removed: {
        Row *row = m_rowOf.at(record);
        // The record is going, so an edit of it here can't be posted any more and is given up
        // first.
        if (state() == DatasetState::Edit && currentRowPtr() == row)
            cancel();
        RowInfo &info = m_info.at(row);
        // The row taken out is not kept, which frees it; a hidden one is freed with its entry
        // below.
        if (!info.hidden)
            takeRow(indexOf(row));
        m_info.erase(row);
        m_rowOf.erase(record);
        break;
    }
    }
}

// Brings this view in line with the store after revert(): missing rows are made, changed ones
// copied, and then everything is arranged once. Rows of vanished records must have been dropped
// before.
void MemoryDataset::resync(Row *current, int fallback)
{
    std::vector<Row *> changed;
    for (const auto &record : m_store->records) {
        if (record->status == UpdateStatus::Deleted)
            continue;
        const auto it = m_rowOf.find(record.get());
        // A deletion that was undone: the record is live again but has had no row since.
        if (it == m_rowOf.end()) {
            auto row = makeRow(*record);
            Row *raw = row.get();
            m_rowOf.emplace(record.get(), raw);
            m_info.emplace(raw, RowInfo{record.get(), std::move(row)});
            changed.push_back(raw);
            continue;
        }
        Row &row = *it->second;
        // Only rows whose data really differ are copied and calculated again.
        if (!row.values.leadingEquals(record->values)) {
            row.values.assignLeading(record->values);
            changed.push_back(&row);
        }
        syncState(row, *record);
    }
    for (Row *row : changed)
        calculateRow(*row);
    rebuildView(current, fallback);
}

// Settling alters no values of the remaining rows, so their places can shift only in the change
// order.
void MemoryDataset::statesSettled()
{
    for (auto &[record, row] : m_rowOf)
        syncState(*row, *record);
    if (m_order.byChange)
        rebuildView(currentRowPtr(), currentRow());
}

// ---------------------------------------------------------------- change log

bool MemoryDataset::updatesPending() const
{
    return changeCount() > 0;
}

// Counts deleted records, and changes already applied but not yet committed.
int MemoryDataset::changeCount() const
{
    if (!m_store)
        return 0;
    return static_cast<int>(
        std::count_if(m_store->records.begin(), m_store->records.end(),
                      [](const auto &r) { return r->status != UpdateStatus::Unmodified; }));
}

void MemoryDataset::applyUpdates()
{
    if (!isActive())
        throw DataError(QStringLiteral("El conjunto de datos %1 está cerrado").arg(objectName()));
    // A row still being edited is posted first, so that its change is accepted with the rest.
    if (isEditing())
        post();
    // Nothing to write anywhere: the changes are accepted, and settle with commitUpdates().
    for (auto &r : m_store->records)
        if (r->status != UpdateStatus::Unmodified)
            r->applied = true;
}

void MemoryDataset::commitUpdates()
{
    // Only applied changes settle; one made after applyUpdates() stays pending and can still be
    // cancelled.
    if (m_store)
        m_store->settle(true);
}

void MemoryDataset::mergeChangeLog()
{
    if (isEditing())
        post();
    // Accepts every pending change, applied or not, in all the clones sharing the store.
    if (m_store)
        m_store->settle(false);
}

void MemoryDataset::cancelUpdates()
{
    if (!isActive())
        return;
    // An unposted edit or insert of this dataset isn't in the log yet, so it is cancelled on its
    // own before the log is undone.
    if (isEditing())
        cancel();
    m_store->revert();
}

} // namespace tolvana::data
