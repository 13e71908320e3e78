/*
 * Holds a result set in memory as packed rows with a cursor, one edit buffer and a record of
 * changes to send later. Reads through a field go to fieldValue(), which picks the source: the row
 * being applied, the calculation under way, the buffer or the current row. A change travels from
 * edit() or startInsert() into the buffer, through post() into its row, then through
 * applyUpdates() and commitUpdates(), in that order. Rows may arrive in portions, so moves and
 * searches read on as needed. While controls are disabled, row and value notifications collapse
 * into held flags that emitHeld() delivers.
 */
#include "platform/data/Dataset.h"

#include "platform/data/DataError.h"
#include "platform/data/DatasetRow_p.h"
#include "platform/data/FieldText_p.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "platform/db/WallClock.h"
#include "platform/text/Cp1252.h"

#include <QScopeGuard>
#include <algorithm>
#include <limits>

namespace tolvana::data {

namespace {

// One field may be given its value bare: 5 becomes a list holding 5. A QVariantList goes through
// as it is, also for a single field.
QVariantList toList(const QVariant &values, int count)
{
    if (count == 1 && values.metaType().id() != QMetaType::QVariantList)
        return {values};
    return values.toList();
}

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A timestamp field holds what the database gives back: a wall-clock reading. A date or a local
// date-time given for it becomes that reading, so it compares, shows and posts as the stored
// value will, also on a day whose midnight or hour the zone skips.
QVariant fieldValueOf(const Field *field, const QVariant &v)
{
    const int id = v.typeId();
    if (field->dataType() == db::FieldType::Timestamp && !isNullValue(v) &&
        (id == QMetaType::QDateTime || id == QMetaType::QDate))
        return db::wallClockOf(v);
    return v;
}

} // namespace

// ---------------------------------------------------------------- fields

Dataset::Dataset(QObject *parent) : QObject(parent) {}

// Cuts the links back to this object while the lists are still whole: the update object is given a
// null dataset and the fields are detached before the members are destroyed.
Dataset::~Dataset()
{
    m_destroying = true;
    if (m_updateObject)
        m_updateObject->setDataset(nullptr);
    for (Field *f : m_fieldList)
        f->detachDataset();
}

Field *Dataset::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DataError(QStringLiteral("Campo inexistente: %1").arg(index));
    return m_fieldList[static_cast<size_t>(index)];
}

// A linear scan that ignores case and answers nullptr when no name fits; fieldByName() is the
// variant that throws.
Field *Dataset::findField(const QString &name) const
{
    for (Field *f : m_fieldList)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *Dataset::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DataError(QStringLiteral("El campo «%1» no existe en %2").arg(name, objectName()));
    return f;
}

Field *Dataset::addField(const QString &name, db::FieldType type, FieldKind kind, int size)
{
    auto f = std::make_unique<Field>(this, name, type, kind);
    f->setSize(size);
    return addField(std::move(f));
}

// Takes ownership. The raw pointer in m_fieldList stays good while m_ownedFields grows, because
// the field itself does not move. Setting m_declaredFields makes the field list outlive close().
// Slots are handed out in open(), which is why a field cannot join later.
Field *Dataset::addField(std::unique_ptr<Field> field)
{
    if (isActive())
        throw DataError(
            QStringLiteral("No se pueden agregar campos a un conjunto de datos abierto"));
    if (findField(field->fieldName()))
        throw DataError(QStringLiteral("El campo «%1» ya existe").arg(field->fieldName()));
    m_declaredFields = true;
    Field *raw = field.get();
    m_ownedFields.push_back(std::move(field));
    m_fieldList.push_back(raw);
    return raw;
}

// Destroys the field, so the caller's pointer is dead afterwards. Once the last field is gone
// m_declaredFields turns false, and close() empties the field list again.
void Dataset::removeField(Field *field)
{
    if (isActive())
        throw DataError(
            QStringLiteral("No se pueden quitar campos de un conjunto de datos abierto"));
    m_fieldList.erase(std::remove(m_fieldList.begin(), m_fieldList.end(), field),
                      m_fieldList.end());
    m_ownedFields.erase(std::remove_if(m_ownedFields.begin(), m_ownedFields.end(),
                                       [field](const auto &p) { return p.get() == field; }),
                        m_ownedFields.end());
    m_declaredFields = !m_fieldList.empty();
}

// Unlike addField(), leaves m_declaredFields alone: in a dataset without declared fields, what is
// made here is dropped by close() or by a failed open().
Field *Dataset::makeFieldForColumn(const QString &name, db::FieldType type, int size, int scale,
                                   bool required)
{
    auto f = std::make_unique<Field>(this, name, type, FieldKind::Data);
    f->setSize(size);
    f->setScale(scale);
    f->setRequired(required);
    Field *raw = f.get();
    m_ownedFields.push_back(std::move(f));
    m_fieldList.push_back(raw);
    return raw;
}

// Gives the fields their places in the value vectors, data fields first and the rest behind them.
// Kinds Data, Lookup, Data get slots 0, 2, 1 and m_dataSlots becomes 2. So slot < m_dataSlots
// tells a stored value from a calculated one, and the calculated ones form one block at the end.
void Dataset::bindSlots()
{
    m_slots.assign(m_fieldList.size(), -1);
    int slot = 0;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_fieldList[i]->kind() == FieldKind::Data)
            m_slots[i] = slot++;
    m_dataSlots = slot;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_fieldList[i]->kind() != FieldKind::Data)
            m_slots[i] = slot++;
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        m_fieldList[i]->m_slot = m_slots[i];
}

// Answers -1 for a null field and for one that belongs to another dataset; the readers turn that
// into an invalid value, setFieldValue() into an error.
int Dataset::slotOf(const Field *field) const
{
    return field && field->m_dataset == this ? field->m_slot : -1;
}

int Dataset::slotCount() const
{
    return static_cast<int>(m_fieldList.size());
}

// ---------------------------------------------------------------- state

