#include "platform/ui/WaitCursor.h"

#include "platform/ui/ScreenCursor.h"

#include <QGuiApplication>
#include <QThread>
#include <utility>

namespace tolvana::ui {

namespace {

// GUI thread only, so plain variables. The saved cursor is shared: the last one to go puts it
// back, whichever one saved it.
int g_depth = 0;
std::optional<QCursor> g_saved;

bool canSetCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

WaitCursor::WaitCursor() : m_counted(canSetCursor())
{
    if (m_counted && g_depth++ == 0) {
        g_saved = screenCursor();
        setScreenCursor(QCursor(Qt::WaitCursor));
    }
}

WaitCursor::~WaitCursor()
{
    if (m_counted && --g_depth == 0)
        setScreenCursor(std::exchange(g_saved, std::nullopt));
}

} // namespace tolvana::ui
