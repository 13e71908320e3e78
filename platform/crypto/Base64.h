#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QStringView>

namespace tolvana::crypto {

// Standard alphabet, "=" padding, no line breaks.
TOLVANA_PLATFORM_EXPORT QByteArray toBase64(const QByteArray &data);

// Strict decoding: anything but whole padded groups of the standard alphabet (no whitespace, no
// URL alphabet, no missing padding) throws CryptoError rather than decoding to a guess.
TOLVANA_PLATFORM_EXPORT QByteArray fromBase64(const QByteArray &base64);
TOLVANA_PLATFORM_EXPORT QByteArray fromBase64(QStringView base64);

} // namespace tolvana::crypto
