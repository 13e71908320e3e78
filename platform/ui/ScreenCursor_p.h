#pragma once

namespace tolvana::ui {

// Puts the wait cursor's current frame in the screen cursor's entry, while the screen cursor is
// the wait cursor.
void refreshScreenWaitCursor();
// Whether the screen cursor is the wait cursor and on top of Qt's override stack: what shows.
bool screenWaitCursorOnTop();

} // namespace tolvana::ui
