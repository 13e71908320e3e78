#include "platform/ui/ServerAnimatedCursor_p.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <vector>

// The X headers come last: their macros (None, Bool, Status ...) would clash with Qt's names.
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

namespace tolvana::ui {

struct ServerAnimatedCursor::Handle
{
    Display *display = nullptr;
    Cursor cursor = 0;
};

namespace {

Display *applicationDisplay()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// One frame as an X cursor of its own; 0 when the server refuses it.
Cursor frameCursor(Display *display, const CursorFrame &frame)
{
    const QImage image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return 0;
    XcursorImage *pixels = XcursorImageCreate(image.width(), image.height());
    if (!pixels)
        return 0;
    // The hot spot must lie inside the picture.
    pixels->xhot = XcursorDim(std::clamp(frame.hotSpot.x(), 0, image.width() - 1));
    pixels->yhot = XcursorDim(std::clamp(frame.hotSpot.y(), 0, image.height() - 1));
    // Both are premultiplied ARGB in 32-bit words of the machine's order.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels->pixels + qsizetype(y) * image.width(), image.constScanLine(y),
                    size_t(image.width()) * sizeof(XcursorPixel));
    const Cursor cursor = XcursorImageLoadCursor(display, pixels);
    XcursorImageDestroy(pixels);
    return cursor;
}

} // namespace

std::unique_ptr<ServerAnimatedCursor>
ServerAnimatedCursor::create(const QList<CursorFrame> &frames,
                             const QList<AnimatedCursorStep> &steps)
{
    if (steps.size() < 2)
        return {};
    Display *display = applicationDisplay();
    if (!display || !XcursorSupportsAnim(display))
        return {};
    std::vector<Cursor> pictures;
    pictures.reserve(size_t(frames.size()));
    bool complete = true;
    for (const CursorFrame &frame : frames) {
        pictures.push_back(frameCursor(display, frame));
        complete = complete && pictures.back() != 0;
    }
    Cursor animated = 0;
    if (complete) {
        std::vector<XAnimCursor> sequence;
        sequence.reserve(size_t(steps.size()));
        for (const AnimatedCursorStep &step : steps) {
            if (step.frame < 0 || step.frame >= frames.size())
                break;
            sequence.push_back({pictures[size_t(step.frame)],
                                static_cast<unsigned long>(std::max(step.milliseconds, 1))});
        }
        if (sequence.size() == size_t(steps.size()))
            animated = XRenderCreateAnimCursor(display, int(sequence.size()), sequence.data());
    }
    // The animated cursor keeps its frames for itself.
    for (const Cursor picture : pictures)
        if (picture)
            XFreeCursor(display, picture);
    XFlush(display);
    if (!animated)
        return {};
    auto handle = std::make_unique<Handle>();
    handle->display = display;
    handle->cursor = animated;
    return std::unique_ptr<ServerAnimatedCursor>(new ServerAnimatedCursor(std::move(handle)));
}

ServerAnimatedCursor::ServerAnimatedCursor(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{}

ServerAnimatedCursor::~ServerAnimatedCursor()
{
    // Once the application is gone its connection is closing, and the server frees the cursor
    // with it.
    if (applicationDisplay() == m_handle->display) {
        XFreeCursor(m_handle->display, m_handle->cursor);
        XFlush(m_handle->display);
    }
}

void ServerAnimatedCursor::showOver(QWindow *window) const
{
    if (!window || !window->handle())
        return;
    XDefineCursor(m_handle->display, Window(window->winId()), m_handle->cursor);
    XFlush(m_handle->display);
}

} // namespace tolvana::ui
