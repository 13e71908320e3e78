#include "platform/crypto/Random.h"

#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

TEST(Random, GivesTheCountAsked)
{
    for (qsizetype count : {0, 1, 26, 1000})
        EXPECT_EQ(randomBytes(count).size(), count);
    EXPECT_THROW(randomBytes(-1), CryptoError);
}

TEST(Random, CallsDiffer)
{
    // Two equal 32-byte draws would mean the generator is not being called at all.
    EXPECT_NE(randomBytes(32), randomBytes(32));
    EXPECT_NE(randomBytes(32), QByteArray(32, '\0'));
}

} // namespace