void Dataset::setState(DatasetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Dataset::call(const Handler &handler)
{
    if (!handler)
        return;
    // A copy, so a handler may replace or clear itself while it runs.
    const Handler h = handler;
    h(*this);
}

void Dataset::checkActive() const
{
    if (!isActive())
        throw DataError(QStringLiteral("El conjunto de datos %1 está cerrado").arg(objectName()));
}

// Loads and calculates the rows first and changes the state last, so a throw from openData() or
// from a calculation leaves the dataset closed, with its rows dropped by the guard.
void Dataset::open()
{
    if (isActive())
        return;
    call(beforeOpen);
    // Noted before openData() can create fields: a failed open drops the field list when nothing
    // had been declared, and keeps declared fields.
    const bool hadDeclared = m_declaredFields;
    auto undo = qScopeGuard([&] {
        m_rows.clear();
        forgetChanged();
        if (!hadDeclared) {
            m_fieldList.clear();
            m_ownedFields.clear();
            m_declaredFields = false;
        }
    });
    openData();
    // Has to come before the calculation, which reads and writes values by slot.
    bindSlots();
    for (auto &row : m_rows)
        calcRow(*row);
    // From here on the dataset counts as open. A handler or signal receiver that throws below no
    // longer undoes it.
    undo.dismiss();
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    setState(DatasetState::Browse);
    emitHeld();
    // Opened while the controls are off (a reopen after the connection came back): the views
    // hear of the new rows when the controls come back, as after a close.
    if (controlsDisabled())
        m_heldReset = true;
    else {
        emit reset();
        emit currentRowChanged(m_current);
    }
    call(afterOpen);
    call(afterScroll);
}

// Nothing is posted or applied here: an edit in progress is cancelled and changes not yet applied
// go with the rows. beforeClose runs while the data is still there and can stop the closing by
// throwing.
void Dataset::close()
{
    if (!isActive())
        return;
    call(beforeClose);
    if (isEditing())
        cancel();
    closeData();
    m_rows.clear();
    forgetChanged();
    m_deletedRows.clear();
    m_deletedPositions.clear();
    m_buffer.clear();
    m_current = -1;
    m_eof = m_bof = true;
    // Destroys fields that were not declared, before the state signal goes out; a Field pointer
    // kept from earlier must not be used by then.
    if (!m_declaredFields) {
        m_fieldList.clear();
        m_ownedFields.clear();
    }
    setState(DatasetState::Inactive);
    if (controlsDisabled())
        m_heldReset = true;
    else
        emit reset();
    call(afterClose);
}

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

// Closes and reopens, so unapplied changes are lost. With the controls disabled, the resets and
// row changes from both halves are held and reach the views as one reset and one row change. State
// changes are still announced as they happen. The bookmark brings the cursor back to the record by
// its key, or near its old number.
void Dataset::refresh()
{
    checkActive();
    const Bookmark b = bookmark();
    disableControls();
    // Not a scope guard: enabling delivers the held notifications, whose receivers may throw.
    try {
        close();
        open();
        if (b.isValid())
            gotoBookmark(b);
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// ---------------------------------------------------------------- values

QVariant Dataset::fieldValue(const Field *field) const
{
    const int slot = slotOf(field);
    if (slot < 0)
        return QVariant();
    const auto fromVector = [slot](const std::vector<QVariant> *values) {
        if (!values || slot >= static_cast<int>(values->size()))
            return QVariant();
        return (*values)[static_cast<size_t>(slot)];
    };
    // Tested first because the row being applied, or shown by rowText(), need not be the current
    // one, and the handlers must read that row through the ordinary fields.
    if (m_applyRow)
        return storedValue(m_applyRow->values, slot);
    if (m_state == DatasetState::CalcFields) {
        // Given a packed row, data values come from it and calculated ones from the vector being
        // filled. When the edit buffer is calculated there is no packed row, and the vector holds
        // both kinds.
        if (m_calcRow && slot < m_dataSlots)
            return storedValue(*m_calcRow, slot);
        return fromVector(m_calcValues);
    }
    if (isEditing())
        return fromVector(&m_buffer);
    if (m_current < 0 || m_current >= static_cast<int>(m_rows.size()))
        return QVariant();
    return storedValue(m_rows[static_cast<size_t>(m_current)]->values, slot);
}

// Answers the value from before the unsaved changes. A row without a snapshot has not been changed
// by a post, so its stored values serve, also while it is being edited. The flag tells a null old
// value from having none, as with an inserted row.
QVariant Dataset::fieldOldValue(const Field *field, bool *has) const
{
    const Row *row = m_applyRow;
    if (!row && m_current >= 0 && m_current < static_cast<int>(m_rows.size()))
        row = m_rows[static_cast<size_t>(m_current)].get();
    const int slot = slotOf(field);
    if (has)
        *has = false;
    if (!row || slot < 0)
        return QVariant();
    if (row->status == UpdateStatus::Inserted)
        return QVariant();
    if (has)
        *has = true;
    return storedValue(row->original ? *row->original : row->values, slot);
}

QVariant Dataset::rowValue(int row, const Field *field) const
{
    // The record being edited has its newest values in the buffer, not in its row, so it is read
    // through fieldValue().
    if (row == m_current && isEditing())
        return fieldValue(field);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return QVariant();
    const int slot = slotOf(field);
    return slot >= 0 ? storedValue(m_rows[static_cast<size_t>(row)]->values, slot) : QVariant();
}

QString Dataset::rowText(int row, const Field *field, bool display) const
{
    if (!field || slotOf(field) < 0 || row < 0 || row >= static_cast<int>(m_rows.size()))
        return QString();
    QString text = fieldtext::valueToText(*field, rowValue(row, field), display);
    if (!field->onGetText)
        return text;
    // The handler reads values through the fields, which read the current record: for another
    // row the record is pointed at that row, the way applyUpdates does, and put back after.
    auto *self = const_cast<Dataset *>(this);
    const auto restore = qScopeGuard([self, saved = m_applyRow] { self->m_applyRow = saved; });
    // For the record being edited m_applyRow becomes null, which lets fieldValue() fall through to
    // the buffer; another row is read from its packed values. The test on m_applyRow covers a call
    // made while some other row is being applied.
    if (row != m_current || m_applyRow) {
        const bool buffer = row == m_current && isEditing();
        self->m_applyRow = buffer ? nullptr : m_rows[static_cast<size_t>(row)].get();
    }
    const Field::GetTextHandler h = field->onGetText;
    h(const_cast<Field &>(*field), text, display);
    return text;
}

UpdateStatus Dataset::rowStatus(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return UpdateStatus::Unmodified;
    return m_rows[static_cast<size_t>(row)]->status;
}

// Brings the input to the field's type and checks text, then writes to one of three places: the
// vector of a running calculation, the browsed row when the field is not a data field, or the edit
// buffer. Read-only, onValidate and onChange count for the buffer alone.
void Dataset::setFieldValue(Field *field, const QVariant &input)
{
    checkActive();
    const int slot = slotOf(field);
    if (slot < 0)
        throw DataError(QStringLiteral("El campo «%1» no pertenece al conjunto de datos")
                            .arg(field->fieldName()));

    QVariant value = fieldValueOf(field, input);
    if (value.metaType().id() == QMetaType::QString && !field->isText())
        value = field->textToValue(value.toString());
    if (field->isText() && value.isValid() && !value.isNull()) {
        const QString text = value.toString();
        if (text.isEmpty() && field->emptyAsNull())
            value = QVariant();
        else {
            // Gives the position of the first character that Windows-1252 cannot hold, negative
            // when there is none; the error message is built from that position.
            const qsizetype bad = text::firstInvalidCp1252(text);
            if (bad >= 0)
                throw DataError(text::EncodingError(text, bad).message());
            // A text longer than a field that is only shown (calculated, looked up, read from an
            // expression, or of a list kept in memory) is cut to the field's size: names and
            // addresses are copied into shorter fields on purpose (a lookup's description, the
            // debtors list). A field read from a table's column refuses it instead, so nothing
            // stored is lost without a word; what the user types is held to the size as it is
            // typed.
            if (field->size() > 0 && text.size() > field->size()) {
                const auto *query = dynamic_cast<const Query *>(this);
                if (field->kind() == FieldKind::Data && query &&
                    !query->columnOrigin(field).relation.isEmpty())
                    throw DataError(
                        QStringLiteral("El texto es demasiado largo para el campo «%1» (máximo %2)")
                            .arg(field->displayName())
                            .arg(field->size()));
                value = text::cutToLength(text, field->size());
            }
        }
    }

    if (m_state == DatasetState::CalcFields) {
        // Data fields are the input of a calculation, so a handler may read them but not write
        // them.
        if (field->kind() == FieldKind::Data)
            throw DataError(QStringLiteral("Sólo se pueden calcular campos calculados"));
        (*m_calcValues)[static_cast<size_t>(slot)] = value;
        return;
    }
    if (!isEditing()) {
        // A calculated field may be written while browsing: it is not stored anywhere.
        if (field->kind() != FieldKind::Data && m_current >= 0) {
            // Goes straight into the stored row and leaves its status and m_modified alone, so no
            // update becomes pending.
            m_rows[static_cast<size_t>(m_current)]->values.set(slot, value);
            notifyField(field);
            return;
        }
        throw DataError(QStringLiteral("El conjunto de datos no está en modo de edición"));
    }
    if (field->isReadOnly() && field->kind() == FieldKind::Data)
        throw DataError(
            QStringLiteral("El campo «%1» no se puede modificar").arg(field->displayName()));

    // The new value is in place before onValidate runs, so the handler reads it through the field.
    // If it throws, the old value returns and m_modified keeps what it was.
    QVariant &cell = m_buffer[static_cast<size_t>(slot)];
    const QVariant old = cell;
    cell = value;
    if (field->onValidate) {
        const Field::ValidateHandler validate = field->onValidate;
        auto refuse = qScopeGuard([&] { m_buffer[static_cast<size_t>(slot)] = old; });
        validate(*field);
        refuse.dismiss();
    }
    m_modified = true;
    // Runs once the value has been accepted: an exception from here leaves the new value in the
    // buffer.
    if (field->onChange) {
        const Field::ChangeHandler change = field->onChange;
        change(*field);
    }
    // Recalculated before the notification, so that a control reading a calculated field in
    // response sees the result for the new value.
    if (m_autoCalcFields && field->kind() == FieldKind::Data)
        calcRow(m_buffer);
    notifyField(field);
}

// A null field stands for the whole record. The held flags cannot name a field, so while controls
// are disabled a change to one field is widened to a reset.
void Dataset::notifyField(Field *field)
{
    if (controlsDisabled()) {
        m_heldReset = true;
        return;
    }
    emit fieldChanged(field);
    if (m_current >= 0)
        emit rowChanged(m_current);
}

// Clears the calculated slots, fills the lookups and then runs onCalcFields, so the handler can
// build on looked-up values. State, target and source are saved and put back, not simply reset, so
// that a calculation started inside another hands the outer one its own again.
void Dataset::calcRow(std::vector<QVariant> &values, const PackedRow *dataRow)
{
    if (m_dataSlots == static_cast<int>(m_fieldList.size()))
        return; // no calculated fields
    const DatasetState saved = m_state;
    std::vector<QVariant> *savedValues = m_calcValues;
    const PackedRow *savedRow = m_calcRow;
    m_calcValues = &values;
    m_calcRow = dataRow;
    // Assigned directly instead of through setState(): a calculation must not reach the listeners
    // as a change of state.
    m_state = DatasetState::CalcFields;
    const auto restore = qScopeGuard([&] {
        m_state = saved;
        m_calcValues = savedValues;
        m_calcRow = savedRow;
    });
    // Without this a field the handler leaves untouched would keep the result computed from
    // earlier data.
    for (size_t i = 0; i < m_fieldList.size(); ++i)
        if (m_fieldList[i]->kind() != FieldKind::Data)
            values[static_cast<size_t>(m_slots[i])] = QVariant();
    runLookups(values);
    if (onCalcFields) {
        const Handler h = onCalcFields;
        h(*this);
    }
}

void Dataset::calcRow(Row &row)
{
    if (m_dataSlots == static_cast<int>(m_fieldList.size()))
        return;
    // The handlers read the data fields from the row as it is and write the calculated ones here;
    // those go into the row after, also what was written before a handler failed.
    std::vector<QVariant> calculated(static_cast<size_t>(row.values.size()));
    const auto keep = qScopeGuard([&] { row.values.assignFrom(m_dataSlots, calculated); });
    calcRow(calculated, &row.values);
}

// Works in field order, reading keys through fieldValue(): a lookup keyed on another lookup field
// finds its value only if that field stands earlier in the list. With no key names, a null key
// part or a closed lookup dataset the field stays null, as calcRow() left it.
void Dataset::runLookups(std::vector<QVariant> &values)
{
    for (size_t i = 0; i < m_fieldList.size(); ++i) {
        Field *f = m_fieldList[i];
        if (f->kind() != FieldKind::Lookup || !f->lookupDataset() ||
            !f->lookupDataset()->isActive())
            continue;
        const QStringList keys = splitFieldNames(f->keyFields());
        QVariantList keyValues;
        bool anyNull = false;
        for (const QString &k : keys) {
            const QVariant v = fieldValue(fieldByName(k));
            anyNull = anyNull || isNullValue(v);
            keyValues << v;
        }
        if (keys.isEmpty() || anyNull)
            continue;
        QVariant found = f->lookupDataset()->lookup(
            f->lookupKeyFields(), keys.size() == 1 ? keyValues.first() : QVariant(keyValues),
            f->lookupResultField());
        // The result is written directly into the vector, past setFieldValue(), so the cut to the
        // field's size has to be made here too.
        if (f->isText() && f->size() > 0 && found.typeId() == QMetaType::QString &&
            found.toString().size() > f->size())
            found = text::cutToLength(found.toString(), f->size());
        values[static_cast<size_t>(m_slots[i])] = found;
    }
}

// Recalculates the record in hand, in the buffer during an edit and in its row otherwise; the
// other rows keep what they have.
void Dataset::calculateFields()
{
    if (!isActive())
        return;
    if (isEditing())
        calcRow(m_buffer);
    else if (m_current >= 0)
        calcRow(*m_rows[static_cast<size_t>(m_current)]);
    notifyField(nullptr);
}

// ---------------------------------------------------------------- navigation

bool Dataset::isEmpty() const
{
    // One row decides the answer, so the rest of the result is not read for it.
    loadRows(1);
    return m_rows.empty();
}

// Counting means reading the whole result into memory; fetchedCount() is the figure for callers
// that do not want that.
int Dataset::recordCount() const
{
    loadAllRows();
    return static_cast<int>(m_rows.size());
}

// Answers how many rows came in, 0 when closed or at the end of the result. With 100 rows held and
// 50 more read, the views hear of rows 100 to 149.
int Dataset::fetchMore(int count)
{
    if (!isActive() || !canFetchMore())
        return 0;
    const int first = fetchedCount();
    readMoreRows(std::max(count, 1));
    const int last = fetchedCount() - 1;
    if (last < first)
        return 0;
    const auto announce = [&] {
        // rowsReloaded() sets this while it looks for its row, since its own reset tells the views
        // about the new rows.
        if (m_quietFetch)
            return;
        if (controlsDisabled())
            m_heldReset = true;
        else
            emit rowsInserted(first, last);
    };
    // Not a scope guard: the views hear of the rows through slots, which may throw.
    try {
        // The rows are already in m_rows when a calculation throws, so they are announced in that
        // case too; otherwise the views would count fewer rows than there are.
        for (int r = first; r <= last; ++r)
            calcRow(*m_rows[static_cast<size_t>(r)]);
    } catch (...) {
        announce();
        throw;
    }
    announce();
    return last - first + 1;
}

// Const for the sake of callers such as isEmpty(), though it adds rows to the list. It stops when
// a fetch brings nothing, as it would otherwise go round without end.
void Dataset::loadRows(int count) const
{
    auto *self = const_cast<Dataset *>(this);
    while (static_cast<int>(m_rows.size()) < count && canFetchMore())
        if (self->fetchMore(count - static_cast<int>(m_rows.size())) == 0)
            break;
}

void Dataset::loadAllRows() const
{
    loadRows(std::numeric_limits<int>::max());
}

QVariant Dataset::readDeferred(int, quint64) const
{
    throw DataError(QStringLiteral("%1 no tiene valores por leer").arg(objectName()));
}

// A deferred slot holds an integer handle in place of its value. The first read fetches the value
// and stores it, so later reads find it in the row.
QVariant Dataset::storedValue(const PackedRow &values, int slot) const
{
    if (values.tag(slot) != PackedRow::Tag::Deferred)
        return values.get(slot);
    const QVariant value = readDeferred(slot, static_cast<quint64>(values.view(slot).i));
    // Rows are never const themselves: the value read takes the place of its handle.
    const_cast<PackedRow &>(values).set(slot, value);
    return value;
}

// The snapshot is treated as well, because it is copied from the values and can carry the same
// handles.
void Dataset::readDeferredRow(Row &row) const
{
    for (PackedRow *values : {&row.values, row.original ? &*row.original : nullptr})
        for (int slot = 0; values && slot < values->size(); ++slot)
            if (values->tag(slot) == PackedRow::Tag::Deferred)
                storedValue(*values, slot);
}

// Deleted rows are included: they wait in their own list until applied, and their values may still
// be asked for.
void Dataset::readDeferredValues()
{
    for (auto &r : m_rows)
        readDeferredRow(*r);
    for (auto &r : m_deletedRows)
        readDeferredRow(*r);
}

// Settles an edit before the cursor leaves. An untouched edit is cancelled, a changed one posted.
// A new record is posted even when untouched, so a missing required value stops the move with an
// error.
void Dataset::checkBrowse()
{
    checkActive();
    if (isEditing()) {
        if (m_modified || m_state == DatasetState::Insert)
            post();
        else
            cancel();
    }
}

void Dataset::setCurrentInternal(int row)
{
    const int old = m_current;
    m_current = row;
    if (old != row) {
        if (controlsDisabled())
            m_heldScroll = true;
        else
            emit currentRowChanged(row);
    }
}

// Where the navigation methods end. The scroll handlers run even if the row stays the same, and a
// throw from beforeScroll prevents the move. The row is clamped to those read so far, so callers
// load what they need first. An empty dataset has both end flags set.
void Dataset::moveTo(int row, bool bofFlag, bool eofFlag)
{
    checkBrowse();
    call(beforeScroll);
    if (!m_rows.empty())
        setCurrentInternal(std::clamp(row, 0, static_cast<int>(m_rows.size()) - 1));
    m_bof = bofFlag || m_rows.empty();
    m_eof = eofFlag || m_rows.empty();
    call(afterScroll);
}

void Dataset::first()
{
    loadRows(1);
    moveTo(0, true, m_rows.empty());
}

void Dataset::last()
{
    // An edit is settled before the remaining rows are read; the last row is not known until the
    // result has been read to its end.
    checkBrowse();
    loadAllRows();
    moveTo(static_cast<int>(m_rows.size()) - 1, m_rows.empty(), true);
}

void Dataset::next()
{
    moveBy(1);
}

void Dataset::prior()
{
    moveBy(-1);
}

// Answers how far the cursor really went. With ten rows and the cursor on row 8, moveBy(5) aims at
// 13, stops on row 9 and answers 1.
int Dataset::moveBy(int distance)
{
    checkBrowse();
    // Reads just far enough to reach the target: from row 2 by 3 takes six rows, 0 to 5.
    if (distance > 0)
        loadRows(static_cast<int>(
            std::min<qint64>(qint64(m_current) + distance + 1, std::numeric_limits<int>::max())));
    const int count = static_cast<int>(m_rows.size());
    if (count == 0) {
        m_bof = m_eof = true;
        return 0;
    }
    const int from = m_current;
    const int target = from + distance;
    const int to = std::clamp(target, 0, count - 1);
    moveTo(to, target<0, target> count - 1);
    // Landing exactly on the last row leaves m_eof false; a step past it sets the flag. That is
    // what lets a loop over next() handle the last row before it ends.
    if (distance != 0 && to != target) {
        // Ran off an end: the flags say which.
        m_bof = target < 0;
        m_eof = target > count - 1;
    } else if (distance != 0) {
        m_bof = m_eof = false;
    }
    return to - from;
}

// An index out of range or equal to the current row is ignored without a word, and then an edit in
// progress goes on undisturbed.
void Dataset::setCurrentRow(int row)
{
    checkActive();
    if (row >= 0 && row < std::numeric_limits<int>::max())
        loadRows(row + 1);
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || row == m_current)
        return;
    moveTo(row, false, false);
}

std::vector<const Field *> Dataset::fieldList(const QString &names) const
{
    std::vector<const Field *> out;
    for (const QString &n : splitFieldNames(names))
        out.push_back(fieldByName(n));
    return out;
}

namespace {

// Nulls sort before values, and two nulls are equal. A partial comparison answers 0 for a matching
// beginning and 1 otherwise, so its sign says nothing about order.
int compareValues(const Field *field, const QVariant &a, const QVariant &b, bool caseInsensitive,
                  bool partial)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    if (field->isText()) {
        const QString sa = a.toString(), sb = b.toString();
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (partial)
            return sa.startsWith(sb, cs) ? 0 : 1;
        return sa.compare(sb, cs);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    // Values QVariant cannot put in order are compared as text. The 1 means different, not
    // greater.
    return a.toString() == b.toString() ? 0 : 1;
}

// compareValues for a text field whose row value is a string, read in place.
int compareText(QStringView a, const QVariant &b, bool caseInsensitive, bool partial)
{
    const bool isString = b.typeId() == QMetaType::QString;
    const QString owned = isString ? QString() : b.toString();
    // Looks at the string inside the QVariant without copying it. Anything else is converted into
    // owned, which has to live as long as the view on it.
    const QStringView sb =
        isString ? QStringView(*static_cast<const QString *>(b.constData())) : QStringView(owned);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (partial)
        return a.startsWith(sb, cs) ? 0 : 1;
    return a.compare(sb, cs);
}

} // namespace

// A partial key applies to the last field alone. Searching two fields for Rosario and Gar needs
// the first to be exactly Rosario, while the second may be García.
bool Dataset::rowMatches(const Row &row, const std::vector<const Field *> &fields,
                         const QVariantList &values, LocateOptions options) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const int slot = slotOf(fields[i]);
        const QVariant &wanted = values[static_cast<qsizetype>(i)];
        const bool partial = (options & locate::PartialKey) && i + 1 == fields.size();
        const bool caseInsensitive = options & locate::CaseInsensitive;
        QStringView text;
        // Text that can be viewed inside the packed row is compared there, sparing a QVariant for
        // each row of a long search. Nulls and other types take the general path, which also reads
        // a deferred value.
        const int c = fields[i]->isText() && !isNullValue(wanted) && !row.values.isNull(slot) &&
                              row.values.textAt(slot, text)
                          ? compareText(text, wanted, caseInsensitive, partial)
                          : compareValues(fields[i], storedValue(row.values, slot), wanted,
                                          caseInsensitive, partial);
        if (c != 0)
            return false;
    }
    return true;
}

