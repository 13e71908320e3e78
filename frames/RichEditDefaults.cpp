#include "frames/RichEditDefaults.h"

namespace {

bool g_showFrameToolbar = true;

} // namespace

TRichEditDefaultFont::TRichEditDefaultFont() = default;

bool ShowFrameToolbar()
{
    return g_showFrameToolbar;
}

void SetShowFrameToolbar(bool Value)
{
    g_showFrameToolbar = Value;
}

TRichEditDefaultFont &DefaultFont()
{
    // Made at first use, once a font can be: before the application exists there is none.
    static TRichEditDefaultFont font;
    return font;
}
