/*
 * Checks the RTF reader and writer by turning documents into a compact text notation and comparing
 * that. Samples go through readRtf() into a QTextDocument, and look() then lists each paragraph's
 * alignment and formatted runs, so expectations can be written as plain strings. Round trips pass
 * a document through writeRtf() and back, comparing the look, the text or the bytes. The tests on
 * damaged and random input compare plain text and also the reader's boolean result, which tells
 * whether the input was complete. Each reading into a new document keeps the cases independent.
 */
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfText.h"
#include "platform/rtf/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <functional>
#include <gtest/gtest.h>

using namespace tolvana;

namespace {

// A document as the user sees it, one line per paragraph: its alignment, then each run of text
// with its look. Runs that look alike are one, however the document splits them.
QString look(const QTextDocument &document)
{
    QStringList paragraphs;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const Qt::Alignment a = b.blockFormat().alignment();
        // Left is what remains when none of the three flags is set, so a paragraph without an
        // alignment of its own also counts as left.
        QString line = (a & Qt::AlignHCenter)   ? "center"
                       : (a & Qt::AlignJustify) ? "justify"
                       : (a & Qt::AlignRight)   ? "right"
                                                : "left";
        QString lastLook;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            // Only the first family is shown, or "?" when the run names none. Text with no font in
            // its RTF therefore appears as "? 12", 12 being the size the reader is expected to
            // give it.
            QString l = QString("%1 %2").arg(
                c.property(QTextFormat::FontFamilies).toStringList().value(0, "?"),
                QString::number(c.fontPointSize()));
            // Any weight above medium counts as bold, so demi-bold and black look the same here.
            if (c.fontWeight() > QFont::Medium)
                l += " b";
            if (c.fontItalic())
                l += " i";
            if (c.fontUnderline())
                l += " u";
            if (c.fontStrikeOut())
                l += " s";
            // A colour is shown only when one is set. After \cf0 the reader must leave the colour
            // unset, because an explicit black would add #000000 and fail the comparison.
            if (c.foreground().style() != Qt::NoBrush)
                l += " " + c.foreground().color().name();
            QString t = f.text();
            // A line break inside a paragraph becomes "/", which keeps the newline free to
            // separate paragraphs.
            t.replace(QChar::LineSeparator, "/");
            // Joins a run to the previous one by taking off its closing bracket: "[Tahoma 8: ab]"
            // followed by "c" in the same look becomes "[Tahoma 8: abc]".
            if (l == lastLook) {
                line.chop(1);
                line += t + "]";
            } else {
                // lastLook is null only before the first run, which is when the space after the
                // alignment is added. An empty paragraph has no runs and stays as the bare word,
                // such as "left".
                line += QString(lastLook.isNull() ? " [" : "[") + l + ": " + t + "]";
            }
            lastLook = l;
        }
        paragraphs << line;
    }
    return paragraphs.join('\n');
}

QString lookOf(const QByteArray &rtf, bool *whole = nullptr)
{
    QTextDocument d;
    const bool ok = rtf::readRtf(rtf, &d);
    if (whole)
        *whole = ok;
    return look(d);
}

// A document typed and formatted the way a user does in the editor.
void typeSample(QTextDocument &d)
{
    d.setDefaultFont(QFont("Tahoma", 8));
    QTextCursor c(&d);
    QTextCharFormat plain;
    // The font is set on the format too, although it matches the default font, because look()
    // reads the run's own properties and would otherwise show "?".
    plain.setFontFamilies({"Tahoma"});
    plain.setFontPointSize(8);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat fancy = plain;
    fancy.setFontFamilies({"Arial"});
    fancy.setFontPointSize(14);
    fancy.setFontItalic(true);
    fancy.setFontUnderline(true);
    fancy.setForeground(QColor(200, 0, 10));
    QTextCharFormat struck = plain;
    struck.setFontStrikeOut(true);
    struck.setForeground(QColor(0, 0, 255));

    c.insertText("Socio ", plain);
    c.insertText("activo", bold);
    // Braces and the backslash are RTF syntax, so they survive only if the writer escapes them.
    c.insertText(" desde {2024} \\ fin", plain);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred, plain);
    // The euro sign, the curly quotes and œ lie in the range 80 to 9F of Windows-1252, where it
    // differs from Latin-1, so mixing up the two encodings shows here.
    c.insertText("Año: ñandú € “comillas” œ", fancy);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    c.insertBlock(right, plain);
    c.insertText("tachado", struck);
    // A tab, a line break and a non-breaking space must each come back as the same character,
    // without starting a new paragraph.
    c.insertText(QString("\tcol") + QChar::LineSeparator + "otra línea" + QChar(0xA0) + "x", plain);
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    c.insertBlock(justified, plain);
    // Outside Windows-1252: Greek, a ruble sign, an emoji beyond the basic plane.
    c.insertText(QString("Ωμέγα ₽ ") + QString::fromUcs4(U"\U0001F600"), plain);
    c.insertBlock(QTextBlockFormat(), plain); // an empty paragraph, then a last one
    c.insertBlock(QTextBlockFormat(), plain);
    c.insertText("fin", bold);
}

} // namespace

