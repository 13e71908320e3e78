#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

class QTextCharFormat;
class QTextDocument;

namespace tolvana::rtf {

// Reads rich text as the system stores it (Windows-1252 bytes) into the document, replacing what
// the document held.
//
// What it reads: groups; control words and symbols; \{ \} \\ and \'hh (a Windows-1252 byte);
// \uN with the \ucN fallback characters after it skipped (a pair of surrogates makes one
// character); the font table (\fN and the name up to ";"), \deffN, the colour table (\redN,
// \greenN, \blueN, ";"); \plain, \fN, \fsN (half points), \b, \i, \ul and its kinds, \ulnone,
// \strike, \cfN, each with a parameter 0 to turn it off; \pard, \ql, \qc, \qr, \qj; \par as the end
// of a paragraph (the last one of the document closes it and opens none), \line as a line break
// inside the paragraph, \tab, the named punctuation (\emdash, \lquote, \bullet ...), \~ as a
// no-break space. Destinations that are not text (tables of fonts and colours, styles,
// information, pictures, headers, \* groups ...) and the bytes of \binN are skipped.
//
// It never gives up: groups left open, closing braces with no group, a document cut short,
// parameters of any length, groups nested as deep as the bytes go. Whatever text the bytes hold
// reaches the document; formatting it cannot read is dropped.
//
// Bytes that are not RTF (they do not begin with "{\rtf") are the document's plain text in
// Windows-1252, with CR LF, CR and LF each ending a paragraph.
//
// Answers whether the bytes were RTF and read whole: false for plain text, for RTF whose groups
// do not balance and for text after the document's closing brace. The document holds the best
// reading either way.
TOLVANA_PLATFORM_EXPORT bool readRtf(const QByteArray &data, QTextDocument *document);

// The formatting of a run of text, its font and colour resolved from the document's tables.
struct RtfFormat
{
    QString family; // empty: the document's default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QColor colour; // invalid: the automatic colour
    bool operator==(const RtfFormat &) const = default;
};
// The character format readRtf() gives a run of that formatting.
TOLVANA_PLATFORM_EXPORT QTextCharFormat textFormat(const RtfFormat &format);

struct RtfRun
{
    QString text;
    RtfFormat format;
};

// A paragraph as readRtf() puts it in a document: the runs of its text, its alignment when the
// reading gave it one, and the character format of its paragraph mark when it is not the first
// (the first keeps the document's own).
struct RtfParagraph
{
    bool aligned = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool marked = false;
    RtfFormat mark;
    QList<RtfRun> runs;
};

// The same reading as readRtf() without a document: the paragraphs it would fill the document
// with, for those who only need to look at them. False, with no paragraphs, for bytes that are
// not RTF.
TOLVANA_PLATFORM_EXPORT bool readRtfParagraphs(const QByteArray &data,
                                               QList<RtfParagraph> &paragraphs);
// Fills an emptied document with those paragraphs, as readRtf() would have.
TOLVANA_PLATFORM_EXPORT void writeRtfParagraphs(const QList<RtfParagraph> &paragraphs,
                                                QTextDocument *document);

} // namespace tolvana::rtf