// Converts the wanted values once, before the scan, so that rows are compared with values of their
// own type: the text 12 given for a numeric field goes through textToValue().
QVariantList Dataset::normalise(const std::vector<const Field *> &fields,
                                const QVariantList &values) const
{
    QVariantList out;
    for (size_t i = 0; i < fields.size(); ++i) {
        QVariant v = fieldValueOf(fields[i], values.value(static_cast<qsizetype>(i)));
        if (v.metaType().id() == QMetaType::QString && !fields[i]->isText())
            v = fields[i]->textToValue(v.toString());
        out << v;
    }
    return out;
}

// Scans from the first row and answers -1 when there are no field names or no match. It compares
// stored values, so what is still in the edit buffer is not found.
int Dataset::findRow(const QString &fieldNames, const QVariant &values, LocateOptions options) const
{
    const std::vector<const Field *> fields = fieldList(fieldNames);
    if (fields.empty())
        return -1;
    const QVariantList wanted = normalise(fields, toList(values, static_cast<int>(fields.size())));
    if (wanted.size() != static_cast<qsizetype>(fields.size()))
        throw DataError(QStringLiteral("Cantidad de valores incorrecta para %1").arg(fieldNames));
    for (size_t r = 0;; ++r) {
        // Further rows are fetched once those in memory have been tried, so an early match does
        // not read the rest of the result.
        if (r >= m_rows.size()) {
            loadRows(static_cast<int>(r) + 1);
            if (r >= m_rows.size())
                return -1;
        }
        if (rowMatches(*m_rows[r], fields, wanted, options))
            return static_cast<int>(r);
    }
}

