#pragma once

#include "platform/platform_global.h"

#include <QCursor>
#include <optional>

namespace tolvana::ui {

// The program's screen cursor as one value that callers save and put back, in whatever order
// their work ends (the wait state, its watchdog, the busy cursor of long operations). It is kept as
// a single entry of Qt's override-cursor stack: setting replaces that entry, never pushes another,
// and clearing it removes that entry alone, leaving what other code pushed above or below it.
// GUI thread only; elsewhere, or without a GUI application, setting does nothing.

// None while the program has no override cursor of its own.
TOLVANA_PLATFORM_EXPORT std::optional<QCursor> screenCursor();
TOLVANA_PLATFORM_EXPORT void setScreenCursor(const std::optional<QCursor> &cursor);

} // namespace tolvana::ui
