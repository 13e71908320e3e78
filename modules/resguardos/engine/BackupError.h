#pragma once

#include "platform/sys/Error.h"

namespace tolvana::resguardos {

// A backup or restore step that failed; the message is what goes to the log and to the user.
class BackupError : public sys::Error
{
public:
    using sys::Error::Error;
};

} // namespace tolvana::resguardos
