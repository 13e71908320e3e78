#pragma once

#include "platform/platform_global.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace tolvana::ui {

class ActionList;

// Runs actions from the keyboard. One application-wide event filter: a key typed in a window
// goes first to the action lists registered for that window (and for any registered widget between
// the focus and the window, innermost first), in registration order; the first action with that
// shortcut that executes (updated, then enabled) takes the key. When none does the key goes on as
// usual. Text editors keep their clipboard keys, and select-all while a record is being edited.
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

    // Runs the action for a key as if typed with that widget focused; answers whether one ran.
    bool dispatch(QWidget *focus, QKeyCombination key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Registration
    {
        QPointer<QWidget> window;
        QList<QPointer<ActionList>> lists;
        std::function<bool()> editing;
    };

    ShortcutDispatcher();
    Registration &registration(QWidget *window);
    void ensureFilter();
    QList<const Registration *> chain(QWidget *focus) const;
    bool keepsKeyFromActions(QWidget *focus, QKeyCombination key) const;
    bool hasActionFor(QWidget *focus, QKeyCombination key) const;

    // Asks the focused widget whether it takes the key itself (a control undoing a pending
    // change on Esc); the probe does not pass through this filter.
    bool widgetClaims(QWidget *focus, QKeyCombination key) const;

    QHash<const QWidget *, Registration> m_windows;
    bool m_filtering = false;
    mutable bool m_probing = false;
};

} // namespace tolvana::ui