// The edit is settled before the search, even if the search then fails. In that case the cursor
// stays where it is.
bool Dataset::locate(const QString &fieldNames, const QVariant &values, LocateOptions options)
{
    checkBrowse();
    const int row = findRow(fieldNames, values, options);
    if (row < 0)
        return false;
    moveTo(row, false, false);
    return true;
}

// Finds a row without moving the cursor or ending an edit. One result field gives its value,
// several give a list in the order named, and no match gives an invalid QVariant.
QVariant Dataset::lookup(const QString &keyFields, const QVariant &keyValues,
                         const QString &resultFields)
{
    checkActive();
    const int row = findRow(keyFields, keyValues, 0);
    if (row < 0)
        return QVariant();
    const std::vector<const Field *> results = fieldList(resultFields);
    if (results.size() == 1)
        return rowValue(row, results.front());
    QVariantList out;
    for (const Field *f : results)
        out << rowValue(row, f);
    return out;
}

// Remembers the row number and the key values. Without key fields the data values together serve
// as the key, which reads deferred values of the row. During an edit the stored values are taken,
// not the buffer.
Bookmark Dataset::bookmark() const
{
    Bookmark b;
    if (!isActive() || m_current < 0)
        return b;
    b.row = m_current;
    const QStringList keys = splitFieldNames(m_keyFields);
    const Row &row = *m_rows[static_cast<size_t>(m_current)];
    if (keys.isEmpty()) {
        for (int i = 0; i < m_dataSlots; ++i)
            b.key << storedValue(row.values, i);
    } else {
        for (const QString &k : keys)
            b.key << storedValue(row.values, slotOf(fieldByName(k)));
    }
    return b;
}

