#pragma once

#include "frames/mobrin_global.h"
#include "platform/ui/Colour.h"

#include <QFont>

// The settings every rich-text frame of the program follows. The shell sets them at start and
// whenever the user changes them; a frame reads them when its record starts or stops being
// edited, so a change reaches it at its next such moment.

// A font with the colour text takes in it, and whether an empty field starts with it.
class MOBRIN_EXPORT TRichEditDefaultFont : public QFont
{
public:
    TRichEditDefaultFont();

    bool UseIt() const { return FUseIt; }
    void SetUseIt(bool Value) { FUseIt = Value; }
    // The window's text colour unless set.
    tolvana::ui::Colour Color() const { return FColor; }
    void SetColor(tolvana::ui::Colour Value) { FColor = Value; }

private:
    bool FUseIt = false;
    tolvana::ui::Colour FColor = tolvana::ui::Colour::system(tolvana::ui::Colour::WindowText);
};

// Rich-text frames show their tool bar while their field is being edited (true at start).
MOBRIN_EXPORT bool ShowFrameToolbar();
MOBRIN_EXPORT void SetShowFrameToolbar(bool Value);

// The font an empty field takes when editing starts, while its UseIt holds. One for the process,
// from the first use to the library's unloading.
MOBRIN_EXPORT TRichEditDefaultFont &DefaultFont();
