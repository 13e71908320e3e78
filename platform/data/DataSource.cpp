/*
 * Passes the state, field and row notifications of one dataset on to whoever listens to the
 * source, and drops them while the source is disabled. Replacing the dataset or switching the
 * source on or off announces state and data afresh, so listeners catch up on what they were not
 * told.
 */
#include "platform/data/DataSource.h"

namespace tolvana::data {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::~DataSource() = default;

void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    // The old dataset is cut off first; otherwise its signals would still come out of this source
    // beside the new one's.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    if (dataset) {
        m_connections << connect(dataset, &Dataset::stateChanged, this, [this] {
            if (m_enabled)
                emit stateChanged();
        });
        m_connections << connect(dataset, &Dataset::fieldChanged, this, [this](Field *f) {
            if (m_enabled)
                emit dataChanged(f);
        });
        m_connections << connect(dataset, &Dataset::currentRowChanged, this, [this] {
            if (m_enabled)
                emit dataChanged(nullptr);
        });
        m_connections << connect(dataset, &Dataset::reset, this, [this] {
            if (m_enabled) {
                emit stateChanged();
                emit dataChanged(nullptr);
            }
        });
        // QObject clears its QPointers before it emits destroyed, so state() already answers
        // Inactive when the listeners ask.
        m_connections << connect(dataset, &QObject::destroyed, this, [this] {
            m_connections.clear();
            emit datasetChanged();
            emit stateChanged();
        });
    }
    emit datasetChanged();
    emit stateChanged();
    emit dataChanged(nullptr);
}

DatasetState DataSource::state() const
{
    return m_dataset ? m_dataset->state() : DatasetState::Inactive;
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit stateChanged();
    emit dataChanged(nullptr);
}

void DataSource::setControlsEnabled(bool enabled)
{
    if (m_controlsEnabled == enabled)
        return;
    m_controlsEnabled = enabled;
    emit controlsEnabledChanged(enabled);
}

} // namespace tolvana::data
