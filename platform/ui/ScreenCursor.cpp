#include "platform/ui/ScreenCursor.h"

#include "platform/ui/AnimatedWaitCursor_p.h"
#include "platform/ui/ScreenCursor_p.h"

#include <QGuiApplication>
#include <QList>
#include <QThread>

namespace tolvana::ui {

namespace {

// The cursor set, what our entry shows for it (the wait cursor's current frame for the wait
// cursor), and how many entries were below it when it was pushed: Qt shows only the top of the
// stack, so our entry is found again by its depth. GUI thread only, so plain variables.
std::optional<QCursor> g_cursor;
QCursor g_shown;
qsizetype g_below = 0;

bool isWait(const std::optional<QCursor> &cursor)
{
    return cursor && cursor->shape() == Qt::WaitCursor;
}

bool canSetCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Takes the whole stack off, top first. Nothing is drawn in between: no event is processed until
// it is pushed back.
QList<QCursor> takeStack()
{
    QList<QCursor> taken;
    while (const QCursor *top = QGuiApplication::overrideCursor()) {
        taken.append(*top);
        QGuiApplication::restoreOverrideCursor();
    }
    return taken;
}

void pushBack(const QList<QCursor> &taken)
{
    for (auto it = taken.crbegin(); it != taken.crend(); ++it)
        QGuiApplication::setOverrideCursor(*it);
    overrideCursorsApplied();
}

// Index of our entry in a stack taken top first; -1 when other code has removed it (a restore
// more than it pushed), which leaves nothing of ours to replace.
qsizetype ourIndex(const QList<QCursor> &taken)
{
    if (!g_cursor)
        return -1;
    const qsizetype index = taken.size() - 1 - g_below;
    if (index < 0 || taken.at(index) != g_shown)
        return -1;
    return index;
}

} // namespace

std::optional<QCursor> screenCursor()
{
    if (g_cursor && canSetCursor()) {
        const QList<QCursor> taken = takeStack();
        if (ourIndex(taken) < 0) {
            g_cursor.reset();
            setScreenShowsWaitCursor(false);
        }
        pushBack(taken);
    }
    return g_cursor;
}

void setScreenCursor(const std::optional<QCursor> &cursor)
{
    if (!canSetCursor())
        return;
    // The frames run from the first step whenever the wait cursor begins to show.
    setScreenShowsWaitCursor(isWait(cursor));
    QList<QCursor> taken = takeStack();
    const qsizetype index = ourIndex(taken);
    if (index >= 0)
        taken.removeAt(index);
    if (cursor) {
        // Where ours was, or on top when it is new; what others pushed after it stays above it.
        const qsizetype at = index >= 0 ? index : 0;
        g_shown = isWait(cursor) ? currentWaitCursor() : *cursor;
        taken.insert(at, g_shown);
        g_below = taken.size() - 1 - at;
    }
    g_cursor = cursor;
    pushBack(taken);
}

bool screenWaitCursorOnTop()
{
    const QCursor *top = QGuiApplication::overrideCursor();
    return isWait(g_cursor) && top && *top == g_shown;
}

void refreshScreenWaitCursor()
{
    if (!isWait(g_cursor) || !canSetCursor())
        return;
    QList<QCursor> taken = takeStack();
    const qsizetype index = ourIndex(taken);
    if (index < 0) {
        g_cursor.reset();
        setScreenShowsWaitCursor(false);
    } else {
        g_shown = currentWaitCursor();
        taken[index] = g_shown;
    }
    pushBack(taken);
}

} // namespace tolvana::ui
