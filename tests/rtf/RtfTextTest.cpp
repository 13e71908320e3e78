/*
 * Feeds byte strings to the RTF reader and compares the text that comes out. The first test covers
 * RTF documents: control words, escapes, groups and line ends. The second covers input that does
 * not open as RTF, which is decoded as Windows-1252 instead.
 */
#include "platform/rtf/RtfText.h"

#include <gtest/gtest.h>

using namespace tolvana;

TEST(RtfText, PlainTextOfDocuments)
{
    // A \par between two texts becomes a line feed, but one that closes the document leaves
    // nothing behind, so "Hola\par" gives "Hola". For the negative code, -3913 + 65536 = 61623,
    // which is 0xF0B7.
    struct Case
    {
        const char *rtf;
        QString text;
    } cases[] = {
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\pard "
         "Hola\\par}",
         "Hola"},
        {"{\\rtf1 uno\\par dos\\line tres\\tab cuatro}", "uno\ndos\ntres\tcuatro"},
        {"{\\rtf1 Jos\\'e9 Pe\\'f1a \\'80 \\'93x\\'94}", "José Peña € “x”"},
        {"{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
        {"{\\rtf1 {\\b negrita} y {\\i it\\'e1lica}}", "negrita y itálica"},
        {"{\\rtf1 x\\u8364?y}", "x€y"},                  // one fallback character skipped
        {"{\\rtf1\\uc2 x\\u8364\\'80\\'80y}", "x€y"},    // two, given as \'hh
        {"{\\rtf1 \\u-3913?}", QString(QChar(0xF0B7))},  // negative: code + 65536
        {"{\\rtf1 a{\\*\\generator Riched20;}b}", "ab"}, // ignorable destination
        {"{\\rtf1 a{\\info{\\title T}}b}", "ab"},
        {"{\\rtf1\r\nl\\'ednea\r\n partida}", "línea partida"}, // line ends are no text
        {"{\\rtf1 \\fs20 diez\\b0\\i0 }", "diez"},
        {"{\\rtf1 fin\\par\n}", "fin"},
        {"{\\rtf1 a\\~b}", QString("a") + QChar(0xA0) + "b"},
        {"{\\rtf1 a{\\u241 ?}b}", "añb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rtf::plainText(QByteArray(c.rtf)), c.text) << c.rtf;
}

TEST(RtfText, TextThatIsNotRtfIsWindows1252)
{
    EXPECT_FALSE(rtf::isRtf("Inscripción"));
    EXPECT_TRUE(rtf::isRtf("  {\\rtf1 x}"));
    // The literal is split after \xe9 because the "b" that follows is a hex digit and would join
    // the escape. A lone CR, a CR LF and a lone LF each become one line feed.
    EXPECT_EQ(rtf::plainText(QByteArray("[D\xe9"
                                        "bito]\rdetalle\r\nfin\nya")),
              "[Débito]\ndetalle\nfin\nya");
    EXPECT_EQ(rtf::plainText(QByteArray()), QString());
}
