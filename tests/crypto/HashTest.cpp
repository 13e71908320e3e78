/*
 * Checks SHA-1 and MD5 against fixed hex digests, first over raw bytes and then over text. The
 * text functions hash a string's Windows-1252 bytes and throw EncodingError when a character has
 * no such byte.
 */
#include "platform/crypto/Hash.h"

#include "platform/text/Cp1252.h"

#include <gtest/gtest.h>

using namespace tolvana::crypto;

namespace {

struct DigestCase
{
    QByteArray data;
    const char *sha1;
    const char *md5;
};

TEST(Hash, MatchesStandardVectors)
{
    // The last message is 56 bytes: with the padding byte and the 8-byte length it needs 65, so
    // both hashes must run a second 64-byte block.
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "8215ef0796a20bcaaae116d3876c664a"},
    };
    for (const auto &c : cases) {
        // toHex writes lower-case digits, so the expected strings must be lower case too.
        EXPECT_EQ(sha1(c.data).toHex(), c.sha1) << c.data.constData();
        EXPECT_EQ(md5(c.data).toHex(), c.md5) << c.data.constData();
    }
}

TEST(Hash, TextIsHashedAsWindows1252)
{
    // "ñ" is the single byte 0xF1 and "€" the byte 0x80, not their UTF-8 forms.
    struct TextCase
    {
        QString text;
        const char *sha1;
        const char *md5;
    };
    // The "abc" digests equal those of the raw-byte test, since ASCII text keeps its byte values.
    const TextCase cases[] = {
        {QStringLiteral("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d",
         "900150983cd24fb0d6963f7d28e17f72"},
        {QStringLiteral("ñ"), "07b7255eacbc81c051445ebe4f8c74fc8892dd3e",
         "edb907361219fb8d50279eabab0b83b1"},
        {QStringLiteral("€"), "c78ebd3c85a39a596d9f5cfd2b8d240bc1b9c125",
         "8d39dd7eef115ea6975446ef4082951f"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sha1Text(c.text).toHex(), c.sha1) << c.text.toStdString();
        EXPECT_EQ(md5Text(c.text).toHex(), c.md5) << c.text.toStdString();
    }
}

TEST(Hash, TextOutsideWindows1252Throws)
{
    // One character outside the code page is enough to refuse the text: "ó" and "d" have a byte
    // there, "Ł" and "ź" have none.
    EXPECT_THROW(sha1Text(QStringLiteral("Łódź")), tolvana::text::EncodingError);
    EXPECT_THROW(md5Text(QStringLiteral("日本")), tolvana::text::EncodingError);
}

} // namespace
