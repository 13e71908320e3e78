#pragma once

#include "platform/platform_global.h"

namespace tolvana::db {

// Stops the Firebird client and the embedded engine: every attachment still open is closed and the
// engine's threads end. Called once when the program (or a test program) ends, so nothing of the
// engine runs while the process goes away.
TOLVANA_PLATFORM_EXPORT void shutdownClient();

} // namespace tolvana::db
