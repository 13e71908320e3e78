#pragma once

#include "platform/platform_global.h"

namespace tolvana::ui {

// Shows the busy cursor while it lives. Nested ones share one override: the cursor comes back when
// the outermost goes. Does nothing outside the GUI thread or without a GUI application.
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
