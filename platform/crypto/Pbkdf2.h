#pragma once

#include "platform/platform_global.h"

#include <QByteArray>

namespace tolvana::crypto {

// PBKDF2 with HMAC-SHA-256, `length` bytes of derived key. Throws CryptoError for a non-positive
// iteration count or length.
TOLVANA_PLATFORM_EXPORT QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                                int iterations, int length);

} // namespace tolvana::crypto