TEST(RtfDocument, WhatItWritesReadsBackTheSame)
{
    QTextDocument typed;
    typeSample(typed);
    const QByteArray rtf = rtf::writeRtf(typed);
    bool whole = false;
    EXPECT_EQ(lookOf(rtf, &whole), look(typed)) << rtf.constData();
    EXPECT_TRUE(whole);
    // Written again from what was read, the bytes are the same: nothing drifts on each save.
    QTextDocument read;
    rtf::readRtf(rtf, &read);
    // The default font is not part of what the reading restores, yet the writer's output depends
    // on it, so it has to match before the bytes can be compared.
    read.setDefaultFont(typed.defaultFont());
    EXPECT_EQ(rtf::writeRtf(read), rtf);
}

TEST(RtfDocument, WritesWindows1252BytesAndEscapesTheRest)
{
    QTextDocument d;
    d.setDefaultFont(QFont("Tahoma", 8));
    QTextCursor(&d).insertText(QString("á€{}\\ Ω") + QString::fromUcs4(U"\U0001F600") + "ĳ");
    const QByteArray rtf = rtf::writeRtf(d);
    for (QByteArray c : {"\\'e1", "\\'80", "\\{", "\\}", "\\\\", "\\u937?", "\\u-10179?\\u-8704?",
                         "\\u307?", "\\uc1", "\\ansicpg1252", "{\\f0\\fnil\\fcharset0 Tahoma;}"})
        EXPECT_TRUE(rtf.contains(c)) << c.constData() << " in " << rtf.constData();
    // Pure ASCII output reads the same whatever code page the bytes pass through.
    for (char byte : rtf)
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << rtf.constData();
    // plainText() works straight from the bytes and must agree with the document's own text,
    // surrogate pair included.
    EXPECT_EQ(rtf::plainText(rtf), d.toPlainText());
}

TEST(RtfDocument, ReadsWhatOtherWritersWrite)
{
    struct Case
    {
        const char *writer;
        const char *rtf;
        const char *look;
    } cases[] = {
        {"WordPad, plain",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fnil\\fcharset0 "
         "Tahoma;}}\r\n{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs16 "
         "Pag\\'f3 la cuota\\par\r\n}\r\n",
         "left [Tahoma 8: Pagó la cuota]"},
        {"WordPad, formatted",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fswiss\\fcharset0 "
         "Arial;}{\\f1\\fnil\\fcharset0 Tahoma;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs28 T\\'edtulo\\b0\\par\r\n\\pard\\cf1\\i\\f1\\fs16 "
         "rojo\\cf0\\i0  y \\ul subrayado\\ulnone\\line sigue\\par\r\n}\r\n",
         "center [Arial 14 b: Título]\n"
         "left [Tahoma 8 i #ff0000: rojo][Tahoma 8:  y ][Tahoma 8 u: subrayado][Tahoma 8: /sigue]"},
        {"RichEdit 2 with unicode",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}}\\uc1\\pard\\f0\\fs16 "
         "\\u937?\\u8364\\'80 \\u-10179?\\u-8704?\\par}",
         "left [Tahoma 8: Ω€ \U0001F600]"},
        {"a font table without inner groups, \\plain and \\deff",
         "{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\froman Times;\\f1\\fswiss Helvetica;}"
         "{\\stylesheet{\\s0 Normal;}}\\pard\\plain\\fs20 uno {\\f0\\b dos} tres\\par}",
         "left [Helvetica 10: uno ][Times 10 b: dos][Helvetica 10:  tres]"},
        {"fields, ignorable groups and punctuation",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 "
         "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt enlace}}\\emdash\\ldblquote "
         "a\\rdblquote{\\*\\unknown oculto}\\par}",
         "left [Arial 12: enlace—“a”]"},
        {"a picture and \\bin bytes skipped",
         "{\\rtf1 antes{\\pict\\wmetafile8 0a0b0c}{\\*\\blob\\bin4 {}\\}}medio\\par despu\\'e9s}",
         "left [? 12: antesmedio]\nleft [? 12: después]"},
        {"paragraph properties at the \\par", "{\\rtf1 a\\qr\\par\\pard b\\par\\qc c}",
         "right [? 12: a]\nleft [? 12: b]\ncenter [? 12: c]"},
        {"empty paragraphs", "{\\rtf1 a\\par\\par\\par}", "left [? 12: a]\nleft\nleft"},
        {"\\uc0 and a wider fallback", "{\\rtf1\\uc0 \\u241 x{\\uc2\\u8364 ab}c}",
         "left [? 12: ñx€c]"},
    };
    for (const Case &c : cases) {
        bool whole = false;
        // The expected look is UTF-8 and is decoded as such; the RTF samples themselves are ASCII
        // and go in as bytes.
        EXPECT_EQ(lookOf(c.rtf, &whole), QString::fromUtf8(c.look)) << c.writer;
        EXPECT_TRUE(whole) << c.writer;
    }
}

