#pragma once

namespace tolvana::ui {

// Puts the wait cursor's current frame in the screen cursor's entry, while the screen cursor is
// the wait cursor.
void refreshScreenWaitCursor();

} // namespace tolvana::ui
