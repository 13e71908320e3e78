/*
 * Checks a password-keyed stream cipher by round trips, by fixed ciphertexts and by what its state
 * calls do. Successive encrypt or decrypt calls on one object continue the same chain, so output
 * fed in pieces must equal the output of one call. For that reason the tests build a fresh stream
 * for each direction. Calling reset takes the chain back to its start, while burn leaves an object
 * whose encrypt and decrypt throw CryptoError.
 */
#include "platform/crypto/BlockCipherStream.h"

#include "platform/crypto/CryptoError.h"
#include "platform/text/Cp1252.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

const QString kPassword = QStringLiteral("Tolvana");

// The bytes run 7, 38, 69 and so on, wrapping from 255 at index 8 to 30 at index 9. As 31 is odd,
// the pattern repeats only after 256 bytes, so neighbouring 16-byte blocks differ.
QByteArray sample(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 31 + 7) & 0xff);
    return data;
}

using Step = QByteArray (BlockCipherStream::*)(const QByteArray &);

// One stream serves all the pieces, which is what carries the chain across calls. The last piece
// may be short: 17 bytes in chunks of 16 go in as 16 and 1.
QByteArray inChunks(Step step, const QByteArray &data, qsizetype chunk)
{
    BlockCipherStream stream(kPassword);
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += chunk)
        out += (stream.*step)(data.mid(at, chunk));
    return out;
}

TEST(BlockCipherStream, RoundTripsAndChunksLikeOneCall)
{
    // The sizes sit on and either side of the 16-byte block and the 1024-byte chunk.
    for (qsizetype size : {0, 1, 15, 16, 17, 1023, 1024, 1025, 5000}) {
        const QByteArray plain = sample(size);
        const QByteArray cipher = BlockCipherStream(kPassword).encrypt(plain);
        ASSERT_EQ(cipher.size(), size);
        // With size 0 both sides would be empty and equal, and a very short ciphertext could match
        // its plaintext by chance.
        if (size >= 16) {
            EXPECT_NE(cipher.left(16), plain.left(16)) << size;
        }
        EXPECT_EQ(BlockCipherStream(kPassword).decrypt(cipher), plain) << size;

        // Both chunk sizes are multiples of 16, so a partial block comes only at the end: 5000
        // bytes go in as four pieces of 1024 and one of 904.
        for (qsizetype chunk : {16, 1024}) {
            EXPECT_EQ(inChunks(&BlockCipherStream::encrypt, plain, chunk), cipher)
                << size << " in chunks of " << chunk;
            EXPECT_EQ(inChunks(&BlockCipherStream::decrypt, cipher, chunk), plain)
                << size << " in chunks of " << chunk;
        }
    }
}

TEST(BlockCipherStream, KeepsItsKnownOutput)
{
    // Worked out separately with the openssl command line: key = SHA-1 of the password's
    // Windows-1252 bytes plus four zero bytes, IV = AES-192-ECB of a zero block.
    struct Case
    {
        QString password;
        QString plain;
        const char *cipher;
    };
    const Case cases[] = {
        // Two CBC blocks and a 9-byte tail off the last one.
        {kPassword, QStringLiteral("Copia de seguridad del gimnasio, año 2024"),
         "2bbfd3f6c35c1a9b413b0febd3605aefd8e386d279a1af1937cbb4184b882127ccfa9557d434ee4d4a"},
        // Shorter than a block: the tail comes off the IV.
        {QStringLiteral("contraseña"), QStringLiteral("hola"), "f1a2e23f"},
    };
    for (const auto &c : cases) {
        // The "ñ" must be one byte: in UTF-8 the first text would be 42 bytes instead of 41 and
        // encrypt differently.
        const QByteArray plain = tolvana::text::toCp1252(c.plain);
        EXPECT_EQ(BlockCipherStream(c.password).encrypt(plain).toHex(), c.cipher);
        EXPECT_EQ(BlockCipherStream(c.password).decrypt(QByteArray::fromHex(c.cipher)), plain);
    }
}

TEST(BlockCipherStream, ResetStartsAgainFromTheIv)
{
    BlockCipherStream stream(kPassword);
    // 100 bytes are six blocks and a 4-byte tail, so the chain has moved well away from the IV
    // before the reset.
    const QByteArray plain = sample(100);
    const QByteArray first = stream.encrypt(plain);
    stream.reset();
    EXPECT_EQ(stream.encrypt(plain), first);
}

TEST(BlockCipherStream, IsUnusableOnceBurned)
{
    BlockCipherStream stream(kPassword);
    stream.burn();
    EXPECT_TRUE(stream.isBurned());
    EXPECT_THROW(stream.encrypt(sample(16)), CryptoError);
    EXPECT_THROW(stream.decrypt(sample(16)), CryptoError);
}

} // namespace
