#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace tolvana::data {

namespace indexing {
enum Option {
    Descending = 1,      // every field descending, not only those named descending
    CaseInsensitive = 2, // text fields ignore case
};
}
using IndexOptions = int;

// A named order of a MemoryDataset's rows. Fields and descending fields are ";" lists; a
// descending field sorts in exactly the reverse order, so its NULLs come last.
struct TOLVANA_PLATFORM_EXPORT IndexDef
{
    QString name;
    QString fields;
    QString descendingFields;
    IndexOptions options = 0;
};

} // namespace tolvana::data
