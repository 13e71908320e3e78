#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace tolvana::config {

// Turns any text into one element of a settings path: "%" becomes "%25" and "/" becomes "%2F", so
// "host:/srv/db.fdb" is a single key name. Every caller that puts a name into a path uses this
// one function, so names written by one module are found by the others.
TOLVANA_PLATFORM_EXPORT QString escapeKeyName(const QString &name);

// The inverse of escapeKeyName(). Accepts "%2f" as well; any other "%" sequence is left as is.
TOLVANA_PLATFORM_EXPORT QString unescapeKeyName(const QString &element);

} // namespace tolvana::config