TEST(RtfDocument, TextThatIsNotRtfIsReadAsPlainText)
{
    QTextDocument d;
    // False means the input was not RTF, yet its text is still loaded, with F3 and E9 read as ó
    // and é. The literal is split after \xe9 because the "b" that follows is a hexadecimal digit
    // and would be taken into the escape.
    EXPECT_FALSE(rtf::readRtf("Inscripci\xf3n\r[D\xe9"
                              "bito]\r\nuno\ndos",
                              &d));
    EXPECT_EQ(d.toPlainText(), "Inscripción\n[Débito]\nuno\ndos");
    // A lone \r, the pair \r\n and a lone \n each end one line. Three breaks give four blocks;
    // counting the pair twice would give five.
    EXPECT_EQ(d.blockCount(), 4);
}

// Damaged bytes never crash the reader and never cost the text they hold.
TEST(RtfDocument, DamagedRtfKeepsItsText)
{
    // A reader that called itself for each group could run out of stack at 200000 levels. The
    // braces balance, so this input still counts as whole.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "hondo \\b negrita" +
                            QByteArray(200000, '}') + " fuera}";
    // At 5000 levels the reader no longer keeps a state for each group, so {\*\x no} is not
    // skipped there. That is why the expected text has "no" in front of "visible": past that
    // depth, showing too much is preferred to losing text.
    const QByteArray deepSkip = "{\\rtf1 " + QByteArray(5000, '{') + "{\\*\\x no}" + "visible" +
                                QByteArray(5000, '}') + " fin}";
    struct Case
    {
        const char *what;
        // A byte array rather than a C string, because one case holds a NUL and gives its length
        // of 13 explicitly; without it the data would end at the NUL.
        QByteArray rtf;
        QString text;
        bool whole;
    } cases[] = {
        {"a group left open", "{\\rtf1 {\\b uno\\par dos", "uno\ndos", false},
        {"braces that close nothing", "{\\rtf1 uno}} dos}", "uno dos", false},
        {"cut inside a control word", "{\\rtf1 uno\\par dos\\fs", "uno\ndos", false},
        {"cut inside \\'", "{\\rtf1 uno\\'e", "uno", false},
        {"cut after a backslash", "{\\rtf1 uno\\", "uno", false},
        {"cut inside the font table", "{\\rtf1{\\fonttbl{\\f0 Ari", "", false},
        {"huge parameters",
         "{\\rtf1\\fs99999999999999999999999\\f-99999999999999999 a\\cf88888888888888 b"
         "\\u99999999999999?c\\uc4000000000 \\u8364 12345678visible\\bin99999999999}",
         "ab?c€visible", false},
        {"a huge \\bin at the end", "{\\rtf1 texto\\bin999999999999999999999", "texto", false},
        {"a \\u out of range keeps its fallback", "{\\rtf1 a\\u70000 xb}", "axb", true},
        {"lone surrogates", "{\\rtf1 a\\u-10179?b\\u-8704?c}", "a\uFFFDb\uFFFDc", true},
        {"deep nesting", deep, "hondo negrita fuera", true},
        {"a skipped group beyond the kept depth", deepSkip, "novisible fin", true},
        {"text after the end", "{\\rtf1 uno} dos", "uno dos", false},
        {"a NUL and control bytes",
         QByteArray("{\\rtf1 a\0b\x01"
                    "c}",
                    13),
         "abc", true},
    };
    for (const Case &c : cases) {
        QTextDocument d;
        EXPECT_EQ(rtf::readRtf(c.rtf, &d), c.whole) << c.what;
        EXPECT_EQ(d.toPlainText(), c.text) << c.what;
    }
}

