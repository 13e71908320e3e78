/*
 * Shuts the Firebird client down and only logs a nonzero result, so the caller gets no error.
 */
#include "platform/db/Client.h"

#include "platform/sys/LogHook.h"

#include <ibase.h>

namespace tolvana::db {

void shutdownClient()
{
    if (fb_shutdown(0, fb_shutrsn_app_stopped) != 0)
        sys::logFailure(QStringLiteral("Firebird"),
                        QStringLiteral("el cliente no terminó ordenadamente"));
}

} // namespace tolvana::db
