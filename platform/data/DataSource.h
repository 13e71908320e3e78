#pragma once

#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QObject>
#include <QPointer>

namespace tolvana::data {

// Connects controls to a dataset: forwards its state and data notifications, and switches the
// controls bound to it on and off.
class TOLVANA_PLATFORM_EXPORT DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);
    DatasetState state() const;
    // Whether a control may put the dataset into edit by itself when the user types. Off by
    // default.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Enables or disables the widgets of the controls bound to this source.
    void setControlsEnabled(bool enabled);
    bool controlsEnabled() const { return m_controlsEnabled; }

signals:
    void datasetChanged();
    void stateChanged();
    void dataChanged(tolvana::data::Field *field); // nullptr: the whole record or another row
    void controlsEnabledChanged(bool enabled);

private:
    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_connections;
    bool m_autoEdit = false;
    bool m_enabled = true;
    bool m_controlsEnabled = true;
};

} // namespace tolvana::data
