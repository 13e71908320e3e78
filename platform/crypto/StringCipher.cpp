/*
 * Turns text into Base64 ciphertext and back. Encryption goes from text to Windows-1252 bytes,
 * through the cipher, to Base64; decryption takes the same steps in reverse. Both use run(), which
 * works on a copy of the stored IV, so one object can serve many calls in any order.
 */
#include "platform/crypto/StringCipher.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/Hash.h"
#include "platform/text/Cp1252.h"

#include <cstring>
#include <openssl/crypto.h>

namespace tolvana::crypto {

namespace {
QByteArray keyFromPhrase(const QString &keyPhrase)
{
    QByteArray digest = sha1Text(keyPhrase);
    const QByteArray key = digest.left(Ice::KeySize);
    OPENSSL_cleanse(digest.data(), size_t(digest.size()));
    return key;
}
} // namespace

StringCipher::StringCipher(const QString &keyPhrase) : m_ice(keyFromPhrase(keyPhrase))
{
    // Enciphers the zero-initialised array in place, which gives the IV.
    m_ice.encryptBlock(m_iv.data(), m_iv.data());
}

StringCipher::~StringCipher()
{
    OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

// data is taken by value and changed in place, so the caller's bytes stay as they were.
QByteArray StringCipher::run(QByteArray data, Direction direction) const
{
    // 8-bit CFB: the register always takes in the ciphertext byte, whichever way we go.
    std::array<uchar, Ice::BlockSize> shift = m_iv;
    std::array<uchar, Ice::BlockSize> keystream;
    auto *bytes = reinterpret_cast<uchar *>(data.data());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Decryption also uses encryptBlock(), since both directions need the same keystream. Each
        // byte costs a whole block operation, of which only the first byte is used.
        m_ice.encryptBlock(shift.data(), keystream.data());
        // Saved before the overwrite, because decryption must feed this ciphertext byte into the
        // register.
        const uchar in = bytes[i];
        const uchar out = in ^ keystream[0];
        bytes[i] = out;
        std::memmove(shift.data(), shift.data() + 1, shift.size() - 1);
        shift.back() = direction == Direction::Encrypt ? out : in;
    }
    OPENSSL_cleanse(keystream.data(), keystream.size());
    return data;
}

QString StringCipher::encrypt(const QString &plain) const
{
    return QString::fromLatin1(toBase64(run(text::toCp1252(plain), Direction::Encrypt)));
}

QString StringCipher::decrypt(const QString &base64) const
{
    return text::fromCp1252(run(fromBase64(QStringView(base64)), Direction::Decrypt));
}

QString StringCipher::encryptString(const QString &keyPhrase, const QString &plain)
{
    return StringCipher(keyPhrase).encrypt(plain);
}

QString StringCipher::decryptString(const QString &keyPhrase, const QString &base64)
{
    return StringCipher(keyPhrase).decrypt(base64);
}

} // namespace tolvana::crypto
