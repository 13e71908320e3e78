/*
 * Presents the rows a dataset has read as a Qt table and ties the current row of bound selection
 * models to the dataset's cursor. Dataset signals wired in connectDatasets() become row inserts,
 * row removals, cell changes or a full reset, while data() reads values from the dataset and keeps
 * no copy. m_rowCount and m_cursorRow hold what the views were told, so the slots check them
 * against the dataset before reporting. User moves go the other way, through viewMoved() to
 * setCurrentRow(), and m_syncing keeps the model's own moves out of that path.
 */
#include "platform/data/DatasetModel.h"

#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"

#include <QSet>

namespace tolvana::data {

namespace {

// Counts the model's own view moves and row reshaping, during which the views' current-row
// notifications are echoes, not the user moving.
struct SyncScope
{
    // A count lets scopes overlap: when an inner one ends, 2 goes back to 1 and view moves stay
    // ignored until the outer one ends too.
    explicit SyncScope(int &count) : m_count(count) { ++m_count; }
    ~SyncScope() { --m_count; }
    SyncScope(const SyncScope &) = delete;
    SyncScope &operator=(const SyncScope &) = delete;

private:
    int &m_count;
};

} // namespace

DatasetModel::DatasetModel(QObject *parent) : QAbstractTableModel(parent) {}

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

DatasetModel::~DatasetModel() = default;

void DatasetModel::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset && dataset)
        return;
    m_dataset = dataset;
    // Connections follow m_dataset because a binding counts as a detail only if its dataset
    // differs from the new one.
    connectDatasets();
    datasetReset();
}

void DatasetModel::setColumns(const QList<DatasetColumn> &columns)
{
    m_bindings = columns;
    connectDatasets();
    datasetReset();
}

void DatasetModel::connectDatasets()
{
    // Only the stored handles are cut, so the links made by bindSelection() survive a change of
    // dataset or columns.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (Dataset *ds = m_dataset) {
        m_connections << connect(ds, &Dataset::rowsInserted, this,
                                 &DatasetModel::datasetRowsInserted);
        m_connections << connect(ds, &Dataset::rowsRemoved, this,
                                 &DatasetModel::datasetRowsRemoved);
        m_connections << connect(ds, &Dataset::rowChanged, this, &DatasetModel::datasetRowChanged);
        m_connections << connect(ds, &Dataset::reset, this, &DatasetModel::datasetReset);
        m_connections << connect(ds, &Dataset::currentRowChanged, this, &DatasetModel::cursorMoved);
        // A close frees fields made from the result even while notifications are held: the
        // pointers are let go at once, the views hear about it with the reset that follows.
        m_connections << connect(ds, &Dataset::stateChanged, this, &DatasetModel::resolveFields);
        // QPointers to an object already read null when destroyed is emitted, so the reset finds
        // no dataset and leaves zero rows.
        m_connections << connect(ds, &QObject::destroyed, this, &DatasetModel::datasetReset);
    }
    // A set, so a dataset behind several columns is connected once and does not repaint the detail
    // cells once per column.
    QSet<Dataset *> details;
    for (const DatasetColumn &b : m_bindings)
        if (b.dataset && b.dataset != m_dataset)
            details.insert(b.dataset);
    for (Dataset *d : details) {
        m_connections << connect(d, &Dataset::stateChanged, this, [this] {
            resolveFields();
            // The header may change too, as an untitled column takes its caption from the field.
            // With details in columns 1 and 3, the range sent is 1 to 3.
            int first = -1, last = -1;
            for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
                if (m_columns[static_cast<size_t>(c)].detail) {
                    first = first < 0 ? c : first;
                    last = c;
                }
            if (first >= 0)
                emit headerDataChanged(Qt::Horizontal, first, last);
            detailChanged();
        });
        m_connections << connect(d, &Dataset::reset, this, &DatasetModel::detailChanged);
        // The row number in these signals belongs to the detail dataset, so it is dropped; the
        // repaint goes to this model's own cursor row.
        m_connections << connect(d, &Dataset::currentRowChanged, this,
                                 &DatasetModel::detailChanged);
        m_connections << connect(d, &Dataset::rowChanged, this, &DatasetModel::detailChanged);
        m_connections << connect(d, &QObject::destroyed, this, [this] {
            // The column's dataset pointer is null by now but its detail flag stays set, so the
            // field is cleared instead of being looked up in the main dataset.
            resolveFields();
            detailChanged();
        });
    }
}

void DatasetModel::rebuild()
{
    m_columns.clear();
    if (m_bindings.isEmpty()) {
        // The active state is not tested here: a closed dataset that still lists fields keeps its
        // columns, captioned by field name.
        if (m_dataset)
            for (const Field *f : m_dataset->fields())
                if (f->isVisible())
                    m_columns.push_back(Column{f->fieldName(), nullptr, QString()});
    } else {
        for (const DatasetColumn &b : m_bindings) {
            const bool detail = b.dataset && b.dataset != m_dataset;
            m_columns.push_back(
                Column{b.fieldName, detail ? b.dataset : nullptr, b.title, nullptr, detail});
        }
    }
    resolveFields();
}

