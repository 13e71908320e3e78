/*
 * Checks the two stored forms of a password: the old unsalted MD5 digest in hexadecimal and the
 * newer text holding scheme, rounds, salt and derived key separated by dollar signs. The same
 * comparison function has to recognise either form from the stored text alone, and malformed text
 * must simply fail to match.
 */
#include "modules/usuarios/Clave.h"

#include <gtest/gtest.h>

using namespace usuarios;

TEST(ClaveTest, OldFormIsTheUppercaseMd5OfTheWindows1252Bytes)
{
    struct Case
    {
        QString clave, hex;
    };
    const Case cases[] = {
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {QString::fromUtf8("ñ"), "EDB907361219FB8D50279EABAB0B83B1"}, // the single byte F1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clave.toStdString());
        EXPECT_EQ(claveMd5(c.clave), c.hex);
        EXPECT_TRUE(esClaveAntigua(c.hex));
        EXPECT_TRUE(claveCorresponde(c.hex, c.clave));
        // Letter case is ignored in the stored digest but counts in the password, as the next
        // check shows.
        EXPECT_TRUE(claveCorresponde(c.hex.toLower(), c.clave));
        EXPECT_FALSE(claveCorresponde(c.hex, c.clave.toUpper()));
    }
    // The length is given because the literal starts with a zero byte, which would otherwise end
    // it. Leading zeros must survive: 0F gives two digits.
    EXPECT_EQ(hexDigest(QByteArray("\x00\x0f\xa0\xff", 4)), "000FA0FF");
}

TEST(ClaveTest, NewFormIsPbkdf2Sha256)
{
    // The published PBKDF2-HMAC-SHA256 vector ("Password", "NaCl", 80000 rounds), first 32 bytes.
    const QString vector =
        "pbkdf2-sha256$80000$TmFDbA==$TdzY9guYviGDDO5e8icB+WQaRBjQTAQUrv8Ih2s0q1Y=";
    struct Case
    {
        const char *name;
        QString guardada, clave;
        bool corresponde;
    };
    // The salt case changes only the unused low bits of the last Base64 digit, so refusing it
    // takes a check of the text's exact form, not just of the decoded bytes.
    const Case cases[] = {
        {"the vector", vector, "Password", true},
        {"another password", vector, "password", false},
        {"another salt", QString(vector).replace("TmFDbA==", "TmFDbB=="), "Password", false},
        {"other rounds", QString(vector).replace("80000", "80001"), "Password", false},
        {"no rounds", QString(vector).replace("80000", "0"), "Password", false},
        {"salt not Base64", QString(vector).replace("TmFDbA==", "TmFD*A=="), "Password", false},
        {"another scheme", QString(vector).replace("sha256", "sha1"), "Password", false},
        {"empty", "", "", false},
        {"outside Windows-1252", claveMd5("a"), QString::fromUtf8("\u4e2d"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(claveCorresponde(c.guardada, c.clave), c.corresponde);
    }
}

TEST(ClaveTest, NewPasswordsAreSaltedStretchedAndFitTheColumn)
{
    const QString clave = QString::fromUtf8("contraseña segura");
    const QString a = guardarClave(clave);
    const QString b = guardarClave(clave);
    EXPECT_NE(a, b); // a salt of its own each time
    for (const QString &g : {a, b}) {
        EXPECT_TRUE(g.startsWith("pbkdf2-sha256$100000$")) << g.toStdString();
        EXPECT_LE(g.size(), 120);
        EXPECT_FALSE(esClaveAntigua(g));
        EXPECT_TRUE(claveCorresponde(g, clave));
        // A trailing blank is part of the password; nothing is trimmed.
        EXPECT_FALSE(claveCorresponde(g, clave + " "));
    }
}
