#pragma once

#include "platform/data/DataSource.h"
#include "platform/platform_global.h"
#include "platform/ui/Action.h"

#include <QPointer>

namespace tolvana::ui {

// One of the standard commands on the dataset behind a data source, enabled by the dataset's
// state:
//   Insert        open, modifiable and browsing
//   Edit, Delete  open, modifiable, browsing and on a record
//   Post, Cancel  a record being edited or inserted
// It runs the dataset's operation; a refusal is shown to the user (Abort stays silent). Captions,
// hints and shortcuts are the owner's.
//
// The update and execute handlers are set here. An owner that puts its own in place can still
// call isAvailable() and perform() from them.
class TOLVANA_PLATFORM_EXPORT DatasetAction : public Action
{
    Q_OBJECT
public:
    enum class Operation { Insert, Edit, Delete, Post, Cancel };

    explicit DatasetAction(Operation operation, QObject *parent = nullptr);
    DatasetAction(Operation operation, data::DataSource *source, QObject *parent = nullptr);
    ~DatasetAction() override;

    Operation operation() const { return m_operation; }
    data::DataSource *dataSource() const { return m_source; }
    void setDataSource(data::DataSource *source);
    data::Dataset *dataset() const;

    // Whether the dataset's state allows the operation now.
    bool isAvailable() const;
    // Runs the operation on the dataset, telling the user when it is refused. Answers whether it
    // completed.
    bool perform();

private:
    void followDataset();
    void refresh();

    Operation m_operation;
    QPointer<data::DataSource> m_source;
    QMetaObject::Connection m_datasetChanged;
    QList<QMetaObject::Connection> m_datasetConnections;
};

} // namespace tolvana::ui
