#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <functional>

namespace tolvana::sys {

// Where library code reports a failure it deliberately swallows (a flush that failed in the
// background, a damaged file set aside), so the program can put it in its own log.
using LogHook = std::function<void(const QString &context, const QString &message)>;

// Replaces the process-wide hook; an empty hook turns reporting off. A report already under way on
// another thread may still finish with the previous hook.
TOLVANA_PLATFORM_EXPORT void setLogHook(LogHook hook);

// Passes the failure to the hook; does nothing while none is set. Callable from any thread and from
// destructors: it never throws, whatever the hook does.
TOLVANA_PLATFORM_EXPORT void logFailure(const QString &context, const QString &message) noexcept;

} // namespace tolvana::sys
