/*
 * Runs chunks of data through AES with the chaining value kept here, not in the OpenSSL contexts.
 * The constructor derives the key, keys three contexts and enciphers a block of zeros to get the
 * IV. Both directions end in run(), which sends whole blocks through a CBC context and a short
 * tail through the single-block ECB one. Of the bytes held in State, only the chain changes
 * between calls, so reset() only has to put the IV back.
 */
#include "platform/crypto/BlockCipherStream.h"

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/OpenSslHandles_p.h"

#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

namespace tolvana::crypto {

using Block = std::array<uchar, BlockCipherStream::BlockSize>;

// Held by pointer, so a move hands over the key without copying it. A moved-from stream has no
// State and so counts as burned.
struct BlockCipherStream::State
{
    std::array<uchar, KeySize> key{};
    Block iv{};
    Block chain{};
    internal::CipherCtx cbcEncrypt = internal::newCipherCtx();
    internal::CipherCtx cbcDecrypt = internal::newCipherCtx();
    internal::CipherCtx ecb = internal::newCipherCtx();

    ~State()
    {
        OPENSSL_cleanse(key.data(), key.size());
        OPENSSL_cleanse(iv.data(), iv.size());
        OPENSSL_cleanse(chain.data(), chain.size());
    }

    // in and out may be the same buffer, and both callers use it that way.
    void encipherBlock(const uchar *in, uchar *out)
    {
        int length = 0;
        if (EVP_EncryptUpdate(ecb.get(), out, &length, in, BlockSize) != 1 || length != BlockSize)
            fail();
    }

    [[noreturn]] static void fail() { throw CryptoError(QStringLiteral("El cifrado AES falló")); }
};

namespace {
// EVP takes int lengths; long chunks go through in slices of whole blocks.
constexpr qsizetype kMaxSlice = qsizetype(1) << 30;

void check(int ok)
{
    if (ok != 1)
        throw CryptoError(QStringLiteral("No se pudo preparar el cifrado AES"));
}
} // namespace

BlockCipherStream::BlockCipherStream(const QString &password) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    QByteArray digest = sha1Text(password);
    // The digest is 20 bytes, so the last 4 of the 24-byte key keep the zeros they were
    // initialised with.
    std::memcpy(s.key.data(), digest.constData(), size_t(digest.size()));
    OPENSSL_cleanse(digest.data(), size_t(digest.size()));

    check(
        EVP_EncryptInit_ex(s.cbcEncrypt.get(), EVP_aes_192_cbc(), nullptr, s.key.data(), nullptr));
    check(
        EVP_DecryptInit_ex(s.cbcDecrypt.get(), EVP_aes_192_cbc(), nullptr, s.key.data(), nullptr));
    check(EVP_EncryptInit_ex(s.ecb.get(), EVP_aes_192_ecb(), nullptr, s.key.data(), nullptr));
    check(EVP_CIPHER_CTX_set_padding(s.ecb.get(), 0));

    // The IV is still all zeros here. This must come after the ECB context is keyed and its
    // padding is off.
    s.encipherBlock(s.iv.data(), s.iv.data());
    s.chain = s.iv;
}

BlockCipherStream::~BlockCipherStream() = default;
BlockCipherStream::BlockCipherStream(BlockCipherStream &&) noexcept = default;
BlockCipherStream &BlockCipherStream::operator=(BlockCipherStream &&) noexcept = default;

void BlockCipherStream::reset()
{
    if (m_state)
        m_state->chain = m_state->iv;
}

void BlockCipherStream::burn()
{
    // State's destructor wipes the bytes; freeing the contexts wipes OpenSSL's key schedules.
    m_state.reset();
}

QByteArray BlockCipherStream::encrypt(const QByteArray &chunk)
{
    return run(chunk, Direction::Encrypt);
}

QByteArray BlockCipherStream::decrypt(const QByteArray &chunk)
{
    return run(chunk, Direction::Decrypt);
}

// For a 37-byte chunk, whole is 32 and tail is 5: two blocks go through CBC, then bytes 32 to 36
// are XORed. An empty chunk gives an empty result and leaves the chain alone.
QByteArray BlockCipherStream::run(const QByteArray &chunk, Direction direction)
{
    if (!m_state)
        throw CryptoError(QStringLiteral("El cifrado ya se borró y no se puede usar"));
    State &s = *m_state;
    const auto *in = reinterpret_cast<const uchar *>(chunk.constData());
    QByteArray result(chunk.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(result.data());
    const qsizetype whole = chunk.size() - chunk.size() % BlockSize;

    if (whole > 0) {
        const bool encrypting = direction == Direction::Encrypt;
        EVP_CIPHER_CTX *ctx = encrypting ? s.cbcEncrypt.get() : s.cbcDecrypt.get();
        // Restart the context's chain from ours: the partial-block rule moves the chain in ways
        // the context does not know about.
        check(EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, s.chain.data(), encrypting));
        // With padding on, decryption would hold back the last block for a final call that is
        // never made, and the length check below would fail.
        check(EVP_CIPHER_CTX_set_padding(ctx, 0));
        for (qsizetype done = 0; done < whole;) {
            const int slice = int(std::min(whole - done, kMaxSlice));
            int length = 0;
            if (EVP_CipherUpdate(ctx, out + done, &length, in + done, slice) != 1 ||
                length != slice)
                State::fail();
            done += slice;
        }
        // The ciphertext is the output when encrypting and the input when decrypting. It must be
        // read from the right side, or the next chunk would chain from plaintext.
        const uchar *lastCipherBlock = (encrypting ? out : in) + whole - BlockSize;
        std::memcpy(s.chain.data(), lastCipherBlock, BlockSize);
    }

    if (const qsizetype tail = chunk.size() - whole) {
        s.encipherBlock(s.chain.data(), s.chain.data());
        for (qsizetype i = 0; i < tail; ++i)
            out[whole + i] = in[whole + i] ^ s.chain[size_t(i)];
    }
    return result;
}

} // namespace tolvana::crypto