// Must yield the slots in the order in which bookmark() collects the values, because bookmarkRow()
// compares them by position. If a key field does not exist the list is empty, and no row will
// match.
std::vector<int> Dataset::keySlots() const
{
    std::vector<int> keyed;
    const QStringList keys = splitFieldNames(m_keyFields);
    if (keys.isEmpty()) {
        for (int i = 0; i < m_dataSlots; ++i)
            keyed.push_back(i);
        return keyed;
    }
    for (const QString &k : keys) {
        const Field *f = findField(k);
        if (!f)
            return {};
        keyed.push_back(slotOf(f));
    }
    return keyed;
}

// Looks among the rows already read and does not fetch more; the 0 is just the row tried first.
int Dataset::findKey(const QVariantList &key) const
{
    return bookmarkRow(Bookmark{key, 0}, false);
}

int Dataset::bookmarkRow(const Bookmark &b, bool readOn) const
{
    if (!b.isValid())
        return -1;
    if (readOn && m_rows.empty())
        loadRows(1);
    if (m_rows.empty())
        return -1;
    const std::vector<int> keyed = keySlots();
    // A key of another length was taken with different key fields and cannot be compared.
    if (keyed.empty() || static_cast<qsizetype>(keyed.size()) != b.key.size())
        return -1;
    auto matches = [&](const Row &row) {
        // Values not read yet (blobs) are compared last, so other rows seldom need them read.
        for (const bool deferred : {false, true})
            for (size_t i = 0; i < keyed.size(); ++i) {
                if ((row.values.tag(keyed[i]) == PackedRow::Tag::Deferred) != deferred)
                    continue;
                const QVariant a = storedValue(row.values, keyed[i]);
                const QVariant &k = b.key[static_cast<qsizetype>(i)];
                // Null matches null alone; the values themselves are compared when both are
                // present.
                if (isNullValue(a) != isNullValue(k) || (!isNullValue(a) && a != k))
                    return false;
            }
        return true;
    };
    // The bookmarked row number first: usually the row is still there. Rows up to it are read
    // first only when the key may repeat: a unique key found nearer is the row (a new sort order
    // puts it anywhere, and reading on to its old number would read rows for nothing).
    const bool uniqueKey = !m_keyFields.trimmed().isEmpty();
    // Say 100 rows are read and the bookmark names row 500. With key fields the scan starts at row
    // 0 at once. Without them rows up to 500 are read and that one is tried first, so that among
    // identical rows the bookmarked one wins.
    if (b.row < static_cast<int>(m_rows.size()) || !uniqueKey) {
        if (readOn && b.row < std::numeric_limits<int>::max())
            loadRows(b.row + 1);
        if (b.row < static_cast<int>(m_rows.size()) && matches(*m_rows[static_cast<size_t>(b.row)]))
            return b.row;
    }
    for (size_t r = 0;; ++r) {
        if (r >= m_rows.size()) {
            if (!readOn)
                return -1;
            loadRows(static_cast<int>(r) + 1);
            if (r >= m_rows.size())
                return -1;
        }
        if (matches(*m_rows[r]))
            return static_cast<int>(r);
    }
}

bool Dataset::bookmarkValid(const Bookmark &b) const
{
    return isActive() && bookmarkRow(b) >= 0;
}

// Even when it answers false the cursor moves, unless the dataset is empty; a caller that wants to
// stay put should ask bookmarkValid() first.
bool Dataset::gotoBookmark(const Bookmark &b)
{
    checkBrowse();
    if (isEmpty())
        return false;
    const int row = bookmarkRow(b);
    if (row >= 0) {
        moveTo(row, false, false);
        return true;
    }
    // The row is gone: stay on the nearest one, the first when there is none nearer.
    moveTo(b.isValid() ? std::min(b.row, static_cast<int>(m_rows.size()) - 1) : 0, false, false);
    return false;
}

// ---------------------------------------------------------------- editing

