#pragma once

#include "platform/platform_global.h"

#include <QByteArray>

namespace tolvana::crypto {

// PBKDF2 with HMAC-SHA-256, `length` bytes of derived key. Throws CryptoError for a non-positive
// iteration count or length.
TOLVANA_PLATFORM_EXPORT QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                                int iterations, int length);

// The rounds of PBKDF2 this thread has run so far. A check that must cost the same whichever way it
// fails (a login refusing a wrong name or a wrong password) is judged by the work it does, which no
// other program on the machine can disturb, rather than by a clock.
TOLVANA_PLATFORM_EXPORT qint64 pbkdf2RoundsOnThisThread();

} // namespace tolvana::crypto
