/*
 * Walks a dataset's cursor over a record range: start() places the cursor and counts the first
 * record, then advance() steps it until the range or the data ends. m_walked carries the count
 * between them, so start() comes first.
 */
#include "platform/report/DatasetWrapper.h"

namespace tolvana::report {

DatasetWrapper::DatasetWrapper(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

data::Dataset *DatasetWrapper::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void DatasetWrapper::setRange(RangeBegin begin, RangeEnd end, int count)
{
    m_begin = begin;
    m_end = end;
    m_count = count;
}

bool DatasetWrapper::hasRecord() const
{
    data::Dataset *ds = dataset();
    return ds && ds->isActive() && !ds->isEmpty() && !ds->eof();
}

bool DatasetWrapper::start()
{
    data::Dataset *ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    if (m_begin == RangeBegin::First)
        ds->first();
    m_walked = 1;
    if (!hasRecord())
        return false;
    if (onFirst)
        onFirst(*this);
    return true;
}

bool DatasetWrapper::advance()
{
    data::Dataset *ds = dataset();
    if (!ds || m_end == RangeEnd::Current)
        return false;
    // With a count of 3, advance() succeeds twice while m_walked goes from 1 to 3; the third call
    // stops before moving the cursor.
    if (m_end == RangeEnd::Count && m_walked >= m_count)
        return false;
    ds->next();
    if (!hasRecord())
        return false;
    ++m_walked;
    if (onNext)
        onNext(*this);
    return true;
}

} // namespace tolvana::report
