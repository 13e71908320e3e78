#pragma once

#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <vector>

namespace tolvana::data {

// One column of a DatasetModel.
struct TOLVANA_PLATFORM_EXPORT DatasetColumn
{
    QString fieldName;
    // nullptr: the model's dataset. Another dataset is a one-row detail of the current row (an
    // entity's lookup dataset): its field shows on the current row only, empty on the others.
    Dataset *dataset = nullptr;
    QString title; // empty: the field's display name
};

// A table over a dataset's rows, for grids. It follows the dataset's row notifications one for
// one, so a view keeps its scroll position and selection through inserts, deletes and posts; only
// an open, a close or a refresh resets it.
//
// Its rows are the ones the dataset has read; views read on through canFetchMore and fetchMore
// as they scroll.
//
// Cells show the field's display text (EditRole gives the editing text, ValueRole the value).
// A cell can be written only on the current row while the dataset is editing.
//
// bindSelection() keeps a view's current row and the dataset's cursor in step both ways. When the
// dataset refuses to move (a pending record that does not post), the view goes back to the
// dataset's row and moveRefused() carries the message (none for Abort).
class TOLVANA_PLATFORM_EXPORT DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1 };

    explicit DatasetModel(QObject *parent = nullptr);
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);
    ~DatasetModel() override;

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);
    // Empty: the dataset's visible fields, in field order.
    QList<DatasetColumn> columns() const { return m_bindings; }
    void setColumns(const QList<DatasetColumn> &columns);
    // The field behind a column now; nullptr while its dataset is closed or lacks it.
    Field *fieldAt(int column) const;

    void bindSelection(QItemSelectionModel *selection);
    void unbindSelection(QItemSelectionModel *selection);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Why the last setData() was refused, for the view to tell the user: the field's message;
    // empty when the value was taken, when the cell cannot be written, or for a silent refusal.
    QString lastError() const { return m_lastError; }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void moveRefused(const QString &message);

private:
    struct Column
    {
        QString fieldName;
        QPointer<Dataset> dataset; // null for the model's own dataset
        QString title;
        Field *field = nullptr;
        bool detail = false;
    };

    void rebuild();
    void resolveFields();
    void connectDatasets();
    void datasetRowsInserted(int first, int last);
    void datasetRowsRemoved(int first, int last);
    void datasetRowChanged(int row);
    void datasetReset();
    void cursorMoved(int row);
    void detailChanged();
    void emitDetailCells(int row);
    void viewMoved(QItemSelectionModel *selection, const QModelIndex &current);
    void placeView(QItemSelectionModel *selection, bool reselect = false);
    bool isDetailColumn(int column) const;

    QPointer<Dataset> m_dataset;
    QList<DatasetColumn> m_bindings;
    std::vector<Column> m_columns;
    // The row count the views were told about: it changes only between the begin and end calls,
    // whatever the dataset holds meanwhile.
    int m_rowCount = 0;
    int m_cursorRow = -1; // where the detail cells are shown
    QList<QMetaObject::Connection> m_connections;
    QList<QPointer<QItemSelectionModel>> m_selections;
    // Set while the model itself moves views or reshapes rows: view moves then are not the user's.
    int m_syncing = 0;
    QString m_lastError;
};

} // namespace tolvana::data
