#pragma once

#include "platform/platform_global.h"

class QWidget;

namespace tolvana::ui {

enum class ModalResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7
};

// Modal showing of any window, main windows included (QMainWindow has no exec()). One window is
// shown modelessly from a menu and modally to pick a record, so modality is lent to the window
// only for the showing. GUI thread only.

// Shows the window application-modal and waits, processing events, until a result is set or the
// window is closed or hidden some other way (Cancel) or destroyed (Cancel; the window is not
// touched again). Afterwards the window is hidden and has its modality back. The result starts as
// None. Throws std::logic_error for a window that is already visible or shown modally: the
// showing would have nothing to end it that the caller could tell apart. A null window answers
// None.
TOLVANA_PLATFORM_EXPORT ModalResult showModal(QWidget *window);

// While the window is shown modally, a result other than None ends the showing by closing the
// window through close(), so its close query (closeEvent) runs; when that refuses (ignores the
// event) the result goes back to None and the showing goes on. Otherwise it only stores the
// result.
TOLVANA_PLATFORM_EXPORT void setModalResult(QWidget *window, ModalResult result);
TOLVANA_PLATFORM_EXPORT ModalResult modalResult(const QWidget *window);

// Whether a showModal() of this window is under way and has not been ended.
TOLVANA_PLATFORM_EXPORT bool isShownModal(const QWidget *window);

} // namespace tolvana::ui
