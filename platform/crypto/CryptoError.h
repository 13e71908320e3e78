#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <stdexcept>

namespace tolvana::crypto {

// Any failure of the crypto layer: a wrong key or block size, text that is not Base64, OpenSSL
// refusing an operation. Texts outside Windows-1252 surface as tolvana::text::EncodingError
// instead, so callers can tell the user which character to change.
class TOLVANA_PLATFORM_EXPORT CryptoError : public std::runtime_error
{
public:
    explicit CryptoError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tolvana::crypto
