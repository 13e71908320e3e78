/*
 * Runs an SQL statement with named parameters and hands its rows to the Dataset base, in batches
 * while the cursor stays open. Opening, reloading and a move of the master each go through
 * execute(), which prepares or reuses the statement, binds the parameters and maps columns to
 * slots, and then readRows(), which fetches. In batches, blobs stay as DeferredValues holding an
 * id, which readDeferred() reads through the same cursor. When the transaction is about to end,
 * transactionEnding() reads what is still pending. closeData() may set the prepared statement
 * aside in m_idle for execute() to take up again.
 */
#include "platform/data/Query.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatasetRow_p.h"
#include "platform/db/NamedParameters.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"

#include <QScopeGuard>
#include <limits>
#include <utility>

namespace tolvana::data {

namespace {

// A key as text, to tell quickly whether a row read may be one posted here (equal values give
// equal text; the rows are then compared value by value).
void addKeyPart(QString &text, const QVariant &value)
{
    // The mark after a value keeps the parts apart: ab, c and a, bc give different texts. NULL has
    // a mark of its own, so it differs from an empty text.
    if (!value.isValid() || value.isNull())
        text += QChar(0x1e);
    else
        text += value.toString() + QChar(0x1f);
}

// The queries keeping a statement for a KeepingPrepared of their thread, and how deep that
// thread's scopes go.
struct KeptStatements
{
    int depth = 0;
    // Guarded pointers, since a query may be destroyed while it is listed.
    QList<QPointer<Query>> queries;
};

// Being local to the thread it needs no lock, but a scope has no effect on queries closed in
// another thread.
KeptStatements &keptStatements()
{
    thread_local KeptStatements kept;
    return kept;
}

} // namespace

Query::Query(QObject *parent) : Dataset(parent) {}

Query::~Query()
{
    // Tells closeData() not to set the statement aside for a KeepingPrepared scope: the query will
    // not open again.
    m_destroying = true;
    disconnect(m_masterConnection);
    try {
        close();
    } catch (...) {
        // Closing runs user handlers; nothing can be done about their failure while going away.
    }
}

// An open result belongs to the old database and transaction, so it is closed before they change.
void Query::setDatabase(db::Database *database, db::Transaction *transaction)
{
    if (isActive())
        close();
    m_database = database;
    m_transaction = transaction;
}

void Query::setSql(const QStringList &lines)
{
    if (isActive())
        close();
    m_sql = lines;
}

void Query::setSqlText(const QString &text)
{
    setSql(text.split('\n'));
}

void Query::setSqlLine(int index, const QString &line)
{
    QStringList lines = m_sql;
    while (lines.size() <= index)
        lines << QString();
    lines[index] = line;
    setSql(lines);
}

// Parses the text itself, so no statement has to be prepared. A name used several times is listed
// once, where it first appears.
QStringList Query::parameterNames() const
{
    QStringList names;
    for (const QString &n : db::parseNamedParameters(sqlText()).positions)
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    return names;
}

// Stored in upper case so that parameter() finds it in any case. Rows already read do not change;
// the value counts from the next execute().
void Query::setParameter(const QString &name, const QVariant &value)
{
    m_parameters.insert(name.toUpper(), value);
}

QVariant Query::parameter(const QString &name) const
{
    return m_parameters.value(name.toUpper());
}

void Query::clearParameters()
{
    m_parameters.clear();
}

DataSource *Query::masterSource() const
{
    return m_master.data();
}

void Query::setMasterSource(DataSource *source)
{
    disconnect(m_masterConnection);
    m_master = source;
    if (source)
        m_masterConnection = connect(source, &DataSource::dataChanged, this, [this](Field *field) {
            // A change that names a field is taken as an edit within the master's row and does not
            // run the detail again.
            if (!field)
                masterMoved();
        });
}

void Query::masterMoved()
{
    // While a row here is being edited the move is ignored, because execute() would clear the
    // rows, that one included.
    if (!isActive() || isEditing() || !m_master || !m_master->dataset())
        return;
    // The detail follows the master's row: read again from its first row.
    execute();
    // FetchAll is a marker, not a number of rows, so it is turned into the largest count.
    readRows(m_batch == FetchAll ? std::numeric_limits<int>::max() : m_batch);
    rowsReloaded(Bookmark());
    first();
}

void Query::openData()
{
    if (!m_database || !m_transaction)
        throw DataError(QStringLiteral("%1 no tiene base de datos").arg(objectName()));
    // If running or reading throws, the cursor is dropped, so a failed open leaves none behind.
    auto dropCursor = qScopeGuard([this] { m_cursor.reset(); });
    execute();
    readRows(m_batch == FetchAll ? std::numeric_limits<int>::max() : m_batch);
    dropCursor.dismiss();
}

void Query::closeData()
{
    m_origins.clear();
    KeptStatements &kept = keptStatements();
    // A Reopening of this query or a KeepingPrepared scope of this thread asks for the statement
    // to be kept. Destruction rules out just the second.
    const bool keep = m_reopening > 0 || (kept.depth > 0 && !m_destroying);
    if (keep && m_cursor && m_cursor->isPrepared()) {
        m_cursor->closeCursor();
        // With its result closed the statement has nothing left for transactionEnding() to read.
        m_cursor->setBeforeTransactionEnds(nullptr);
        m_idle = std::move(m_cursor);
        // Listed for KeepingPrepared to let go later, and once only, however often the query
        // closes within the scope. Under a Reopening, that object drops the statement itself.
        if (m_reopening == 0 && !m_keptAside) {
            m_keptAside = true;
            kept.queries.append(this);
        }
    }
    m_cursor.reset();
    m_postedKeys.clear();
}

Query::Reopening::Reopening(Query *query) : m_query(query)
{
    if (query)
        ++query->m_reopening;
}

Query::Reopening::~Reopening()
{
    // Kept no longer: a prepared statement holds its tables against being dropped.
    if (m_query && --m_query->m_reopening == 0 && !m_query->m_keptAside)
        m_query->m_idle.reset();
}

// Scopes may nest; the statements are let go when the outermost one of the thread ends.
Query::KeepingPrepared::KeepingPrepared()
{
    ++keptStatements().depth;
}

Query::KeepingPrepared::~KeepingPrepared()
{
    if (--keptStatements().depth == 0)
        release();
}

void Query::KeepingPrepared::release()
{
    KeptStatements &kept = keptStatements();
    // Taken out before the walk, so the loop works on a list that nothing else can add to.
    const QList<QPointer<Query>> queries = std::exchange(kept.queries, {});
    for (const QPointer<Query> &query : queries) {
        if (!query)
            continue;
        query->m_keptAside = false;
        // A query still inside a Reopening keeps its statement; with m_keptAside now false, the
        // last ~Reopening() drops it.
        if (query->m_reopening == 0)
            query->m_idle.reset();
    }
}

// The same text is not enough: a statement is tied to the database and transaction it was made
// with.
bool Query::reusable(const db::Statement &statement) const
{
    return statement.isPrepared() && statement.sql() == sqlText() &&
           statement.database() == m_database && statement.transaction() == m_transaction;
}

void Query::reload()
{
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    // Taken before execute(), which clears the rows it refers to.
    const Bookmark position = bookmark();
    execute();
    // Reads at least as far as the old position: at row 120, with a batch of 50, it asks for 121
    // rows, since rows count from 0.
    readRows(m_batch == FetchAll ? std::numeric_limits<int>::max()
                                 : std::max(m_batch, position.row + 1));
    rowsReloaded(position);
}

Query::ColumnOrigin Query::columnOrigin(const Field *field) const
{
    return m_origins.value(field);
}

bool Query::canFetchMore() const
{
    return isActive() && m_cursor && m_cursor->isCursorOpen();
}

void Query::readMoreRows(int count)
{
    // A small request still reads a full batch.
    readRows(m_batch == FetchAll ? std::numeric_limits<int>::max() : std::max(count, m_batch));
}

void Query::execute()
{
    m_transaction->ensureActive();
    // The statement this query ran last is run again when it is still the same one.
    std::unique_ptr<db::Statement> fresh;
    // fresh stays null when m_cursor itself is run again. Otherwise the new statement is kept
    // apart until the old rows are gone.
    if (!m_cursor || !reusable(*m_cursor)) {
        if (m_idle && reusable(*m_idle)) {
            fresh = std::move(m_idle);
        } else {
            m_idle.reset();
            fresh = std::make_unique<db::Statement>(*m_database, *m_transaction);
            fresh->prepare(sqlText());
        }
    }
    db::Statement &st = fresh ? *fresh : *m_cursor;
    Dataset *master = m_master ? m_master->dataset() : nullptr;
    for (const QString &name : st.parameterNames()) {
        // A field of the active master goes before a value set with setParameter(); without either
        // the parameter is an invalid QVariant.
        Field *mf = master && master->isActive() ? master->findField(name) : nullptr;
        st.setParameter(name, mf ? mf->value() : m_parameters.value(name));
    }
    st.execute();

    const int columns = st.columnCount();
    if (fields().empty() || !hasDeclaredFields()) {
        // Fields that already exist stay as they are, so running the query again does not make
        // them twice.
        if (fields().empty())
            for (int c = 0; c < columns; ++c) {
                const db::ColumnInfo &info = st.column(c);
                makeFieldForColumn(info.name, info.type,
                                   info.type == db::FieldType::Char ||
                                           info.type == db::FieldType::VarChar
                                       ? info.size
                                       : 0,
                                   info.scale, false);
            }
    }
    // Slots are assigned first, because the two maps below are sized and filled by slot number.
    bindSlots();
    // Each column goes to the slot of the field of its name.
    m_slotOfColumn.assign(static_cast<size_t>(columns), -1);
    // In both maps -1 means no partner: a column without a data field, or a slot that no column
    // fills.
    m_columnOfSlot.assign(static_cast<size_t>(slotCount()), -1);
    m_blobColumn.assign(static_cast<size_t>(columns), false);
    m_origins.clear();
    for (int c = 0; c < columns; ++c) {
        const db::ColumnInfo &info = st.column(c);
        Field *f = findField(info.name);
        if (f && f->kind() == FieldKind::Data) {
            m_slotOfColumn[static_cast<size_t>(c)] = slotOf(f);
            m_columnOfSlot[static_cast<size_t>(slotOf(f))] = c;
            // An expression has no table; the engine names the function or operation instead.
            if (!info.relation.isEmpty())
                m_origins.insert(f, {info.relation, info.field});
        }
        m_blobColumn[static_cast<size_t>(c)] =
            info.type == db::FieldType::BlobText || info.type == db::FieldType::BlobBinary;
    }
    // A data field that no column feeds would show NULL in each row, so it is an error instead.
    for (Field *f : fields())
        if (f->kind() == FieldKind::Data && st.columnIndex(f->fieldName()) < 0)
            throw DataError(QStringLiteral("El campo «%1» no está en la consulta de %2")
                                .arg(f->fieldName(), objectName()));

    // The rows held go before the cursor whose blob ids they may hold.
    clearRows();
    m_postedKeys.clear();
    // Reading everything at once takes the blob contents along; reading in batches leaves their
    // ids.
    m_readBlobsNow = m_batch == FetchAll;
    // One vector for every row: each row is packed from it, and the slots no column fills (the
    // calculated ones) stay NULL throughout.
    m_values.assign(static_cast<size_t>(slotCount()), QVariant());
    if (fresh)
        m_cursor = std::move(fresh);
    // Set on each run, since a new statement has no callback and closeData() removes it from one
    // put aside.
    m_cursor->setBeforeTransactionEnds([this] { transactionEnding(); });
}

void Query::readRows(int count)
{
    if (!m_cursor)
        return;
    db::Statement &st = *m_cursor;
    const int columns = static_cast<int>(m_slotOfColumn.size());
    // added counts the rows appended, so rows skipped as already held do not shorten the batch.
    for (int added = 0; added < count && st.isCursorOpen();) {
        if (!st.fetch())
            break;
        for (int c = 0; c < columns; ++c) {
            const int slot = m_slotOfColumn[static_cast<size_t>(c)];
            if (slot < 0)
                continue;
            QVariant &value = m_values[static_cast<size_t>(slot)];
            if (m_blobColumn[static_cast<size_t>(c)] && !m_readBlobsNow) {
                // An id of 0 becomes a plain NULL, with nothing left to read later.
                const quint64 id = st.blobId(c);
                value = id ? QVariant::fromValue(DeferredValue{id}) : QVariant();
            } else {
                value = st.value(c);
            }
        }
        if (!m_postedKeys.isEmpty() && heldAlready(m_values))
            continue;
        appendFetchedRow(m_values);
        ++added;
    }
}

QVariant Query::readDeferred(int slot, quint64 handle) const
{
    const int column = slot >= 0 && slot < static_cast<int>(m_columnOfSlot.size())
                           ? m_columnOfSlot[static_cast<size_t>(slot)]
                           : -1;
    // An id can be read only through the cursor and column it came from, so without them the
    // content is out of reach.
    if (!m_cursor || column < 0)
        throw DataError(
            QStringLiteral("%1 ya no puede leer el contenido pendiente").arg(objectName()));
    return m_cursor->readBlob(column, handle);
}

void Query::rowPosted(bool inserted)
{
    Q_UNUSED(inserted)
    if (!canFetchMore())
        return;
    // The cursor may still deliver the row just posted, so its key is noted for heldAlready(). A
    // changed row matters as much as an inserted one.
    const std::vector<int> keyed = keySlots();
    const Bookmark b = bookmark();
    QString text;
    for (size_t i = 0; i < keyed.size() && i < static_cast<size_t>(b.key.size()); ++i) {
        const int column = m_columnOfSlot[static_cast<size_t>(keyed[i])];
        // Must match the way heldAlready() builds its text, in the same order and without blobs,
        // or the row would be shown twice.
        if (column < 0 || !m_blobColumn[static_cast<size_t>(column)])
            addKeyPart(text, b.key[static_cast<qsizetype>(i)]);
    }
    m_postedKeys.insert(text);
}

bool Query::heldAlready(std::vector<QVariant> &values) const
{
    const std::vector<int> keyed = keySlots();
    // Without a key there is no telling, and the row is appended.
    if (keyed.empty())
        return false;
    // Blobs take no part in the quick test: they are still ids here.
    QString text;
    for (const int slot : keyed) {
        const int column = m_columnOfSlot[static_cast<size_t>(slot)];
        if (column < 0 || !m_blobColumn[static_cast<size_t>(column)])
            addKeyPart(text, values[static_cast<size_t>(slot)]);
    }
    // A miss settles it without reading blobs or searching the rows. A hit does not, since blobs
    // were left out, so the full key is looked for.
    if (!m_postedKeys.contains(text))
        return false;
    QVariantList key;
    for (const int slot : keyed) {
        QVariant &value = values[static_cast<size_t>(slot)];
        if (value.metaType() == QMetaType::fromType<DeferredValue>())
            value = readDeferred(slot, value.value<DeferredValue>().handle);
        key << value;
    }
    return findKey(key) >= 0;
}

void Query::transactionEnding()
{
    // Afterwards the cursor is closed and the blob ids unreadable: what the result still holds
    // is read now, so the query goes on showing all of it.
    try {
        // Set before fetching, so that rows read from here on hold blob contents and not ids.
        m_readBlobsNow = true;
        // A fetch that brings nothing ends the loop even if the cursor still counts as open.
        while (canFetchMore())
            if (fetchMore(std::numeric_limits<int>::max()) == 0)
                break;
        // Rows fetched earlier in batches may still hold ids.
        readDeferredValues();
    } catch (const std::exception &e) {
        // Logged, not thrown on into the code that is ending the transaction.
        sys::logFailure(objectName(), QString::fromUtf8(e.what()));
    }
}

} // namespace tolvana::data
