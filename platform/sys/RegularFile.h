#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tolvana::sys {

// The whole of a plain file of at most MaxSize bytes. The name is opened without waiting (a pipe
// or a device put in its place is never waited on) and what was opened is checked, not the name:
// none for anything that is not a regular file, for a larger one and for one that cannot be read.
TOLVANA_PLATFORM_EXPORT std::optional<QByteArray> readRegularFile(const QString &FileName,
                                                                  qint64 MaxSize);

} // namespace tolvana::sys
