#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace tolvana::ui {

namespace {

// GUI thread only, so a plain counter.
int g_depth = 0;

bool canSetCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

} // namespace

WaitCursor::WaitCursor() : m_counted(canSetCursor())
{
    if (m_counted && g_depth++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (m_counted && --g_depth == 0)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace tolvana::ui
