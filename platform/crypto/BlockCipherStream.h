#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

namespace tolvana::crypto {

// The cipher of backup files: AES keyed from a password, CBC, fed in chunks. Every backup already
// stored must still restore, so every detail below is fixed:
//  - key: SHA-1 of the password's Windows-1252 bytes, zero-padded to 24 bytes (AES-192);
//  - IV: the all-zero block enciphered under that key;
//  - whole blocks go through CBC with no padding; a last partial block of r bytes is XORed with
//    the first r bytes of the enciphered chain block (the last ciphertext block, or the IV), in
//    both directions, so the output is exactly as long as the input;
//  - the chain carries across calls, so feeding whole-block chunks and then a short last one gives
//    the same bytes as one call over everything. After a partial block the chain moves on to the
//    enciphered block it used; only the last chunk of a stream should be partial.
// There is no MAC: a damaged or wrongly keyed backup decrypts to garbage, which the reader has to
// detect.
class TOLVANA_PLATFORM_EXPORT BlockCipherStream
{
public:
    static constexpr int BlockSize = 16;
    static constexpr int KeySize = 24;

    // Throws tolvana::text::EncodingError for a password outside Windows-1252.
    explicit BlockCipherStream(const QString &password);
    ~BlockCipherStream();
    BlockCipherStream(BlockCipherStream &&) noexcept;
    BlockCipherStream &operator=(BlockCipherStream &&) noexcept;

    // Use one direction per stream: both share the chain. Throw CryptoError after burn().
    QByteArray encrypt(const QByteArray &chunk);
    QByteArray decrypt(const QByteArray &chunk);

    // Back to the IV, to start another stream under the same key.
    void reset();
    // Wipes the key, IV and chain. The destructor does it too; afterwards the object is unusable.
    void burn();
    bool isBurned() const { return !m_state; }

private:
    struct State;
    enum class Direction { Encrypt, Decrypt };
    QByteArray run(const QByteArray &chunk, Direction direction);

    std::unique_ptr<State> m_state;
};

} // namespace tolvana::crypto