void DatasetModel::resolveFields()
{
    for (Column &c : m_columns) {
        Dataset *ds = c.detail ? c.dataset.data() : m_dataset.data();
        // Only an active dataset yields a pointer. The null left otherwise is what data(), flags()
        // and headerData() test before they touch a field.
        c.field = ds && ds->isActive() ? ds->findField(c.fieldName) : nullptr;
    }
}

Field *DatasetModel::fieldAt(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return nullptr;
    return m_columns[static_cast<size_t>(column)].field;
}

bool DatasetModel::isDetailColumn(int column) const
{
    return column >= 0 && column < static_cast<int>(m_columns.size()) &&
           m_columns[static_cast<size_t>(column)].detail;
}

// ---------------------------------------------------------------- following the dataset

void DatasetModel::datasetReset()
{
    {
        SyncScope sync(m_syncing);
        beginResetModel();
        rebuild();
        const bool active = m_dataset && m_dataset->isActive();
        m_rowCount = active ? m_dataset->fetchedCount() : 0;
        m_cursorRow = active ? m_dataset->currentRow() : -1;
        endResetModel();
    }
    // A reset makes selection models forget their current index, so each bound one is put back
    // once the new rows are in place.
    for (const auto &s : m_selections)
        placeView(s);
}

void DatasetModel::datasetRowsInserted(int first, int last)
{
    // The dataset has already changed when this runs. For rows 3 to 5 the count is 3, so if the
    // views know 10 rows the dataset must now hold 13; any other total means the notices and the
    // rows no longer match.
    const int count = last - first + 1;
    if (first < 0 || count <= 0 || first > m_rowCount ||
        m_rowCount + count != m_dataset->fetchedCount()) {
        datasetReset(); // out of step: nothing better to tell the views
        return;
    }
    SyncScope sync(m_syncing);
    beginInsertRows(QModelIndex(), first, last);
    m_rowCount += count;
    // A cursor at or below the insertion point slides down: at 4, with rows 2 to 3 inserted, it
    // becomes 6. A cursor of -1 stays, as first is not negative here.
    if (m_cursorRow >= first)
        m_cursorRow += count;
    endInsertRows();
}

void DatasetModel::datasetRowsRemoved(int first, int last)
{
    const int count = last - first + 1;
    if (first < 0 || count <= 0 || last >= m_rowCount ||
        m_rowCount - count != m_dataset->fetchedCount()) {
        datasetReset();
        return;
    }
    // When its current row is removed, a selection model picks a neighbour and signals the move.
    // Without this scope viewMoved() would pass that choice to the dataset.
    SyncScope sync(m_syncing);
    beginRemoveRows(QModelIndex(), first, last);
    m_rowCount -= count;
    // With rows 2 to 4 removed, cursor 7 becomes 4, cursor 1 stays, and cursor 3 becomes -1 until
    // cursorMoved() or a reset sets it again.
    if (m_cursorRow > last)
        m_cursorRow -= count;
    else if (m_cursorRow >= first)
        m_cursorRow = -1;
    endRemoveRows();
}

void DatasetModel::datasetRowChanged(int row)
{
    if (row < 0 || row >= m_rowCount || m_columns.empty())
        return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}

void DatasetModel::cursorMoved(int row)
{
    const int old = m_cursorRow;
    m_cursorRow = row;
    // Detail cells show on one row only, so a move repaints two: the old row goes blank and the
    // new one fills. A row of -1 is skipped by emitDetailCells().
    if (old != row) {
        emitDetailCells(old);
        emitDetailCells(row);
    }
    for (const auto &s : m_selections)
        placeView(s);
}

void DatasetModel::detailChanged()
{
    emitDetailCells(m_cursorRow);
}

void DatasetModel::emitDetailCells(int row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    // One signal per detail column, so ordinary columns lying between them are not repainted.
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c)
        if (m_columns[static_cast<size_t>(c)].detail)
            emit dataChanged(index(row, c), index(row, c));
}

