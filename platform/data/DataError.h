#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <exception>
#include <stdexcept>

namespace tolvana::data {

// A refusal that has already been told to the user, or that needs no words: it cancels the
// operation under way and is never shown. Event handlers throw it to refuse quietly.
class TOLVANA_PLATFORM_EXPORT Abort : public std::exception
{
public:
    const char *what() const noexcept override;
};

// A misuse of a dataset or a field, or a value the field cannot take: the message says which.
class TOLVANA_PLATFORM_EXPORT DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An update statement changed no row or more than one: the row changed or went meanwhile.
class TOLVANA_PLATFORM_EXPORT RowCountError : public DataError
{
public:
    RowCountError(const QString &message, qint64 rows);
    qint64 rows() const { return m_rows; }

private:
    qint64 m_rows;
};

} // namespace tolvana::data
