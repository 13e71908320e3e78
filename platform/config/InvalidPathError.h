#pragma once

#include "platform/config/ConfigError.h"

namespace tolvana::config {

// A settings path with an empty key name in it ("a//b", "/a"). Callers escape names that hold "/"
// with escapeKeyName() rather than relying on the store to guess.
class TOLVANA_PLATFORM_EXPORT InvalidPathError : public ConfigError
{
public:
    explicit InvalidPathError(const QString &path);
    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tolvana::config