// ---------------------------------------------------------------- the model

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || !m_dataset->isActive())
        return QVariant();
    const int row = index.row();
    // Both counts are tested because they can differ during a change: the dataset may have lost a
    // row the views have not yet heard about.
    if (row >= m_rowCount || row >= m_dataset->fetchedCount() || index.column() >= columnCount())
        return QVariant();
    const Column &c = m_columns[static_cast<size_t>(index.column())];
    Field *f = c.field;
    if (!f)
        return QVariant();
    // Alignment depends on the column alone, so it is answered before the current-row test and
    // holds for blank detail cells too.
    if (role == Qt::TextAlignmentRole) {
        if (!f->isNumeric())
            return QVariant();
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != ValueRole)
        return QVariant();
    if (c.detail && row != m_dataset->currentRow())
        return QVariant();
    // Painting cannot take an exception: a get-text handler that fails shows nothing.
    try {
        if (c.detail) {
            if (role == ValueRole)
                return f->value();
            return role == Qt::DisplayRole ? f->displayText() : f->text();
        }
        // Own columns are read by row number, since Field::value() takes no row and could not tell
        // one grid line from another.
        if (role == ValueRole)
            return m_dataset->rowValue(row, f);
        return m_dataset->rowText(row, f, role == Qt::DisplayRole);
    } catch (...) {
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column &c = m_columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) {
        if (!c.title.isEmpty())
            return c.title;
        return c.field ? c.field->displayName() : c.fieldName;
    }
    return QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const Field *f = fieldAt(index.column());
    // canModify() knows nothing of rows, so the comparison with the current row is what keeps the
    // other rows read-only.
    if (f && !isDetailColumn(index.column()) && m_dataset &&
        index.row() == m_dataset->currentRow() && f->canModify())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Cleared first, so that a message from an earlier attempt is not read after a plain false.
    m_lastError.clear();
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Field *f = fieldAt(index.column());
    try {
        // The dataset tells the views about the change itself.
        if (value.metaType().id() == QMetaType::QString)
            f->setText(value.toString());
        else
            f->setValue(value);
        return true;
    } catch (...) {
        m_lastError = currentRefusal().message;
        return false;
    }
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_dataset && m_dataset->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_dataset)
        return;
    // The rows come through the dataset's rowsInserted, like any other.
    try {
        m_dataset->fetchMore();
    } catch (const std::exception &e) {
        // A view asks while it lays itself out: it cannot take an exception.
        sys::logFailure(QStringLiteral("DatasetModel"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- views in step

void DatasetModel::bindSelection(QItemSelectionModel *selection)
{
    // Binding twice would connect twice, and each user move would then be handled twice.
    if (!selection || m_selections.contains(selection))
        return;
    if (selection->model() != this) {
        qWarning("DatasetModel::bindSelection: the selection model belongs to another model");
        return;
    }
    m_selections << selection;
    QPointer<QItemSelectionModel> guard(selection);
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this, guard](const QModelIndex &current) { viewMoved(guard, current); });
    // The list entry already reads null at this point, so it is removed as a null and not by
    // address.
    connect(selection, &QObject::destroyed, this, [this] { m_selections.removeAll(nullptr); });
    // The view takes the dataset's row on binding; the dataset does not move to the view's.
    placeView(selection);
}

void DatasetModel::unbindSelection(QItemSelectionModel *selection)
{
    if (!selection || !m_selections.contains(selection))
        return;
    m_selections.removeAll(selection);
    // This drops the destroyed handler as well, so the entry had to leave the list by hand.
    disconnect(selection, nullptr, this, nullptr);
}

void DatasetModel::placeView(QItemSelectionModel *selection, bool reselect)
{
    if (!selection || selection->model() != this)
        return;
    const int row = m_dataset && m_dataset->isActive() ? m_dataset->currentRow() : -1;
    const QModelIndex current = selection->currentIndex();
    SyncScope sync(m_syncing);
    // The dataset may stand on a row the views do not know yet, for which no valid index exists.
    // The view then has no current row, as with a closed dataset.
    if (row < 0 || row >= m_rowCount || m_columns.empty()) {
        if (current.isValid())
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        return;
    }
    // A view already on the row keeps its column and selection. reselect serves the refused click,
    // where the current index is right but the selection went to the clicked row.
    if (current.isValid() && current.row() == row) {
        if (reselect)
            selection->select(current,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    // Keeps the user's column when the cursor moves, starting at column 0 only if there was no
    // current cell.
    const int column = current.isValid() ? current.column() : 0;
    selection->setCurrentIndex(index(row, column),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DatasetModel::viewMoved(QItemSelectionModel *selection, const QModelIndex &current)
{
    // An invalid index means the view lost its current row, which is no request to move the
    // dataset.
    if (m_syncing || !selection || !m_dataset || !m_dataset->isActive() || !current.isValid())
        return;
    if (current.row() == m_dataset->currentRow())
        return;
    Refusal refusal;
    try {
        m_dataset->setCurrentRow(current.row());
        return;
    } catch (...) {
        refusal = currentRefusal(tr("No se pudo pasar a otro registro"));
    }
    // Back to the dataset's row now, and once more when the view has finished with the event
    // that moved it (a click selects its row after moving the current index).
    placeView(selection);
    // The selection model may be gone when the queued call runs; the guard is then null and
    // placeView() returns at once, though the message is still sent.
    QPointer<QItemSelectionModel> guard(selection);
    QMetaObject::invokeMethod(
        this,
        [this, guard, refusal] {
            placeView(guard, true);
            // Sent from the queued call, so a message box opened by a slot does not run inside the
            // view's own event handling.
            if (!refusal.silent)
                emit moveRefused(refusal.message);
        },
        Qt::QueuedConnection);
}

} // namespace tolvana::data
