#include "platform/data/DataError.h"

namespace tolvana::data {

const char *Abort::what() const noexcept
{
    return "operation aborted";
}

DataError::DataError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

RowCountError::RowCountError(const QString &message, qint64 rows)
    : DataError(message), m_rows(rows)
{
}

} // namespace tolvana::data
