#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <array>
#include <optional>

namespace tolvana::net {

// What a file's metadata record says, copied out of it (see ModuleRecord.h).
struct ModuleMetadata
{
    QString productName;                     // empty when the record leaves it blank
    std::array<quint16, 4> productVersion{}; // major, minor, release, build
    QString fileDescription;

    bool operator==(const ModuleMetadata &) const = default;
};

// Loads the file as a library (a library already loaded is reused, not loaded again) and copies
// its record. None when the file cannot be loaded or carries no valid record. The library is never
// unloaded: code of a module may still be in use.
TOLVANA_PLATFORM_EXPORT std::optional<ModuleMetadata> readModuleMetadata(const QString &fileName);

// The running program's own record, which the program exports from its executable (linked with
// its symbols exported). None when it has none.
TOLVANA_PLATFORM_EXPORT std::optional<ModuleMetadata> programMetadata();

} // namespace tolvana::net
