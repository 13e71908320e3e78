#pragma once

#include <QByteArray>
#include <QString>

namespace tolvana::config {

// Replaces the file with data as one step: written to a temporary file in the same folder, made
// owner-only (0600: settings hold credentials), synced to disk, then renamed over the old one. A
// crash leaves either the old content or the new, never a mix. On failure returns false and says
// why in *error.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error);

} // namespace tolvana::config
