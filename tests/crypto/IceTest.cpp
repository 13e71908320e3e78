/*
 * Checks the ICE block cipher on single 8-byte blocks under 8-byte keys: a known vector, round
 * trips, work within one buffer and refusal of other sizes. The cipher object is const once keyed,
 * so one instance serves many blocks in both directions.
 */
#include "platform/crypto/Ice.h"

#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

using tolvana::crypto::CryptoError;
using tolvana::crypto::Ice;

namespace {

// Matthew Kwan's published level-1 vector.
TEST(Ice, MatchesPublishedVector)
{
    const Ice ice(QByteArray::fromHex("DEADBEEF01234567"));
    const QByteArray plain = QByteArray::fromHex("FEDCBA9876543210");
    const QByteArray cipher = QByteArray::fromHex("7D6EF1EF30D47A96");
    // Comparing through toHex puts both sides in lower case, so the upper-case literals above do
    // not matter, and a failure prints readable digits.
    EXPECT_EQ(ice.encryptBlock(plain).toHex(), cipher.toHex());
    EXPECT_EQ(ice.decryptBlock(cipher).toHex(), plain.toHex());
}

TEST(Ice, DecryptUndoesEncrypt)
{
    // The last key sets only its first and last bits. The last block has bytes of 0x80 and above
    // at both ends, which turn negative if read as signed.
    const char *keys[] = {"0000000000000000", "FFFFFFFFFFFFFFFF", "0123456789ABCDEF",
                          "8000000000000001"};
    const char *blocks[] = {"0000000000000000", "FFFFFFFFFFFFFFFF", "00000000000000FF",
                            "F100000000000080"};
    for (const char *key : keys) {
        const Ice ice(QByteArray::fromHex(key));
        for (const char *block : blocks) {
            const QByteArray plain = QByteArray::fromHex(block);
            const QByteArray cipher = ice.encryptBlock(plain);
            // Without this, an encrypt and decrypt that both returned their input would pass the
            // round trip.
            EXPECT_NE(cipher, plain) << key << " " << block;
            EXPECT_EQ(ice.decryptBlock(cipher), plain) << key << " " << block;
        }
    }
}

TEST(Ice, WorksInPlace)
{
    const Ice ice(QByteArray::fromHex("DEADBEEF01234567"));
    QByteArray block = QByteArray::fromHex("FEDCBA9876543210");
    auto *p = reinterpret_cast<uchar *>(block.data());
    // Source and destination are the same 8 bytes, so the cipher must have read the whole block
    // before it writes any of it.
    ice.encryptBlock(p, p);
    EXPECT_EQ(block.toHex(), "7d6ef1ef30d47a96");
    ice.decryptBlock(p, p);
    EXPECT_EQ(block.toHex(), "fedcba9876543210");
}

TEST(Ice, RejectsWrongSizes)
{
    // The key must be exactly 8 bytes: 16, though a multiple, is refused rather than cut.
    EXPECT_THROW(Ice(QByteArray(7, 'k')), CryptoError);
    EXPECT_THROW(Ice(QByteArray(16, 'k')), CryptoError);
    const Ice ice(QByteArray(8, 'k'));
    EXPECT_THROW(ice.encryptBlock(QByteArray(7, 'b')), CryptoError);
    EXPECT_THROW(ice.decryptBlock(QByteArray(9, 'b')), CryptoError);
}

} // namespace
