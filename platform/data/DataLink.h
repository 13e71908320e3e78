#pragma once

#include "platform/data/DataSource.h"
#include "platform/data/Dataset.h"
#include "platform/platform_global.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace tolvana::data {

// What ties one data-aware control to one field of the dataset behind a data source.
//
// A control is editable only while the record is being edited (canModify). Typing in a control
// that cannot modify asks edit(), which puts the dataset into edit only when the source allows
// auto-edit. What the user typed stays in the control, marked modified, until updateRecord()
// writes it into the field through the control's onUpdateData; the dataset asks for that before
// it posts, so a value typed and not yet written is never lost. Whenever the field's value or the
// record changes underneath, the pending value is dropped and dataChanged() tells the control to
// read the field again.
//
// The source, the dataset and the control may each be freed before the link.
class TOLVANA_PLATFORM_EXPORT DataLink : public QObject
{
    Q_OBJECT
public:
    // Writes the control's pending value into the field; throws (DataError, Abort) to refuse it.
    using UpdateDataHandler = std::function<void(Field &)>;

    explicit DataLink(QObject *parent = nullptr);
    ~DataLink() override;

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    Dataset *dataset() const;
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The bound field while the dataset is open and has it; nullptr otherwise.
    Field *field() const { return m_dataset ? m_field : nullptr; }

    // The control that shows the field: it becomes the field's focus control when the field has
    // none, and takes the focus back when its pending value is refused before a post.
    QWidget *control() const { return m_control; }
    void setControl(QWidget *control);

    // The source is enabled and its dataset open.
    bool isActive() const { return m_active; }
    // The record is being edited and the field may be written.
    bool canModify() const;
    // Puts the record into edit when the source allows it; answers whether the field can be
    // written now. Throws what the dataset's edit throws.
    bool edit();

    bool isModified() const { return m_modified; }
    void setModified(bool modified = true) { m_modified = modified; }
    // Drops the control's pending value: the control reads the field again.
    void reset();
    // Writes the pending value into the field. On failure the value stays pending.
    void updateRecord();
    bool controlsEnabled() const { return !m_source || m_source->controlsEnabled(); }

    UpdateDataHandler onUpdateData;

signals:
    // The control should read the field again.
    void dataChanged();
    // canModify() changed.
    void editingChanged(bool editing);
    void activeChanged(bool active);
    void controlsEnabledChanged(bool enabled);
    // The dataset's state or the bound field may have changed (a field made read-only for a
    // state shows so from then on).
    void stateUpdated();

private:
    void attachDataset();
    void updateState();
    void resolveField();
    void releaseField();
    void sourceDataChanged(Field *field);
    void recordRequested();
    void updateControlsEnabled();

    QPointer<DataSource> m_source;
    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_sourceConnections;
    QList<QMetaObject::Connection> m_datasetConnections;
    QString m_fieldName;
    Field *m_field = nullptr;
    QPointer<QWidget> m_control;
    bool m_active = false;
    bool m_editing = false;
    bool m_modified = false;
    bool m_controlsEnabled = true;
};

} // namespace tolvana::data
