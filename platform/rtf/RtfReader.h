#pragma once

#include "platform/platform_global.h"

#include <QByteArray>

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

} // namespace tolvana::rtf
