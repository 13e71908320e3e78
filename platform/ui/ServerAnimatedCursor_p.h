#pragma once

#include "platform/ui/AnimatedCursorFile.h"

#include <memory>

class QWindow;

namespace tolvana::ui {

// An animated cursor that the display steps through by itself, at the steps' rates, whatever the
// program's own thread is doing: on an X11 display, the RENDER extension's animated cursor made
// from the frames. It shows over a window once defined on it, until the toolkit sets that
// window's cursor again. GUI thread only.
class ServerAnimatedCursor
{
public:
    // None where the display cannot step cursors by itself: not an X11 display, or one without
    // animated cursors; and for a single step, which has nothing to step.
    static std::unique_ptr<ServerAnimatedCursor> create(const QList<CursorFrame> &frames,
                                                        const QList<AnimatedCursorStep> &steps);
    ~ServerAnimatedCursor();

    ServerAnimatedCursor(const ServerAnimatedCursor &) = delete;
    ServerAnimatedCursor &operator=(const ServerAnimatedCursor &) = delete;

    // Defines the cursor on the window's own X window, sent at once. Nothing for a window without
    // one.
    void showOver(QWindow *window) const;

private:
    struct Handle;
    explicit ServerAnimatedCursor(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

} // namespace tolvana::ui
