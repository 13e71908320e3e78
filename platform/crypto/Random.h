#pragma once

#include "platform/platform_global.h"

#include <QByteArray>

namespace tolvana::crypto {

// Bytes from OpenSSL's cryptographically secure generator. Throws CryptoError when the generator
// cannot deliver (it is never silently weaker).
TOLVANA_PLATFORM_EXPORT QByteArray randomBytes(qsizetype count);

} // namespace tolvana::crypto
