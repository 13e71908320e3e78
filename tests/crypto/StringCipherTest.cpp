/*
 * Checks a phrase-keyed string cipher that turns text into Windows-1252 bytes, encrypts them with
 * ICE in byte-wise feedback and returns Base64. Round trips and pinned outputs cover the whole
 * path, and one test rebuilds the first two bytes by hand from the hash and the block cipher. The
 * object keeps no state between calls, so equal text under one phrase gives equal output, and the
 * static functions must agree with the members.
 */
#include "platform/crypto/StringCipher.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Ice.h"
#include "platform/text/Cp1252.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

const QString kPhrase = QStringLiteral("Gimnasio Tolvana 2024");

// Each line is 20 bytes plus the digits of its number, 6790 bytes in all, so the feedback runs far
// past one block. "º", "—" and "€" are not ASCII but have one byte each in Windows-1252.
QString longText()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Socio nº %1 — cuota €\n").arg(i);
    return text;
}

TEST(StringCipher, DecryptUndoesEncrypt)
{
    const QString phrases[] = {kPhrase, QStringLiteral("contraseña"),
                               QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), QString()};
    const QString texts[] = {QString(),
                             QStringLiteral("a"),
                             QStringLiteral("SYSDBA"),
                             QStringLiteral("ñandú"),
                             QStringLiteral("masterkey"),
                             longText()};
    for (const auto &phrase : phrases) {
        // One object takes all the texts in turn, so a register left over from the text before
        // would break the next round trip.
        const StringCipher cipher(phrase);
        for (const auto &text : texts) {
            const QString encrypted = cipher.encrypt(text);
            EXPECT_EQ(cipher.decrypt(encrypted), text) << phrase.toStdString();
            EXPECT_EQ(StringCipher::decryptString(phrase, encrypted), text);
        }
    }
}

TEST(StringCipher, IsDeterministicAndUnpadded)
{
    const StringCipher cipher(kPhrase);
    for (const QString &text :
         {QString(), QStringLiteral("ñ"), QStringLiteral("masterkey"), longText()}) {
        const QString encrypted = cipher.encrypt(text);
        EXPECT_EQ(cipher.encrypt(text), encrypted);
        EXPECT_EQ(StringCipher::encryptString(kPhrase, text), encrypted);
        // The decoded length equals the text's byte count, so the output carries no padding,
        // stored IV or header: "ñ" gives one byte.
        EXPECT_EQ(fromBase64(QStringView(encrypted)).size(), tolvana::text::toCp1252(text).size());
    }
}

TEST(StringCipher, FeedsCipherTextBackThroughIce)
{
    // Key from the phrase's SHA-1, IV = E(0), and the register shifts in the ciphertext byte.
    const Ice ice(sha1Text(kPhrase).left(Ice::KeySize));
    const QByteArray iv = ice.encryptBlock(QByteArray(Ice::BlockSize, '\0'));
    // Two bytes are the least that show the feedback: the first depends on the IV alone, the
    // second also on the first ciphertext byte.
    const QByteArray plain = tolvana::text::toCp1252(QStringLiteral("ñu"));

    const QByteArray cipher =
        fromBase64(QStringView(StringCipher(kPhrase).encrypt(QStringLiteral("ñu"))));
    ASSERT_EQ(cipher.size(), 2);
    // The XOR is done as int on chars that may be signed. Casting both sides to uchar compares
    // plain values from 0 to 255.
    EXPECT_EQ(uchar(cipher[0]), uchar(plain[0] ^ ice.encryptBlock(iv)[0]));
    // The register drops its oldest byte and takes the new ciphertext byte at the end, so it stays
    // 8 bytes long.
    const QByteArray shifted = iv.mid(1) + cipher.left(1);
    EXPECT_EQ(uchar(cipher[1]), uchar(plain[1] ^ ice.encryptBlock(shifted)[0]));
}

TEST(StringCipher, KeepsItsKnownOutput)
{
    // Pinned once verified, so any change to key set-up, IV or feedback shows here.
    struct Case
    {
        QString phrase;
        QString plain;
        QString base64;
    };
    // The plaintexts are 9 and 18 bytes, multiples of three, so the Base64 ends without "=".
    const Case cases[] = {
        {kPhrase, QStringLiteral("masterkey"), QStringLiteral("fPp/fshRL8We")},
        {QStringLiteral("contraseña"), QStringLiteral("Contraseña del año"),
         QStringLiteral("326vPbF/ZB+jRH7iYm8i96WB")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StringCipher::encryptString(c.phrase, c.plain), c.base64);
        EXPECT_EQ(StringCipher::decryptString(c.phrase, c.base64), c.plain);
    }
}

TEST(StringCipher, RejectsTextThatIsNotBase64)
{
    const StringCipher cipher(kPhrase);
    // The inputs fail in different ways: characters outside the alphabet, a length that is no
    // multiple of four, and valid Base64 followed by a line break, which is not skipped.
    for (const QString &bad : {QStringLiteral("not base64!"), QStringLiteral("abc"),
                               QStringLiteral("YWJj\n"), QStringLiteral("ñññ=")})
        EXPECT_THROW(cipher.decrypt(bad), CryptoError) << bad.toStdString();
}

TEST(StringCipher, RejectsTextOutsideWindows1252)
{
    // A bad phrase is refused when the object is built, a bad text only when it is encrypted.
    EXPECT_THROW(StringCipher(QStringLiteral("Łódź")), tolvana::text::EncodingError);
    EXPECT_THROW(StringCipher(kPhrase).encrypt(QStringLiteral("日本")),
                 tolvana::text::EncodingError);
}

} // namespace
