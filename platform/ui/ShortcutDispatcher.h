#pragma once

#include "platform/platform_global.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tolvana::ui {

class ActionList;

// Runs actions from the keyboard. One application-wide event filter: a key typed in a window
// goes first to the action lists registered for that window (and for any registered widget between
// the focus and the window, innermost first), in registration order; the first action with that
// shortcut that executes (updated, then enabled) takes the key. When none does the key goes on as
// usual. Text editors keep their clipboard keys, and select-all while a record is being edited.
// A window with a dispatch of its own (setWindowDispatch) has its keys decided by it instead.
// An exception from an action leaves through the application's notify(), where the shell reports
// it. GUI thread only.
class TOLVANA_PLATFORM_EXPORT ShortcutDispatcher : public QObject
{
    Q_OBJECT

public:
    static ShortcutDispatcher &instance();

    // Appends a list to the window's; it leaves when the window or the list is destroyed.
    void registerWindow(QWidget *window, ActionList *list);
    void unregisterWindow(QWidget *window);
    void unregisterList(QWidget *window, ActionList *list);
    QList<ActionList *> actionLists(const QWidget *window) const;

    // Whether a record is being edited in the window: then Ctrl+A in a text editor selects its
    // text; otherwise it goes to the actions like any other key.
    void setEditingPredicate(QWidget *window, std::function<bool()> predicate);

    // A window's own order of taking keys, used in place of its registered lists (an entity
    // window decides between actions that share a key by rules of its own). With probe true it
    // answers whether it would take the key, running nothing: the key is then claimed before
    // Qt's shortcuts and menu letters. With probe false it runs what the key stands for and
    // answers whether it took the key; a key it does not take goes on to the focused widget. It
    // sees a key once, and only keys typed in the window while no modal window is over it. The
    // rules of text editors stay in front of it, and so does a focused widget that claims a key
    // itself (accepts its ShortcutOverride: Esc undoing a pending change, a rich-text editor's
    // own keys). An empty function removes it; it goes with the window.
    using WindowDispatch = std::function<bool(QKeyCombination key, bool probe)>;
    void setWindowDispatch(QWidget *window, WindowDispatch dispatch);

    // Runs the action for a key as if typed with that widget focused; answers whether one ran
    // (for a window with its own dispatch: whether that took the key).
    bool dispatch(QWidget *focus, QKeyCombination key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Registration
    {
        QPointer<QWidget> window;
        QList<QPointer<ActionList>> lists;
        std::function<bool()> editing;
        WindowDispatch windowDispatch;
    };

    // The key event last seen at its first receiver: a key the focused widget ignores travels up
    // through its parents and passes this filter again at each.
    struct Seen
    {
        const QEvent *event = nullptr;
        int type = 0;
        QKeyCombination key;
        quint64 timestamp = 0;
        QPointer<QWidget> receiver;
    };

    ShortcutDispatcher();
    Registration &registration(QWidget *window);
    void ensureFilter();
    QList<const Registration *> chain(QWidget *focus) const;
    bool keepsKeyFromActions(QWidget *focus, QKeyCombination key) const;
    // Whether a text editor keeps the key whatever the actions say; none for keys it has no
    // rule for.
    std::optional<bool> editorKeeps(QWidget *focus, QKeyCombination key) const;
    const Registration *windowDispatchFor(QWidget *focus) const;
    bool windowTakes(const Registration &window, QWidget *focus, QKeyCombination key,
                     bool probe) const;
    bool filterForWindow(const Registration &window, QWidget *receiver, QWidget *focus,
                         QKeyEvent *event);
    bool hasActionFor(QWidget *focus, QKeyCombination key) const;

    // Asks the focused widget whether it takes the key itself (a control undoing a pending
    // change on Esc); the probe does not pass through this filter.
    bool widgetClaims(QWidget *focus, QKeyCombination key) const;

    QHash<const QWidget *, Registration> m_windows;
    bool m_filtering = false;
    mutable bool m_probing = false;
    Seen m_seen;
};

using WindowDispatch = ShortcutDispatcher::WindowDispatch;

// ShortcutDispatcher::instance().setWindowDispatch(window, dispatch).
TOLVANA_PLATFORM_EXPORT void setWindowDispatch(QWidget *window, WindowDispatch dispatch);

} // namespace tolvana::ui
