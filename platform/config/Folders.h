#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace tolvana::config {

// Every folder name ends with "/", so callers append file names directly.

// $XDG_CONFIG_HOME/tolvana/ (~/.config/tolvana/ by default): the preference file and the user's
// installation settings. Not created here: the code that writes there creates it and reports
// failure in its own terms.
TOLVANA_PLATFORM_EXPORT QString configFolder();

// $XDG_DATA_HOME/tolvana/ (~/.local/share/tolvana/ by default): this user's own files. Created
// when missing.
TOLVANA_PLATFORM_EXPORT QString userFolder();

// The folder shared by every user of the installation: $TOLVANA_USERS_DIR when set, otherwise
// userFolder(). Created when missing.
TOLVANA_PLATFORM_EXPORT QString usersFolder();

} // namespace tolvana::config

// The names the system calls them by.
TOLVANA_PLATFORM_EXPORT QString getUserFolder();
TOLVANA_PLATFORM_EXPORT QString getUsersFolder();
