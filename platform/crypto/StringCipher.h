#pragma once

#include "platform/crypto/Ice.h"
#include "platform/platform_global.h"

#include <QString>
#include <array>

namespace tolvana::crypto {

// The cipher of the stored database credentials: ICE keyed from a phrase, 8-bit CFB, Base64 text.
// Settings already stored in users' configurations must still be read, so every detail below is
// fixed:
//  - key: the first 8 bytes of SHA-1 over the phrase's Windows-1252 bytes;
//  - IV: the all-zero block enciphered under that key;
//  - each call starts again from the IV, so the same text always gives the same result;
//  - no padding and no MAC: the ciphertext is as long as the text's Windows-1252 bytes.
// It hides the credentials from a casual look at the configuration; it does not authenticate them.
class TOLVANA_PLATFORM_EXPORT StringCipher
{
public:
    // Throws tolvana::text::EncodingError for a phrase outside Windows-1252.
    explicit StringCipher(const QString &keyPhrase);
    ~StringCipher();
    StringCipher(const StringCipher &) = default;
    StringCipher &operator=(const StringCipher &) = default;

    // Throws tolvana::text::EncodingError for a text outside Windows-1252.
    QString encrypt(const QString &plain) const;
    // Throws CryptoError when the text is not strict Base64.
    QString decrypt(const QString &base64) const;

    static QString encryptString(const QString &keyPhrase, const QString &plain);
    static QString decryptString(const QString &keyPhrase, const QString &base64);

private:
    enum class Direction { Encrypt, Decrypt };
    QByteArray run(QByteArray data, Direction direction) const;

    Ice m_ice;
    std::array<uchar, Ice::BlockSize> m_iv{};
};

} // namespace tolvana::crypto
