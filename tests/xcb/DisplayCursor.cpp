/*
 * Opens an X connection of its own, moves the pointer over a window and reads the cursor image
 * back from the server through XFixes. A failed connection is kept as a null display, which each
 * method checks before it calls X.
 */
#include "tests/xcb/DisplayCursor.h"

#include <QDeadlineTimer>
#include <QThread>

// The X headers come last: their macros would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tolvana::test {

struct DisplayCursor::Connection
{
    Display *display = nullptr;
};

DisplayCursor::DisplayCursor() : m_connection(std::make_unique<Connection>())
{
    m_connection->display = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    // A display without XFixes cannot give its cursor image, so it counts as not open.
    if (m_connection->display && !XFixesQueryExtension(m_connection->display, &event, &error)) {
        XCloseDisplay(m_connection->display);
        m_connection->display = nullptr;
    }
}

DisplayCursor::~DisplayCursor()
{
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

bool DisplayCursor::isOpen() const
{
    return m_connection->display != nullptr;
}

bool DisplayCursor::pointAt(quint64 Window, int Milliseconds)
{
    Display *display = m_connection->display;
    if (!display)
        return false;
    const QDeadlineTimer deadline(Milliseconds);
    XWindowAttributes attributes{};
    while (!XGetWindowAttributes(display, ::Window(Window), &attributes) ||
           attributes.map_state != IsViewable) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    // With no source window the pointer moves from wherever it is; a 240x160 window puts it at
    // 120, 80.
    XWarpPointer(display, 0, ::Window(Window), 0, 0, 0, 0, attributes.width / 2,
                 attributes.height / 2);
    // Waits until the server has handled the move, so a cursor read afterwards is not taken too
    // early.
    XSync(display, False);
    return true;
}

QRgb DisplayCursor::middleColour()
{
    if (!m_connection->display)
        return 0;
    XFixesCursorImage *image = XFixesGetCursorImage(m_connection->display);
    if (!image)
        return 0;
    QRgb colour = 0;
    // Pixels run row by row: in a 24x24 image the middle is 12 * 24 + 12 = 300.
    if (image->width > 0 && image->height > 0)
        colour = QRgb(image->pixels[(image->height / 2) * image->width + image->width / 2]);
    XFree(image);
    return colour;
}

} // namespace tolvana::test
