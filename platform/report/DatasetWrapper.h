#pragma once

#include "platform/data/DataSource.h"
#include "platform/platform_global.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace tolvana::report {

// A named dataset of a report, over a data source: the records a data band walks. It never opens
// or closes the dataset; it moves its cursor, so the dataset's own scroll handlers run on every
// record. The record range picks where the walk starts and how far it goes.
class TOLVANA_PLATFORM_EXPORT DatasetWrapper : public QObject
{
    Q_OBJECT
public:
    enum class RangeBegin { First, Current };
    enum class RangeEnd { Last, Current, Count };
    using Hook = std::function<void(DatasetWrapper &)>;

    explicit DatasetWrapper(const QString &name, QObject *parent = nullptr);

    QString name() const { return objectName(); }
    data::DataSource *dataSource() const { return m_source; }
    void setDataSource(data::DataSource *source) { m_source = source; }
    data::Dataset *dataset() const;

    RangeBegin rangeBegin() const { return m_begin; }
    RangeEnd rangeEnd() const { return m_end; }
    int rangeCount() const { return m_count; }
    void setRange(RangeBegin begin, RangeEnd end, int count = 0);

    // Run after the cursor is on the first record of a walk, and on each next one, before the
    // band prints.
    Hook onFirst;
    Hook onNext;

    // The walk: start() puts the cursor on the first record of the range (false when there is
    // none); advance() on the next one (false past the range's end).
    bool start();
    bool advance();

private:
    bool hasRecord() const;

    QPointer<data::DataSource> m_source;
    RangeBegin m_begin = RangeBegin::First;
    RangeEnd m_end = RangeEnd::Last;
    int m_count = 0;
    int m_walked = 0;
};

} // namespace tolvana::report