// What a paste brings beyond what is stored (tables, lists, links, pictures) is written as its
// text alone; no text is lost on the way.
// Reading replaces whatever the document held before, whether or not it still shows text: the
// reading is all it holds.
TEST(RtfDocument, ReadingReplacesWhatTheDocumentHeld)
{
    struct Case
    {
        const char *what;
        // Brings the document into its earlier state just before the reading.
        std::function<void(QTextDocument &)> before;
    } cases[] = {
        {"nothing", [](QTextDocument &) {}},
        {"text", [](QTextDocument &d) { QTextCursor(&d).insertText("Anterior"); }},
        {"text typed and deleted",
         [](QTextDocument &d) {
             // Leaves a document that shows no text but has been edited, unlike one just created.
             QTextCursor c(&d);
             c.insertText("Borrado");
             c.select(QTextCursor::Document);
             c.removeSelectedText();
         }},
        {"a centred empty paragraph in bold",
         [](QTextDocument &d) {
             // The sample read afterwards names neither an alignment nor a weight, so a format
             // left on the empty paragraph would show up as centred or bold text.
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             QTextCharFormat bold;
             bold.setFontWeight(QFont::Bold);
             QTextCursor c(&d);
             c.setBlockFormat(centred);
             c.setBlockCharFormat(bold);
         }},
        {"a title",
         [](QTextDocument &d) { d.setMetaInformation(QTextDocument::DocumentTitle, "T"); }},
        {"a table", [](QTextDocument &d) { QTextCursor(&d).insertTable(1, 1); }},
    };
    // The reading into an untouched document is the reference that every case has to match.
    QTextDocument fresh;
    ASSERT_TRUE(rtf::readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hola\\par}", &fresh));
    for (const Case &c : cases) {
        QTextDocument d;
        c.before(d);
        EXPECT_TRUE(rtf::readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hola\\par}", &d))
            << c.what;
        EXPECT_EQ(look(d), look(fresh)) << c.what;
        EXPECT_EQ(d.toPlainText(), "Hola") << c.what;
        // An empty block left over from the table or from the old text would raise this count.
        EXPECT_EQ(d.blockCount(), 1) << c.what;
        // The format of the block itself is compared separately, since look() shows only the
        // formats of text runs.
        EXPECT_EQ(d.begin().charFormat(), fresh.begin().charFormat()) << c.what;
        EXPECT_TRUE(d.metaInformation(QTextDocument::DocumentTitle).isEmpty()) << c.what;
    }
}

TEST(RtfDocument, PastedHtmlKeepsItsText)
{
    QTextDocument pasted;
    pasted.setHtml("<p>uno <b>dos</b> <a href='http://x'>enlace</a></p>"
                   "<table><tr><td>a</td><td>b</td></tr></table>"
                   "<ul><li>punto</li></ul><p>antes<img src='nada.png'>despu&eacute;s</p>");
    QTextDocument read;
    EXPECT_TRUE(rtf::readRtf(rtf::writeRtf(pasted), &read));
    QString expected = pasted.toPlainText();
    // The picture is one placeholder character in the document's plain text. The writer drops it,
    // so it is taken out of the expectation too; table cells and list items remain as lines of
    // their own.
    expected.remove(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(read.toPlainText(), expected);
    // Guards the text after the picture by name, in case both sides of the comparison above lost
    // it.
    EXPECT_TRUE(read.toPlainText().contains("después"));
}

// Whatever bytes come, what the reader makes of them is written and read back as the same text.
TEST(RtfDocument, AnyBytesReadBackTheSameOnceWritten)
{
    // Whole commands are mixed with beginnings that need something after them, so random joins
    // make both valid and broken RTF: "\fs" followed by "99999999999" is a parameter that
    // overflows. The "\0" entry becomes an empty array, as the conversion from a C string stops at
    // the NUL.
    const QByteArray pieces[] = {
        "{",     "}",          "\\",          "\\'",   "\\'e9", "\\u",         "\\u-",  "\\uc",
        "\\bin", "\\par",      "\\line",      "\\tab", "\\b",   "\\fs",        "\\f",   "\\cf",
        "\\*",   "{\\fonttbl", "{\\colortbl", ";",     "9",     "99999999999", " ",     "a",
        "\xe1",  "\r\n",       "\0",          "?",     "\\qc",  "\\plain",     "\\pard"};
    // A fixed seed gives the same 500 inputs on every run, so a failure can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes = "{\\rtf1 ";
        const int count = int(next() % 60);
        for (int i = 0; i < count; ++i) {
            // The low bits of this generator repeat after few steps, so eight of them are dropped
            // before choosing a piece.
            const QByteArray &p = pieces[(next() >> 8) % std::size(pieces)];
            // The empty entry stands for a single NUL byte and is put back as one here.
            bytes += p.isEmpty() ? QByteArray(1, '\0') : p;
        }
        QTextDocument first;
        // The result is ignored because random bytes may well be damaged. What matters is that the
        // document made from them is written as RTF that reads back whole, which the next check
        // requires.
        rtf::readRtf(bytes, &first);
        QTextDocument second;
        EXPECT_TRUE(rtf::readRtf(rtf::writeRtf(first), &second))
            << bytes.toPercentEncoding().constData();
        // Only the text is compared, not the formatting. The input is printed percent-encoded, so
        // NUL and control bytes stay readable in the failure message.
        EXPECT_EQ(second.toPlainText(), first.toPlainText())
            << bytes.toPercentEncoding().constData();
    }
}
