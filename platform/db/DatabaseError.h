#pragma once

#include "platform/platform_global.h"
#include "platform/sys/Error.h"

#include <QString>
#include <QVector>

namespace tolvana::db {

// Firebird's primary status codes the system branches on.
namespace status {
constexpr long ioError = 335544344;        // isc_io_error: input/output error on a file
constexpr long sysRequest = 335544373;     // isc_sys_request: an operating system call failed
constexpr long unavailable = 335544375;    // isc_unavailable: database unavailable
constexpr long login = 335544472;          // isc_login: user name and password not accepted
constexpr long lockConflict = 335544345;   // isc_lock_conflict
constexpr long deadlock = 335544336;       // isc_deadlock: update conflicts with concurrent update
constexpr long updateConflict = 335544451; // isc_update_conflict
constexpr long dsqlError = 335544569;      // isc_dsql_error: dynamic SQL error (syntax and more)
constexpr long noMetaUpdate = 335544351;   // isc_no_meta_update
constexpr long uniqueKeyViolation = 335544665; // isc_unique_key_violation
constexpr long foreignKey = 335544466;         // isc_foreign_key
constexpr long notValid = 335544347;           // isc_not_valid: validation error for column
constexpr long connectReject = 335544421;      // isc_connect_reject
constexpr long networkError = 335544721;  // isc_network_error: unable to complete network request
constexpr long lockTimeout = 335544510;   // isc_lock_timeout
constexpr long cancelled = 335544794;     // isc_cancelled: operation was cancelled
constexpr long alreadyOpened = 335545107; // isc_already_opened: another engine has the file open
} // namespace status

// Any failure of the data-access layer. Database errors and client failures derive from it.
class TOLVANA_PLATFORM_EXPORT Error : public sys::Error
{
public:
    using sys::Error::Error;
};

// A failure reported by Firebird, with its primary status code (the first isc_arg_gds of the status
// vector), every code of the vector and the SQL code.
class TOLVANA_PLATFORM_EXPORT DatabaseError : public Error
{
public:
    DatabaseError(long code, const QString &message, QVector<long> codes = {}, int sqlCode = 0);
    long code() const { return m_code; }
    const QVector<long> &codes() const { return m_codes; }
    bool hasCode(long code) const { return m_codes.contains(code) || m_code == code; }
    int sqlCode() const { return m_sqlCode; }
    // A lock or update conflict with another transaction.
    bool isConflict() const;

private:
    long m_code;
    QVector<long> m_codes;
    int m_sqlCode;
};

// The client library cannot do what was asked for reasons outside the database: the library is
// missing, a parameter is unknown, a value cannot be converted.
class TOLVANA_PLATFORM_EXPORT ClientError : public Error
{
public:
    using Error::Error;
};

} // namespace tolvana::db
