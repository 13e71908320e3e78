#pragma once

#include "platform/platform_global.h"

#include <QByteArray>

class QTextDocument;

namespace tolvana::rtf {

// The document as rich text the system stores: RTF in Windows-1252 bytes, as a rich-text control
// of the system writes it, and as readRtf() reads it back.
//
// It writes a font table (the document's default font first, \deff0), a colour table when a text
// has a colour of its own, and per paragraph its alignment (\pard, \qc, \qr, \qj) and its text
// with font, size (half points), bold, italic, underline, strike-out and colour. A line break
// inside a paragraph is \line, a tab \tab, a no-break space \~; every paragraph ends with \par.
// Characters of Windows-1252 beyond ASCII are \'hh; any other character is \uN (N a signed
// 16-bit unit, a character beyond the basic plane as its two surrogates) followed by a "?" for
// readers that do not know \u (\uc1). Pictures and other objects are not written.
TOLVANA_PLATFORM_EXPORT QByteArray writeRtf(const QTextDocument &document);

} // namespace tolvana::rtf