void Dataset::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m_readOnly)
        throw DataError(
            QStringLiteral("El conjunto de datos %1 es de sólo lectura").arg(objectName()));
    // With no record to edit, a new one is begun, so the caller may end up in Insert state and not
    // in Edit.
    if (isEmpty()) {
        insert();
        return;
    }
    call(beforeEdit);
    // The buffer must hold real values, not handles. A failure to read one comes before the state
    // changes, so the dataset is still browsing.
    readDeferredRow(*m_rows[static_cast<size_t>(m_current)]);
    // Filled before the state changes, because fieldValue() turns to the buffer as soon as the
    // dataset is editing.
    m_buffer = m_rows[static_cast<size_t>(m_current)]->values.toValues();
    m_modified = false;
    setState(DatasetState::Edit);
    call(afterEdit);
}

// Puts a blank row into m_rows at once, where the views can show it, while the values are gathered
// in m_buffer. post() fills that row and cancel() takes it out. An earlier edit is settled first,
// which may itself throw.
void Dataset::startInsert(int at)
{
    checkBrowse();
    if (m_readOnly)
        throw DataError(
            QStringLiteral("El conjunto de datos %1 es de sólo lectura").arg(objectName()));
    call(beforeInsert);
    call(beforeScroll);
    auto row = std::make_unique<Row>();
    row->values = PackedRow(static_cast<int>(m_fieldList.size()));
    row->status = UpdateStatus::Inserted;
    m_buffer.assign(m_fieldList.size(), QVariant());
    at = std::clamp(at, 0, static_cast<int>(m_rows.size()));
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_current = at;
    m_bof = m_eof = false;
    m_modified = false;
    setState(DatasetState::Insert);
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit rowsInserted(at, at);
        emit currentRowChanged(at);
    }
    // Not a scope guard: cancelling runs the cancel handlers, which may throw.
    try {
        // Defaults are set after the state change since field values can be written only during an
        // edit. If that fails the blank row is withdrawn and the error passed on.
        initNewRecord();
        call(onNewRecord);
    } catch (...) {
        cancel();
        throw;
    }
    // Defaults written by initNewRecord() and onNewRecord do not count as a change to the record.
    m_modified = false;
    call(afterInsert);
    call(afterScroll);
}

// The new row takes the place of the current one, which moves down by one; in an empty dataset it
// becomes row 0.
void Dataset::insert()
{
    startInsert(m_current < 0 ? 0 : m_current);
}

void Dataset::append()
{
    // After the last row of the whole result, not of the rows read so far.
    checkBrowse();
    loadAllRows();
    startInsert(static_cast<int>(m_rows.size()));
}

// Reads the buffer and stops at the first data field without a value. An empty text passes, unless
// emptyAsNull() had it turned into null when it was set.
void Dataset::checkRequired()
{
    for (size_t i = 0; i < m_fieldList.size(); ++i) {
        Field *f = m_fieldList[i];
        if (f->kind() == FieldKind::Data && f->isRequired() &&
            isNullValue(m_buffer[static_cast<size_t>(m_slots[i])])) {
            f->focusInControl();
            throw DataError(
                QStringLiteral("El campo «%1» debe tener un valor").arg(f->displayName()));
        }
    }
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    // Controls write their pending values first, so beforePost and the required check see what the
    // user typed. A throw up to and including that check leaves the dataset editing, with the
    // buffer intact.
    emit updateRecordRequested();
    call(beforePost);
    checkRequired();
    const bool inserted = m_state == DatasetState::Insert;
    Row &row = *m_rows[static_cast<size_t>(m_current)];
    // The snapshot is made on the first post after the row was unmodified. A value taken from 5 to
    // 6 and then to 7 keeps 5 as its original, which is the one to compare with the database.
    if (m_state == DatasetState::Edit && row.status == UpdateStatus::Unmodified) {
        row.original = row.values;
        row.status = UpdateStatus::Modified;
    }
    if (m_autoCalcFields || m_dataSlots < static_cast<int>(m_fieldList.size()))
        calcRow(m_buffer);
    row.values = PackedRow::fromValues(m_buffer);
    m_buffer.clear();
    row.applied = false;
    // Places the row behind the changes made before it; applyUpdates() sends rows by this number.
    row.changeOrder = ++m_changeCounter;
    listChanged(row);
    m_modified = false;
    // The row has its new values before the state changes, so listeners that read on either signal
    // get the posted record.
    setState(DatasetState::Browse);
    notifyField(nullptr);
    rowPosted(inserted);
    call(afterPost);
}

// The stored row is not touched by an edit, so dropping the buffer undoes it. An insert must take
// its blank row out as well.
void Dataset::cancel()
{
    if (!isEditing())
        return;
    call(beforeCancel);
    const bool inserting = m_state == DatasetState::Insert;
    m_buffer.clear();
    m_modified = false;
    setState(DatasetState::Browse);
    if (inserting) {
        const int at = m_current;
        // m_changed holds bare pointers, so the row has to leave it before it is destroyed.
        unlistChanged(*m_rows[static_cast<size_t>(at)]);
        m_rows.erase(m_rows.begin() + at);
        // The row that followed the new one has moved up into its place and becomes current:
        // cancelling an insert at row 3 leaves the cursor on 3. If nothing followed, it is the
        // last row.
        m_current = m_rows.empty() ? -1 : std::min(at, static_cast<int>(m_rows.size()) - 1);
        m_bof = m_current <= 0;
        m_eof = m_rows.empty();
        if (controlsDisabled()) {
            m_heldReset = true;
        } else {
            emit rowsRemoved(at, at);
            emit currentRowChanged(m_current);
        }
    } else {
        notifyField(nullptr);
    }
    call(afterCancel);
}

void Dataset::deleteRecord()
{
    checkActive();
    // A record not posted yet has nothing to delete, so it is cancelled and the delete handlers do
    // not run.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (isEditing())
        cancel();
    if (isEmpty())
        throw DataError(QStringLiteral("No hay ningún registro para eliminar"));
    if (m_readOnly)
        throw DataError(
            QStringLiteral("El conjunto de datos %1 es de sólo lectura").arg(objectName()));
    // The handler may wait on the user (a confirmation box) while the rows are read again: what
    // goes is the row asked about, or nothing.
    const QVariantList asked = bookmark().key;
    call(beforeDelete);
    // The state is checked anew because beforeDelete may have closed the dataset, emptied it,
    // begun an edit or moved to a record with another key.
    checkActive();
    if (isEmpty() || isEditing() || bookmark().key != asked)
        throw RowCountError(
            QStringLiteral("El registro fue modificado o eliminado por otro usuario"), 0);
    // The cursor goes on to the next row, also when it is not read yet.
    loadRows(m_current + 2);
    const int at = m_current;
    std::unique_ptr<Row> row = std::move(m_rows[static_cast<size_t>(at)]);
    m_rows.erase(m_rows.begin() + at);
    unlistChanged(*row);
    rowDeleted(row);
    // The null test allows for rowDeleted() having taken the row over. A new row that was not sent
    // leaves no trace, as the database does not know it.
    if (row && !(row->status == UpdateStatus::Inserted && !row->applied)) {
        // An unmodified row gets its snapshot now, for cancelUpdates() to bring it back from.
        if (row->status == UpdateStatus::Unmodified)
            row->original = row->values;
        else if (row->status == UpdateStatus::Modified && row->original)
            row->values = *row->original; // the row as the database has it is what goes
        row->status = UpdateStatus::Deleted;
        row->applied = false;
        row->changeOrder = ++m_changeCounter;
        // Kept in step with m_deletedRows. The number is the row's place at the moment it was
        // deleted, so it is right only when deletions are undone in reverse.
        m_deletedPositions.push_back(at);
        m_deletedRows.push_back(std::move(row));
    }
    m_current = m_rows.empty() ? -1 : std::min(at, static_cast<int>(m_rows.size()) - 1);
    m_eof = m_rows.empty();
    m_bof = m_current <= 0;
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit rowsRemoved(at, at);
        emit currentRowChanged(m_current);
    }
    call(afterDelete);
}

