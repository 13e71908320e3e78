#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QString>

namespace tolvana::rtf {

// Whether the bytes are an RTF document (they begin with "{\rtf", after any blanks).
TOLVANA_PLATFORM_EXPORT bool isRtf(const QByteArray &data);

// The plain text of an RTF document, as a rich-text control shows it: groups, control words and
// symbols read and dropped; \par and \line as line breaks ("\n"), \tab as a tab; \'hh as the
// Windows-1252 character; \uN as that character, skipping the \ucN (default 1) fallback characters
// after it; \{ \} \\ as themselves, \~ as a no-break space, \- dropped, \_ as a hyphen;
// destinations (font and colour tables, style sheets, information, pictures, and every \* group)
// skipped. A trailing line break is dropped. Bytes that are not RTF are read as Windows-1252 text,
// with CR LF and a lone CR as line breaks.
TOLVANA_PLATFORM_EXPORT QString plainText(const QByteArray &data);

} // namespace tolvana::rtf
