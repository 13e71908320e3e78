#pragma once

#include "platform/platform_global.h"

#include <QString>

class QWidget;

namespace tolvana::ui {

// The program's wait cursor: the platform's hourglass, unless an animated cursor file replaces
// it. Then its frames show in turn, at the file's rates, wherever the hourglass would: as the
// screen cursor whenever that is set to Qt::WaitCursor (see ScreenCursor.h, WaitCursor.h) and
// over the widgets given to showWaitCursorOver. The frames run only while one of them shows.
// GUI thread only; elsewhere, or without a GUI application, these do nothing.

// Loads the file (see AnimatedCursorFile.h) as the wait cursor. False when it cannot be read;
// the wait cursor is then the hourglass.
TOLVANA_PLATFORM_EXPORT bool loadWaitCursor(const QString &FileName);
// The hourglass again.
TOLVANA_PLATFORM_EXPORT void useHourglass();
// The widget's own cursor is the wait cursor, and follows its frames, from now on.
TOLVANA_PLATFORM_EXPORT void showWaitCursorOver(QWidget *Widget);

} // namespace tolvana::ui
