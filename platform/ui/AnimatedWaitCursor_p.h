#pragma once

#include <QCursor>

namespace tolvana::ui {

// The wait cursor as it shows now: the frame of the current step, or the hourglass.
QCursor currentWaitCursor();
// Whether the screen cursor is the wait cursor now: its frames run while it is.
void setScreenShowsWaitCursor(bool Shows);
// The override stack was changed: the toolkit has set its cursor on every window again.
void overrideCursorsApplied();

} // namespace tolvana::ui
