/*
 * Composes the user's text for failures to write or read settings and pairs it with the message
 * identifier that the exception carries.
 */
#include "platform/config/ConfigError.h"

namespace tolvana::config {

ConfigError::ConfigError(const QString &messageId, const QString &message)
    : sys::Error(message), m_messageId(messageId)
{}

ConfigError ConfigError::cantWrite(const QString &where, const QString &cause)
{
    QString message = QStringLiteral("No se puede escribir en la configuración del sistema");
    // Each empty part is left out with its punctuation: with no place and the cause "disco lleno"
    // the text ends "del sistema: disco lleno".
    if (!where.isEmpty())
        message += QStringLiteral(": «%1»").arg(where);
    if (!cause.isEmpty())
        message += QStringLiteral(": ") + cause;
    return ConfigError(QStringLiteral("RS_REGISTRY_CANT_WRITE"), message);
}

ConfigError ConfigError::cantRead(const QString &file, const QString &cause)
{
    // Both markers are replaced in one pass, so a "%2" inside the file name stays as it is.
    return ConfigError(QStringLiteral("RS_REGISTRY_CANT_READ"),
                       QStringLiteral("No se puede leer la configuración del sistema: «%1»: %2. "
                                      "El archivo se ha dejado como estaba.")
                           .arg(file, cause));
}

} // namespace tolvana::config
