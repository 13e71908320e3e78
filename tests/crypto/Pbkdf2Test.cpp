/*
 * Checks PBKDF2 with HMAC-SHA-256 against published keys, then its refusal of a zero iteration
 * count and a zero key length.
 */
#include "platform/crypto/Pbkdf2.h"

#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

TEST(Pbkdf2, MatchesPublishedVectors)
{
    struct Case
    {
        QByteArray password;
        QByteArray salt;
        int iterations;
        const char *key;
    };
    // The first key is 64 bytes, two SHA-256 outputs of 32, so it also covers the step to a second
    // derived block. The others need one block and vary the iterations.
    const Case cases[] = {
        // RFC 7914, section 11.
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto &c : cases) {
        // The length asked for comes from the expected key, so a new row needs no length of its
        // own: 128 hex digits ask for 64 bytes.
        const QByteArray expected = QByteArray::fromHex(c.key);
        EXPECT_EQ(pbkdf2Sha256(c.password, c.salt, c.iterations, int(expected.size())).toHex(),
                  c.key)
            << c.password.constData() << " " << c.iterations;
    }
}

TEST(Pbkdf2, RejectsEmptyWork)
{
    // Each call has just one argument at zero, so each limit is tested on its own.
    EXPECT_THROW(pbkdf2Sha256("p", "s", 0, 32), CryptoError);
    EXPECT_THROW(pbkdf2Sha256("p", "s", 1, 0), CryptoError);
}

} // namespace
