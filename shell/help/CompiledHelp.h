#pragma once

#include <QString>

namespace tolvana::shell {

// What a downloaded file is, judged by the header a compiled help file opens with ("ITSF", its
// version, where its sections lie) and the whole file's size that its first header section gives.
enum class CompiledHelpState {
    Whole,      // the header is sound and the file is exactly as long as it says
    Incomplete, // what is there is the start of a help file (its header so far is sound), short
                // of the size it says: more of it may still come
    NotHelp,    // nothing, no help file, or one that goes on past its own end
};

// Reads only the file's header and its first section; the file is not kept open.
CompiledHelpState compiledHelpState(const QString &fileName);

} // namespace tolvana::shell
