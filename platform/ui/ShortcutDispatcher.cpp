#include "platform/ui/ShortcutDispatcher.h"

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tolvana::ui {

namespace {

QPointer<ShortcutDispatcher> g_dispatcher;

QKeyCombination keyOf(const QKeyEvent *event)
{
    // The keypad flag is dropped: Ins, Supr and Intro of the keypad are the same commands.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeyCombination(modifiers, Qt::Key(event->key()));
}

bool isModifierOnly(Qt::Key key)
{
    switch (key) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return key == 0;
    }
}

// The shortcuts a typed key stands for.
QList<QKeyCombination> meanings(QKeyCombination key)
{
    QList<QKeyCombination> all{key};
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    const Qt::Key k = key.key();
    if (k == Qt::Key_Enter)
        all.append(QKeyCombination(modifiers, Qt::Key_Return));
    else if (k == Qt::Key_Return)
        all.append(QKeyCombination(modifiers, Qt::Key_Enter));
    // A symbol that needs Shift on this layout ("+" on many) still matches "Ctrl++"; letters keep
    // Shift, which is what tells Ctrl+Shift+A from Ctrl+A.
    const bool symbol = k >= 0x21 && k <= 0x7e && !(k >= Qt::Key_A && k <= Qt::Key_Z);
    if (symbol && modifiers.testFlag(Qt::ShiftModifier))
        all.append(QKeyCombination(modifiers & ~Qt::ShiftModifier, k));
    return all;
}

bool isTextEditor(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
        qobject_cast<const QPlainTextEdit *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

// A key belongs to the widget that has the focus in the receiver's window: the receiver is a
// parent while an ignored key travels up, and the decision must not change on the way.
QWidget *focusFor(QWidget *receiver)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == receiver->window())
        return focus;
    return receiver;
}

// Keys of a window under a modal one belong to the modal one, even when sent to the window
// directly.
bool isBlockedByModal(const QWidget *window)
{
    const QWidget *modal = QApplication::activeModalWidget();
    if (!window || !modal)
        return false;
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == modal)
            return false; // the modal window itself, or a window of its own
    }
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    for (const QWidget *w = modal->parentWidget(); w; w = w->parentWidget()) {
        if (w->window() == window)
            return true;
    }
    return false;
}

} // namespace

ShortcutDispatcher &ShortcutDispatcher::instance()
{
    if (!g_dispatcher)
        g_dispatcher = new ShortcutDispatcher;
    return *g_dispatcher;
}

ShortcutDispatcher::ShortcutDispatcher() : QObject(QCoreApplication::instance())
{
    ensureFilter();
}

void ShortcutDispatcher::ensureFilter()
{
    if (m_filtering || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_filtering = true;
}

ShortcutDispatcher::Registration &ShortcutDispatcher::registration(QWidget *window)
{
    auto it = m_windows.find(window);
    if (it == m_windows.end()) {
        it = m_windows.insert(window, Registration{window, {}, {}, {}});
        connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
    }
    return *it;
}

void ShortcutDispatcher::registerWindow(QWidget *window, ActionList *list)
{
    if (!window || !list)
        return;
    ensureFilter();
    Registration &entry = registration(window);
    entry.lists.removeIf([](const QPointer<ActionList> &l) { return l.isNull(); });
    if (!entry.lists.contains(list))
        entry.lists.append(list);
}

void ShortcutDispatcher::unregisterWindow(QWidget *window)
{
    if (m_windows.remove(window))
        disconnect(window, &QObject::destroyed, this, nullptr);
}

void ShortcutDispatcher::unregisterList(QWidget *window, ActionList *list)
{
    auto it = m_windows.find(window);
    if (it != m_windows.end())
        it->lists.removeAll(list);
}

QList<ActionList *> ShortcutDispatcher::actionLists(const QWidget *window) const
{
    QList<ActionList *> lists;
    const auto it = m_windows.constFind(window);
    if (it == m_windows.cend())
        return lists;
    for (const QPointer<ActionList> &list : it->lists) {
        if (list)
            lists.append(list);
    }
    return lists;
}

void ShortcutDispatcher::setEditingPredicate(QWidget *window, std::function<bool()> predicate)
{
    if (!window)
        return;
    ensureFilter();
    registration(window).editing = std::move(predicate);
}

void ShortcutDispatcher::setWindowDispatch(QWidget *window, WindowDispatch dispatch)
{
    if (!window)
        return;
    ensureFilter();
    registration(window).windowDispatch = std::move(dispatch);
}

QList<const ShortcutDispatcher::Registration *> ShortcutDispatcher::chain(QWidget *focus) const
{
    QList<const Registration *> found;
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        const auto it = m_windows.constFind(w);
        if (it != m_windows.cend())
            found.append(&*it);
        if (w->isWindow())
            break;
    }
    return found;
}

