#pragma once

#include "platform/platform_global.h"
#include "platform/sys/Error.h"

#include <QString>

namespace tolvana::config {

// A failure of the configuration layer. messageId() names the system message shown for it
// ("RS_REGISTRY_CANT_WRITE"); it is empty for failures that are the caller's mistake.
class TOLVANA_PLATFORM_EXPORT ConfigError : public sys::Error
{
public:
    ConfigError(const QString &messageId, const QString &message);

    // The settings cannot be opened or written: "No se puede escribir en la configuración del
    // sistema", followed by the file or folder and the cause.
    static ConfigError cantWrite(const QString &where, const QString &cause);
    // A settings file is there but cannot be read or is not settings text
    // ("RS_REGISTRY_CANT_READ"): "No se puede leer la configuración del sistema", followed by the
    // file and the cause, and that the file was left as it was.
    static ConfigError cantRead(const QString &file, const QString &cause);

    QString messageId() const { return m_messageId; }

private:
    QString m_messageId;
};

} // namespace tolvana::config
