#pragma once

// Internal: turns a Firebird status vector into a DatabaseError, in one place.
#include "platform/db/DatabaseError.h"

#include <ibase.h>

namespace tolvana::db::internal {

inline bool failed(const ISC_STATUS *status)
{
    return status[0] == 1 && status[1] != 0;
}

// Builds the error from a failed status vector; `context` is prepended when given.
DatabaseError makeError(const ISC_STATUS *status, const QString &context = {});

// Throws when the status vector reports a failure.
inline void check(const ISC_STATUS *status, const char *context = nullptr)
{
    if (failed(status))
        throw makeError(status, context ? QString::fromLatin1(context) : QString());
}

} // namespace tolvana::db::internal
