#pragma once

#include "platform/platform_global.h"

#include <functional>

class QWidget;

namespace tolvana::ui {

// Runs Then once the window Window belongs to is on the screen: exposed by the window system, or
// minimised by it before that (a window started minimised is never exposed until restored). Then
// runs from the event loop, never inside the call, and not at all when the window goes first.
//
// A window is put on the screen after its show event, so the windows shown from that event would
// be mapped before it and the window manager would stack it above them, the active one: the
// windows a show opens along with it wait here. GUI thread only.
TOLVANA_PLATFORM_EXPORT void whenExposed(QWidget *Window, std::function<void()> Then);

} // namespace tolvana::ui