// ---------------------------------------------------------------- cached updates

UpdateStatus Dataset::updateStatus() const
{
    if (m_state == DatasetState::Insert)
        return UpdateStatus::Inserted;
    return rowStatus(m_current);
}

// Rows applied but not yet committed still count, because commitUpdates() is what clears their
// status.
bool Dataset::updatesPending() const
{
    if (!m_deletedRows.empty())
        return true;
    for (const auto &r : m_rows)
        if (r->status != UpdateStatus::Unmodified)
            return true;
    return false;
}

void Dataset::setUpdateObject(UpdateSql *update)
{
    if (m_updateObject == update)
        return;
    // The old object is released only if it still points here; it may have been given another
    // dataset meanwhile.
    if (m_updateObject && m_updateObject->dataset() == this)
        m_updateObject->setDataset(nullptr);
    m_updateObject = update;
    if (update)
        update->setDataset(this);
}

void Dataset::applyRow(UpdateKind kind)
{
    if (!m_updateObject)
        throw DataError(
            QStringLiteral("%1 no tiene sentencias de actualización").arg(objectName()));
    m_updateObject->apply(kind);
}

// Sends pending rows and marks them applied, but keeps status and snapshots until commitUpdates().
// If one row throws, those before it stay marked and a later call leaves them out.
void Dataset::applyUpdates()
{
    checkActive();
    if (isEditing())
        post();
    std::vector<Row *> pending;
    for (Row *r : changedRows())
        if (r->status != UpdateStatus::Unmodified && !r->applied)
            pending.push_back(r);
    for (auto &r : m_deletedRows)
        if (!r->applied)
            pending.push_back(r.get());
    // Inserts, changes and deletions are mixed in the order they were made: deleting key 5 and
    // then inserting a new key 5 must reach the database that way round.
    std::sort(pending.begin(), pending.end(),
              [](const Row *a, const Row *b) { return a->changeOrder < b->changeOrder; });

    const auto applied = qScopeGuard([this] { m_applyRow = nullptr; });
    for (Row *row : pending) {
        const UpdateKind kind = row->status == UpdateStatus::Inserted  ? UpdateKind::Insert
                                : row->status == UpdateStatus::Deleted ? UpdateKind::Delete
                                                                       : UpdateKind::Modify;
        // From here fieldValue() and fieldOldValue() answer for this row, wherever the cursor is.
        // The guard above clears it, also after an exception.
        m_applyRow = row;
        for (;;) {
            // Fail doubles as not handled: without a handler, or when it leaves the action alone,
            // applyRow() does the work. A handler that updates the row itself answers Applied.
            UpdateAction action = UpdateAction::Fail;
            try {
                if (onUpdateRecord) {
                    const UpdateRecordHandler h = onUpdateRecord;
                    h(*this, kind, action);
                }
                if (action == UpdateAction::Abort)
                    throw Abort();
                if (action == UpdateAction::Fail) {
                    applyRow(kind);
                    action = UpdateAction::Applied;
                }
            } catch (const Abort &) {
                // Caught ahead of other exceptions so that an abort goes straight to the caller
                // without passing through onUpdateError.
                throw;
            } catch (const std::exception &e) {
                UpdateAction onError = UpdateAction::Fail;
                if (onUpdateError) {
                    const UpdateErrorHandler h = onUpdateError;
                    h(*this, e, kind, onError);
                }
                // Goes round again for the same row, asking onUpdateRecord anew.
                if (onError == UpdateAction::Retry)
                    continue;
                if (onError == UpdateAction::Abort)
                    throw Abort();
                if (onError == UpdateAction::Fail)
                    throw;
                action = onError;
            }
            // An answer that is neither Applied nor one of those handled above leaves the row
            // pending for a later call.
            if (action == UpdateAction::Applied)
                row->applied = true;
            break;
        }
    }
}

void Dataset::commitUpdates()
{
    // Called for its effect: it rebuilds m_changed if the list is marked unknown, so that the loop
    // below misses no row.
    changedRows();
    // The test also does the work: an applied row becomes unmodified and loses its snapshot.
    // Whatever is unmodified then leaves the list, with its flag kept in step.
    std::erase_if(m_changed, [](Row *r) {
        if (r->applied) {
            r->status = UpdateStatus::Unmodified;
            r->original.reset();
            r->applied = false;
        }
        r->listed = r->status != UpdateStatus::Unmodified;
        return !r->listed;
    });
    // Runs backwards so that erasing does not shift the entries still to come. Rows and positions
    // are erased together because they share an index.
    for (size_t i = m_deletedRows.size(); i-- > 0;)
        if (m_deletedRows[i]->applied) {
            m_deletedRows.erase(m_deletedRows.begin() + static_cast<long>(i));
            m_deletedPositions.erase(m_deletedPositions.begin() + static_cast<long>(i));
        }
}

// The flag keeps a row from being listed twice. While the list is unknown nothing is added, since
// changedRows() will build it from the row statuses.
void Dataset::listChanged(Row &row)
{
    if (m_changedKnown && !row.listed) {
        row.listed = true;
        m_changed.push_back(&row);
    }
}

void Dataset::unlistChanged(Row &row)
{
    if (row.listed && m_changedKnown)
        std::erase(m_changed, &row);
    row.listed = false;
}

// An empty list counts as known here because the callers drop the rows as well.
void Dataset::forgetChanged()
{
    m_changed.clear();
    m_changedKnown = true;
}

const std::vector<Dataset::Row *> &Dataset::changedRows()
{
    if (!m_changedKnown) {
        m_changed.clear();
        for (auto &r : m_rows) {
            r->listed = r->status != UpdateStatus::Unmodified;
            if (r->listed)
                m_changed.push_back(r.get());
        }
        m_changedKnown = true;
    }
    return m_changed;
}

