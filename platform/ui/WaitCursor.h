#pragma once

#include "platform/platform_global.h"

namespace tolvana::ui {

// Shows the busy cursor while it lives. Nested ones share one hourglass: the first saves the
// screen cursor (see ScreenCursor.h) and the last to go puts it back, so busy cursors and the
// wait state of the entity windows save and restore one value. Does nothing outside the GUI
// thread or without a GUI application.
class TOLVANA_PLATFORM_EXPORT WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();

    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_counted;
};

} // namespace tolvana::ui