bool ShortcutDispatcher::widgetClaims(QWidget *focus, QKeyCombination key) const
{
    QKeyEvent probe(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
    probe.ignore();
    m_probing = true;
    QCoreApplication::sendEvent(focus, &probe);
    m_probing = false;
    return probe.isAccepted();
}

bool ShortcutDispatcher::keepsKeyFromActions(QWidget *focus, QKeyCombination key) const
{
    // Esc first undoes what the focused control holds pending; only a second Esc reaches the
    // window's actions.
    if (key.key() == Qt::Key_Escape && key.keyboardModifiers() == Qt::NoModifier && focus)
        return widgetClaims(focus, key);
    return editorKeeps(focus, key).value_or(false);
}

std::optional<bool> ShortcutDispatcher::editorKeeps(QWidget *focus, QKeyCombination key) const
{
    if (!isTextEditor(focus) || key.keyboardModifiers() != Qt::ControlModifier)
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
        return true;
    case Qt::Key_A:
        for (const Registration *entry : chain(focus)) {
            if (entry->editing) {
                const auto editing = entry->editing;
                return editing();
            }
        }
        return false;
    default:
        return std::nullopt;
    }
}

const ShortcutDispatcher::Registration *ShortcutDispatcher::windowDispatchFor(QWidget *focus) const
{
    if (!focus)
        return nullptr;
    const auto it = m_windows.constFind(focus->window());
    return it != m_windows.cend() && it->windowDispatch ? &*it : nullptr;
}

bool ShortcutDispatcher::windowTakes(const Registration &window, QWidget *focus,
                                     QKeyCombination key, bool probe) const
{
    if (isModifierOnly(key.key()) || isBlockedByModal(window.window))
        return false;
    // A text editor's rules are final for its keys: a line edit claims select-all for itself,
    // which must not keep Ctrl+A from adding while browsing. Any other key the focused widget
    // claims (accepts its ShortcutOverride for) stays with it: asked here rather than after it,
    // because this filter sees the key before the widget does, whatever other filters do.
    if (const std::optional<bool> keeps = editorKeeps(focus, key)) {
        if (*keeps)
            return false;
    } else if (widgetClaims(focus, key)) {
        return false;
    }
    // Copied: the dispatch may replace itself or close the window.
    const WindowDispatch dispatch = window.windowDispatch;
    for (QKeyCombination k : meanings(key)) {
        if (dispatch(k, probe))
            return true;
    }
    return false;
}

bool ShortcutDispatcher::hasActionFor(QWidget *focus, QKeyCombination key) const
{
    if (!focus || isModifierOnly(key.key()) || keepsKeyFromActions(focus, key))
        return false;
    const QList<QKeyCombination> keys = meanings(key);
    for (const Registration *entry : chain(focus)) {
        for (const QPointer<ActionList> &list : entry->lists) {
            if (!list)
                continue;
            for (const Action *action : *list) {
                for (QKeyCombination k : keys) {
                    if (action->hasShortcut(k))
                        return true;
                }
            }
        }
    }
    return false;
}

bool ShortcutDispatcher::dispatch(QWidget *focus, QKeyCombination key)
{
    if (const Registration *window = windowDispatchFor(focus))
        return windowTakes(*window, focus, key, false);
    if (!focus || isModifierOnly(key.key()) || keepsKeyFromActions(focus, key))
        return false;
    // Gathered before any runs: an action may close the window, free lists or register others.
    QList<QPointer<Action>> candidates;
    const QList<QKeyCombination> keys = meanings(key);
    for (const Registration *entry : chain(focus)) {
        for (const QPointer<ActionList> &list : entry->lists) {
            if (!list)
                continue;
            for (Action *action : *list) {
                for (QKeyCombination k : keys) {
                    if (action->hasShortcut(k)) {
                        candidates.append(action);
                        break;
                    }
                }
            }
        }
    }
    for (const QPointer<Action> &action : std::as_const(candidates)) {
        if (action && action->execute())
            return true;
    }
    return false;
}

bool ShortcutDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || m_windows.isEmpty() ||
        !watched->isWidgetType() || m_probing)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    auto *receiver = static_cast<QWidget *>(watched);
    QWidget *focus = focusFor(receiver);
    if (const Registration *window = windowDispatchFor(focus))
        return filterForWindow(*window, receiver, focus, keyEvent);
    const QKeyCombination key = keyOf(keyEvent);
    if (type == QEvent::ShortcutOverride) {
        // Claimed so that no shortcut of Qt's takes a key an action has: the key press then
        // arrives here, where the action runs.
        if (!hasActionFor(focus, key))
            return false;
        keyEvent->accept();
        return true;
    }
    if (!dispatch(focus, key))
        return false;
    keyEvent->accept();
    return true;
}

bool ShortcutDispatcher::filterForWindow(const Registration &window, QWidget *receiver,
                                         QWidget *focus, QKeyEvent *event)
{
    const QKeyCombination key = keyOf(event);
    const bool propagated = m_seen.event == event && m_seen.type == event->type() &&
                            m_seen.key == key && m_seen.timestamp == event->timestamp() &&
                            m_seen.receiver && m_seen.receiver != receiver &&
                            receiver->isAncestorOf(m_seen.receiver);
    if (propagated)
        return false;
    m_seen = Seen{event, event->type(), key, event->timestamp(), receiver};
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted already by a filter that ran before this one: that claim stands.
        if (event->isAccepted() || !windowTakes(window, focus, key, true))
            return false;
        event->accept();
        return true;
    }
    if (!windowTakes(window, focus, key, false))
        return false;
    event->accept();
    return true;
}

void setWindowDispatch(QWidget *window, WindowDispatch dispatch)
{
    ShortcutDispatcher::instance().setWindowDispatch(window, std::move(dispatch));
}

} // namespace tolvana::ui
