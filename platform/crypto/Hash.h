#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QString>

namespace tolvana::crypto {

// Raw digests: SHA-1 is 20 bytes, MD5 16.
TOLVANA_PLATFORM_EXPORT QByteArray sha1(const QByteArray &data);
TOLVANA_PLATFORM_EXPORT QByteArray md5(const QByteArray &data);

// Digests of a text's Windows-1252 bytes, the form every stored hash was made from. Throw
// tolvana::text::EncodingError for a character outside Windows-1252.
TOLVANA_PLATFORM_EXPORT QByteArray sha1Text(const QString &text);
TOLVANA_PLATFORM_EXPORT QByteArray md5Text(const QString &text);

} // namespace tolvana::crypto
