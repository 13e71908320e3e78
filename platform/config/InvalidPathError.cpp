/*
 * Passes an empty message identifier to the base, and keeps the path apart from the text for
 * path().
 */
#include "platform/config/InvalidPathError.h"

namespace tolvana::config {

InvalidPathError::InvalidPathError(const QString &path)
    : ConfigError(QString(),
                  QStringLiteral("La ruta de configuración «%1» no es válida: tiene un nombre de "
                                 "clave vacío")
                      .arg(path)),
      m_path(path)
{}

} // namespace tolvana::config
