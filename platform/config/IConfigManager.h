#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace tolvana::config {

// The system's view of its settings: string values under "/"-separated paths (see
// PreferenceStore for the path rules), relative to the implementation's root.
class TOLVANA_PLATFORM_EXPORT IConfigManager
{
public:
    virtual ~IConfigManager();

    // Creates the keys on the way as needed.
    virtual void saveString(const QString &path, const QString &value) = 0;
    // "" when the value is missing.
    virtual QString getString(const QString &path) = 0;
    // False when the value was not there.
    virtual bool remove(const QString &path) = 0;
    // Whether the value exists, asked in one step (an empty value exists).
    virtual bool exists(const QString &path) = 0;
    // Makes what was saved durable now. Throws ConfigError (RS_REGISTRY_CANT_WRITE) when it
    // cannot be: a saveString() may have been accepted and not yet written.
    virtual void flush() = 0;
};

} // namespace tolvana::config

using tolvana::config::IConfigManager;
