#pragma once

#include "platform/platform_global.h"

#include <QString>

class QWidget;

namespace tolvana::ui {

// The program's wait cursor: the platform's hourglass, unless an animated cursor file replaces
// it. Then its frames show wherever the hourglass would: as the screen cursor whenever that is set
// to Qt::WaitCursor (see ScreenCursor.h, WaitCursor.h) and over the widgets given to
// showWaitCursorOver. On an X11 display with animated cursors (RENDER) the display steps the
// frames at the file's rates, also while a wait holds the program's thread; the windows showing
// the wait cursor carry the display's cursor (for a widget given to showWaitCursorOver, when it is
// a window). Elsewhere the frames are stepped by a timer of the program's thread, so they stand
// while a wait holds it. The frames run only while one of them shows. GUI thread only; elsewhere,
// or without a GUI application, these do nothing.

// Loads the file (see AnimatedCursorFile.h) as the wait cursor. False when it cannot be read;
// the wait cursor is then the hourglass.
TOLVANA_PLATFORM_EXPORT bool loadWaitCursor(const QString &FileName);
// The hourglass again.
TOLVANA_PLATFORM_EXPORT void useHourglass();
// The widget's own cursor is the wait cursor, and follows its frames, from now on.
TOLVANA_PLATFORM_EXPORT void showWaitCursorOver(QWidget *Widget);

} // namespace tolvana::ui
