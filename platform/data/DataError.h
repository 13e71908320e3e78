#pragma once

#include "platform/platform_global.h"
#include "platform/sys/Error.h"

#include <QString>
#include <exception>

namespace tolvana::data {

// A refusal that has already been told to the user, or that needs no words: it cancels the
// operation under way and is never shown. Event handlers throw it to refuse quietly.
class TOLVANA_PLATFORM_EXPORT Abort : public std::exception
{
public:
    const char *what() const noexcept override;
};

// A misuse of a dataset or a field, or a value the field cannot take: the message says which.
class TOLVANA_PLATFORM_EXPORT DataError : public sys::Error
{
public:
    using sys::Error::Error;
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

// What an operation refused by an exception leaves for the user: nothing to say (Abort), or a
// message to show.
struct Refusal
{
    bool silent = false;
    QString message;
};

// Called inside a catch block: the refusal that the exception being handled stands for. Abort
// is silent; the system's own errors give their message, any other standard exception its
// what(), and anything else `unknown`.
TOLVANA_PLATFORM_EXPORT Refusal
currentRefusal(const QString &unknown = QStringLiteral("error desconocido"));

} // namespace tolvana::data