// Undoes posted changes in memory: inserted rows go, modified ones return to their snapshots and
// deleted ones come back. The cursor follows its record by key, or stays near its old number.
void Dataset::cancelUpdates()
{
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    const Bookmark b = bookmark();
    // Every row ends unchanged.
    for (Row *r : changedRows())
        r->listed = false;
    m_changed.clear();
    // From the end, so that removing an inserted row does not move those still to be visited.
    for (size_t i = m_rows.size(); i-- > 0;) {
        Row &r = *m_rows[i];
        if (r.status == UpdateStatus::Inserted) {
            m_rows.erase(m_rows.begin() + static_cast<long>(i));
        } else if (r.status == UpdateStatus::Modified) {
            if (r.original)
                r.values = *r.original;
            r.original.reset();
            r.status = UpdateStatus::Unmodified;
            r.applied = false;
        }
    }
    // Deleted rows come back where they were, the last deleted first.
    for (size_t i = m_deletedRows.size(); i-- > 0;) {
        std::unique_ptr<Row> r = std::move(m_deletedRows[i]);
        r->values = *r->original;
        r->original.reset();
        r->status = UpdateStatus::Unmodified;
        r->applied = false;
        // Deleting row 1 of A B C D twice records B at 1 and C at 1. Putting C back first and then
        // B gives A B C D again. The clamp is for a list that has become shorter since, as when
        // inserted rows were removed above.
        const int at = std::clamp(m_deletedPositions[i], 0, static_cast<int>(m_rows.size()));
        m_rows.insert(m_rows.begin() + at, std::move(r));
    }
    m_deletedRows.clear();
    m_deletedPositions.clear();
    for (auto &r : m_rows)
        calcRow(*r);
    m_current = m_rows.empty() ? -1 : 0;
    if (b.isValid()) {
        // Only rows already read were changed: the row is among them, or gone.
        const int row = bookmarkRow(b, false);
        if (row >= 0)
            m_current = row;
        else if (!m_rows.empty())
            m_current = std::min(b.row, static_cast<int>(m_rows.size()) - 1);
    }
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit reset();
        emit currentRowChanged(m_current);
    }
}

// ---------------------------------------------------------------- filling, controls

void Dataset::reserveRows(size_t count)
{
    m_rows.reserve(count);
}

// Neither calculates nor announces the row; that is left to open(), fetchMore() or rowsReloaded()
// once the rows are in.
void Dataset::appendFetchedRow(const std::vector<QVariant> &values)
{
    auto row = std::make_unique<Row>();
    row->values = PackedRow::fromValues(values);
    m_rows.push_back(std::move(row));
}

// Emits nothing and leaves the cursor as it was, so the caller has to settle it afterwards, as
// rowsReloaded() does.
void Dataset::clearRows()
{
    m_rows.clear();
    forgetChanged();
    m_deletedRows.clear();
    m_deletedPositions.clear();
}

// Completes a refill of the rows: calculates them, finds the cursor's place and tells the views
// once. If the record is gone its old number is used, so a bookmark on row 7 with five rows left
// gives row 4.
void Dataset::rowsReloaded(const Bookmark &position)
{
    for (auto &r : m_rows)
        calcRow(*r);
    int row = -1;
    if (position.isValid()) {
        // Read on as far as the row: the reset below tells the views about all of them.
        m_quietFetch = true;
        const auto quiet = qScopeGuard([this] { m_quietFetch = false; });
        row = bookmarkRow(position);
    }
    m_current = m_rows.empty() ? -1 : 0;
    if (position.isValid() && !m_rows.empty())
        m_current = row >= 0 ? row : std::min(position.row, static_cast<int>(m_rows.size()) - 1);
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit reset();
        emit currentRowChanged(m_current);
    }
}

// Hands the row over to the caller and drops it from the changed list, its status untouched;
// putRow() lists it again. The index must be that of a row already read.
std::unique_ptr<Dataset::Row> Dataset::takeRow(int at)
{
    std::unique_ptr<Row> row = std::move(m_rows[static_cast<size_t>(at)]);
    m_rows.erase(m_rows.begin() + at);
    unlistChanged(*row);
    const int old = m_current;
    // With the cursor on 5, taking out row 2 makes it 4, still the same record.
    if (m_current > at) {
        --m_current;
    } else if (m_current == at) {
        m_current = m_rows.empty() ? -1 : std::min(at, static_cast<int>(m_rows.size()) - 1);
        m_bof = m_current <= 0;
        m_eof = m_rows.empty();
    }
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit rowsRemoved(at, at);
        // When the current row itself was taken, the number may be unchanged while another record
        // now stands there, so the views are told anyway.
        if (m_current != old || old == at)
            emit currentRowChanged(m_current);
    }
    return row;
}

void Dataset::putRow(int at, std::unique_ptr<Row> row)
{
    at = std::clamp(at, 0, static_cast<int>(m_rows.size()));
    if (row->status != UpdateStatus::Unmodified)
        listChanged(*row);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    const int old = m_current;
    // The first row of an empty dataset becomes current. Otherwise the cursor keeps its record: a
    // row put in at or before it moves the number up by one.
    if (m_current < 0) {
        m_current = at;
        m_bof = true;
        m_eof = false;
    } else if (m_current >= at) {
        ++m_current;
    }
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit rowsInserted(at, at);
        if (m_current != old)
            emit currentRowChanged(m_current);
    }
}

// The target index counts with the row already taken out, so it is the row's final place.
// Ownership stays within this method, and the status and changed list are not affected.
void Dataset::moveRow(int from, int to)
{
    to = std::clamp(to, 0, static_cast<int>(m_rows.size()) - 1);
    if (controlsDisabled())
        m_heldReset = true;
    // The row stays in place but its values may have changed, so it is still announced.
    if (from == to) {
        if (!controlsDisabled()) {
            if (from == m_current)
                emit fieldChanged(nullptr);
            emit rowChanged(from);
        }
        return;
    }
    const int old = m_current;
    const bool follows = m_current == from;
    std::unique_ptr<Row> row = std::move(m_rows[static_cast<size_t>(from)]);
    m_rows.erase(m_rows.begin() + from);
    // While the row is out the cursor is on no row; it comes back with it.
    if (follows)
        m_current = -1;
    else if (m_current > from)
        --m_current;
    if (!controlsDisabled())
        emit rowsRemoved(from, from);
    m_rows.insert(m_rows.begin() + to, std::move(row));
    // With the cursor on 2, moving row 0 to 4 first makes it 1, and the insertion behind it
    // changes nothing: the record stays current under its new number.
    if (follows)
        m_current = to;
    else if (m_current >= to)
        ++m_current;
    if (!controlsDisabled()) {
        emit rowsInserted(to, to);
        if (m_current != old)
            emit currentRowChanged(m_current);
    }
}

// Finds the cursor's row again after the list was put in another order. Rows are separate heap
// objects, so their addresses survive the reordering. The pointer is compared and not followed; if
// it is not in the list, the fallback number is clamped into range.
void Dataset::rowsRearranged(const Row *current, int fallback)
{
    int row = -1;
    for (size_t r = 0; current && r < m_rows.size(); ++r)
        if (m_rows[r].get() == current) {
            row = static_cast<int>(r);
            break;
        }
    if (row < 0 && !m_rows.empty())
        row = std::clamp(fallback, 0, static_cast<int>(m_rows.size()) - 1);
    m_current = row;
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    if (controlsDisabled()) {
        m_heldReset = true;
    } else {
        emit reset();
        emit currentRowChanged(m_current);
    }
}

// Calls nest: notifications resume when enableControls() has been called as often as this.
void Dataset::disableControls()
{
    ++m_disableCount;
}

// A call without a matching disable is ignored, which keeps the count from going below zero.
void Dataset::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0)
        emitHeld();
}

void Dataset::emitHeld()
{
    if (m_disableCount > 0)
        return;
    // The flags are copied and cleared before emitting, so a receiver that disables the controls
    // again or throws does not get the same notifications twice. However much was held, at most
    // two signals follow; the reset comes first, and a row change always accompanies it because
    // the views need the cursor afterwards.
    const bool resetHeld = m_heldReset, scrollHeld = m_heldScroll;
    m_heldReset = m_heldScroll = false;
    if (resetHeld)
        emit reset();
    if (resetHeld || scrollHeld)
        emit currentRowChanged(m_current);
}

} // namespace tolvana::data
