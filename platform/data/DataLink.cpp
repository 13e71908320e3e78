/*
 * Ties a control to one field of the dataset behind a data source. Changes of source or dataset
 * pass through attachDataset(), updateState() and reset(), which find the field again, recompute
 * the active and editing flags and tell the control to reread. In the other direction, edit() puts
 * the dataset into editing, and recordRequested() writes a pending change to the field when the
 * dataset asks for it.
 */
#include "platform/data/DataLink.h"

#include <QScopeGuard>
#include <algorithm>

namespace tolvana::data {

DataLink::DataLink(QObject *parent) : QObject(parent) {}

DataLink::~DataLink()
{
    // The field would go on pointing at our control, after the control is bound elsewhere.
    releaseField();
}

Dataset *DataLink::dataset() const
{
    return m_dataset;
}

void DataLink::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    for (const auto &c : m_sourceConnections)
        disconnect(c);
    m_sourceConnections.clear();
    m_source = source;
    if (source) {
        m_sourceConnections << connect(source, &DataSource::datasetChanged, this, [this] {
            attachDataset();
            updateState();
            reset();
        });
        m_sourceConnections << connect(source, &DataSource::stateChanged, this,
                                       &DataLink::updateState);
        m_sourceConnections << connect(source, &DataSource::dataChanged, this,
                                       &DataLink::sourceDataChanged);
        m_sourceConnections << connect(source, &DataSource::controlsEnabledChanged, this,
                                       &DataLink::updateControlsEnabled);
        m_sourceConnections << connect(source, &QObject::destroyed, this, [this] {
            attachDataset();
            updateState();
            reset();
            updateControlsEnabled();
        });
    }
    // The order matters: updateState() looks the field up in the dataset just attached, and
    // reset() comes last so that listeners read the new field.
    attachDataset();
    updateState();
    reset();
    updateControlsEnabled();
}

void DataLink::updateControlsEnabled()
{
    // Only real changes: a control its owner disabled stays so when it is bound.
    const bool enabled = controlsEnabled();
    if (enabled == m_controlsEnabled)
        return;
    m_controlsEnabled = enabled;
    emit controlsEnabledChanged(enabled);
}

void DataLink::attachDataset()
{
    Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    if (m_dataset == dataset)
        return;
    for (const auto &c : m_datasetConnections)
        disconnect(c);
    m_datasetConnections.clear();
    // Must run before m_dataset changes, because it looks for the old field in the old dataset.
    releaseField();
    m_dataset = dataset;
    if (!dataset)
        return;
    // Straight from the dataset, not through the source: a disabled source stops forwarding, and
    // the field must be let go of the moment the dataset closes, or it would be left dangling.
    m_datasetConnections << connect(dataset, &Dataset::stateChanged, this, &DataLink::updateState);
    m_datasetConnections << connect(dataset, &Dataset::updateRecordRequested, this,
                                    &DataLink::recordRequested);
    m_datasetConnections << connect(dataset, &QObject::destroyed, this, [this] {
        // Cleared directly, so that releaseField() does not walk the fields of a dataset being
        // destroyed.
        m_field = nullptr;
        updateState();
    });
}

void DataLink::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    updateState();
    reset();
}

void DataLink::setControl(QWidget *control)
{
    m_control = control;
    if (Field *f = field(); f && control && !f->focusControl())
        f->setFocusControl(control);
}

// Looks the field up by name, giving null while the dataset is inactive or no name is set. A field
// that already has a focus control keeps it, so the first control bound wins.
void DataLink::resolveField()
{
    Field *found = nullptr;
    if (m_dataset && m_dataset->isActive() && !m_fieldName.isEmpty())
        found = m_dataset->findField(m_fieldName);
    if (found != m_field)
        releaseField();
    m_field = found;
    if (found && m_control && !found->focusControl())
        found->setFocusControl(m_control);
}

void DataLink::releaseField()
{
    // The field may be gone with a close: only one still in the dataset is touched.
    if (m_field && m_dataset && m_control) {
        const auto &all = m_dataset->fields();
        // Compares addresses only, so a field that is already gone is not dereferenced.
        const bool present = std::find(all.begin(), all.end(), m_field) != all.end();
        // A focus control set by another link is left in place.
        if (present && m_field->focusControl() == m_control)
            m_field->setFocusControl(nullptr);
    }
    m_field = nullptr;
}

// Both flags are stored before the first signal, so a slot sees the new state whichever signal it
// handles. stateUpdated goes out even when neither flag changed.
void DataLink::updateState()
{
    resolveField();
    const bool active = m_source && m_source->isEnabled() && m_dataset && m_dataset->isActive();
    const bool activeChange = active != m_active;
    m_active = active;
    // canModify() reads m_active and the field, so both must be up to date by now.
    const bool editing = canModify();
    const bool editingChange = editing != m_editing;
    m_editing = editing;
    if (activeChange) {
        m_modified = false;
        emit activeChanged(active);
    }
    if (editingChange)
        emit editingChanged(editing);
    if (activeChange)
        emit dataChanged();
    emit stateUpdated();
}

bool DataLink::canModify() const
{
    const Field *f = field();
    return m_active && f && f->canModify();
}

// Returns true if the field can be changed, starting an edit when the source allows that by
// itself. With autoEdit off, the dataset must already be editing.
bool DataLink::edit()
{
    if (canModify())
        return true;
    const Field *f = field();
    if (!m_active || !f || f->isReadOnly() || f->isCalculated())
        return false;
    if (!m_source->autoEdit() || m_dataset->isEditing() || !m_dataset->canModify())
        return false;
    m_dataset->edit();
    // Asked again, since the call to edit() alone does not prove that the field can now be
    // changed.
    return canModify();
}

void DataLink::reset()
{
    m_modified = false;
    emit dataChanged();
}

void DataLink::updateRecord()
{
    if (!m_modified)
        return;
    Field *f = field();
    if (!f || !onUpdateData) {
        m_modified = false;
        return;
    }
    // A copy, so the handler stays alive even if onUpdateData is replaced while it runs.
    const UpdateDataHandler write = onUpdateData;
    write(*f);
    // Not reached when the handler throws: the change stays pending and the next request tries it
    // again.
    m_modified = false;
}

void DataLink::recordRequested()
{
    if (!m_active)
        return;
    // When the value is refused the post stops here; the user finds it where it was typed.
    auto refocus = qScopeGuard([this] {
        if (m_control && m_control->isEnabled() && m_control->isVisible())
            m_control->setFocus(Qt::OtherFocusReason);
    });
    updateRecord();
    refocus.dismiss();
}

void DataLink::sourceDataChanged(Field *field)
{
    // A null field means that any of them may have changed, so the link resets; a change to some
    // other field is ignored and keeps the pending edit.
    if (field && field != m_field)
        return;
    reset();
}

} // namespace tolvana::data
