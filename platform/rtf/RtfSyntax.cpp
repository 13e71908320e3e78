/*
 * Decides by exact name whether a control word that opens a group makes the reader drop that
 * group's text, nested groups included, since they start with a copy of its state.
 */
#include "platform/rtf/RtfSyntax_p.h"

#include <QSet>

namespace tolvana::rtf::syntax {

bool isSkippedDestination(const QByteArray &word)
{
    // Built on the first call and shared by later ones. The reader tests "fonttbl" and "colortbl"
    // before asking here; asked first, this set would have both tables skipped, and runs would
    // lose their font names and colours.
    static const QSet<QByteArray> names{"fonttbl",
                                        "colortbl",
                                        "stylesheet",
                                        "info",
                                        "pict",
                                        "object",
                                        "fldinst",
                                        "listtable",
                                        "listoverridetable",
                                        "rsidtbl",
                                        "generator",
                                        "themedata",
                                        "colorschememapping",
                                        "datastore",
                                        "latentstyles",
                                        "xmlnstbl",
                                        "header",
                                        "footer",
                                        "headerl",
                                        "headerr",
                                        "footerl",
                                        "footerr",
                                        "footnote"};
    // The lookup keeps no copy of the word, which may be a view into the bytes being read.
    return names.contains(word);
}

} // namespace tolvana::rtf::syntax
