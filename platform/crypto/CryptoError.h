#pragma once

#include "platform/platform_global.h"
#include "platform/sys/Error.h"

namespace tolvana::crypto {

// Any failure of the crypto layer: a wrong key or block size, text that is not Base64, OpenSSL
// refusing an operation. Texts outside Windows-1252 surface as tolvana::text::EncodingError
// instead, so callers can tell the user which character to change.
class TOLVANA_PLATFORM_EXPORT CryptoError : public sys::Error
{
public:
    using sys::Error::Error;
};

} // namespace tolvana::crypto
