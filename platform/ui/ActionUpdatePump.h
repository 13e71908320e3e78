#pragma once

#include "platform/platform_global.h"

#include <QPointer>
#include <cstddef>
#include <vector>

class QObject;

namespace tolvana::ui {

class Action;

// Keeps every live action's enabled, visible and checked state current: an update pass runs once
// the events of a user input have been handled (a key, a click, a focus change) and at least every
// 100 ms while the program is otherwise idle. Actions join on construction and leave on
// destruction, in any order and even in the middle of a pass. GUI thread only: actions made on
// another thread (a worker's entities) never join, so no pass reads another thread's objects and
// no other thread changes the pump's list.
class TOLVANA_PLATFORM_EXPORT ActionUpdatePump
{
public:
    static ActionUpdatePump &instance();

    ActionUpdatePump(const ActionUpdatePump &) = delete;
    ActionUpdatePump &operator=(const ActionUpdatePump &) = delete;

    // Runs a pass now. A handler that throws is reported to the log hook and the pass goes on.
    // Skipped while the application is being destroyed.
    void updateNow();
    // A pass once the events already queued have been handled; several requests make one pass.
    void schedule();
    std::size_t liveActionCount() const;

private:
    friend class Action;

    ActionUpdatePump() = default;
    ~ActionUpdatePump() = default;
    // Whether the action joined (made on the GUI thread, or while there is no application object).
    bool add(Action *action);
    void remove(Action *action);
    void ensureDriver();

    // Freed actions leave a null here while a pass runs; the holes go when the outermost pass ends.
    std::vector<Action *> m_actions;
    int m_passDepth = 0;
    bool m_hasHoles = false;
    QPointer<QObject> m_driver;
};

} // namespace tolvana::ui
