#include "platform/crypto/Base64.h"

#include "platform/crypto/CryptoError.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

TEST(Base64, MatchesStandardVectors)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray::fromHex("fbff"), "+/8="}, // the two non-alphanumeric letters
    };
    for (const auto &[data, base64] : cases) {
        EXPECT_EQ(toBase64(data), base64);
        EXPECT_EQ(fromBase64(base64), data) << base64.constData();
        EXPECT_EQ(fromBase64(QString::fromLatin1(base64)), data) << base64.constData();
    }
}

TEST(Base64, RejectsAnythingNotStrict)
{
    const QString cases[] = {
        QStringLiteral("Zg"),       // padding missing
        QStringLiteral("Zg="),      // padding short
        QStringLiteral("Z==="),     // too much padding
        QStringLiteral("Zg==Zg=="), // padding in the middle
        QStringLiteral("Zm9v\n"),   // whitespace
        QStringLiteral(" Zm9v"),
        QStringLiteral("-_8="), // URL alphabet
        QStringLiteral("Zm9v!!!!"),
        QStringLiteral("Zm9ñ"),  // Latin-1 but not ASCII
        QStringLiteral("Zm9ｖ"), // would narrow to '?'
    };
    for (const auto &text : cases) {
        EXPECT_THROW(fromBase64(QStringView(text)), CryptoError) << text.toStdString();
        if (text.toLatin1() == text.toUtf8()) { // the byte form only takes ASCII
            EXPECT_THROW(fromBase64(text.toLatin1()), CryptoError) << text.toStdString();
        }
    }
}

} // namespace
