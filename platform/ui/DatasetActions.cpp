/*
 * Keeps a command's enabled state in step with a dataset and runs the matching operation on it.
 * Signals are followed on two levels: the source tells when its dataset is replaced, and the
 * dataset tells when its state or rows change. Both lead to refresh(), whose update handler asks
 * isAvailable(). Executing the action goes to perform() instead.
 */
#include "platform/ui/DatasetActions.h"

#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/DataControl.h"

#include <QApplication>

namespace tolvana::ui {

using data::DatasetState;

DatasetAction::DatasetAction(Operation operation, QObject *parent)
    : DatasetAction(operation, nullptr, parent)
{}

DatasetAction::DatasetAction(Operation operation, data::DataSource *source, QObject *parent)
    : Action(parent), m_operation(operation)
{
    onUpdate = [](Action &action) {
        auto &self = static_cast<DatasetAction &>(action);
        self.setEnabled(self.isAvailable());
    };
    onExecute = [](Action &action) { static_cast<DatasetAction &>(action).perform(); };
    // Must follow the handlers: it ends in refresh(), which needs onUpdate in place to set the
    // first enabled state.
    setDataSource(source);
}

DatasetAction::~DatasetAction() = default;

void DatasetAction::setDataSource(data::DataSource *source)
{
    // Without this, setting a second source would leave the action following the first one's
    // dataset changes too. On the first call the connection is still empty and disconnecting it
    // does nothing.
    disconnect(m_datasetChanged);
    m_source = source;
    if (source)
        m_datasetChanged =
            connect(source, &data::DataSource::datasetChanged, this, &DatasetAction::followDataset);
    followDataset();
}

data::Dataset *DatasetAction::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void DatasetAction::followDataset()
{
    // The old dataset may live on after being replaced, so its connections are dropped before the
    // new ones are made.
    for (const auto &c : m_datasetConnections)
        disconnect(c);
    m_datasetConnections.clear();
    // Straight from the dataset: the idle pump would get there too, but a tool bar that greys out
    // only after the next event looks broken in between.
    if (data::Dataset *ds = dataset()) {
        using data::Dataset;
        m_datasetConnections << connect(ds, &Dataset::stateChanged, this, &DatasetAction::refresh);
        m_datasetConnections << connect(ds, &Dataset::rowsInserted, this, &DatasetAction::refresh);
        m_datasetConnections << connect(ds, &Dataset::rowsRemoved, this, &DatasetAction::refresh);
        m_datasetConnections << connect(ds, &Dataset::reset, this, &DatasetAction::refresh);
        m_datasetConnections << connect(ds, &QObject::destroyed, this, &DatasetAction::refresh);
    }
    refresh();
}

void DatasetAction::refresh()
{
    // Reached from inside the dataset's operations, which a failing handler must not undo.
    data::Refusal failure;
    // Nobody asked for this update, so a failure goes to the log, not to the user as in perform().
    try {
        update();
        return;
    } catch (...) {
        failure = data::currentRefusal();
    }
    // An Abort has nothing to say, here as anywhere.
    if (!failure.silent)
        sys::logFailure(QStringLiteral("ui"), QStringLiteral("Actualización de la acción «%1»: %2")
                                                  .arg(objectName(), failure.message));
}

bool DatasetAction::isAvailable() const
{
    const data::Dataset *ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    // On an open, modifiable dataset without records, browsing enables Insert but not Edit or
    // Delete. Once a record is being inserted, the state is no longer Browse: those three go off,
    // and Post and Cancel come on.
    const bool browsing = ds->state() == DatasetState::Browse;
    switch (m_operation) {
    case Operation::Insert:
        return browsing && ds->canModify();
    case Operation::Edit:
    case Operation::Delete:
        return browsing && ds->canModify() && !ds->isEmpty();
    case Operation::Post:
    case Operation::Cancel:
        return ds->isEditing();
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new operation is not handled.
    return false;
}

// Does not ask isAvailable() first: an operation that no longer fits the state is left to the
// dataset to refuse. Having no dataset answers false without a message.
bool DatasetAction::perform()
{
    data::Dataset *ds = dataset();
    if (!ds)
        return false;
    return runReportingErrors(QApplication::activeWindow(), [this, ds] {
        switch (m_operation) {
        case Operation::Insert:
            ds->insert();
            break;
        case Operation::Edit:
            ds->edit();
            break;
        case Operation::Delete:
            ds->deleteRecord();
            break;
        case Operation::Post:
            ds->post();
            break;
        case Operation::Cancel:
            ds->cancel();
            break;
        }
    });
}

} // namespace tolvana::ui
