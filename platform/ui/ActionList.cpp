/*
 * Keeps actions in insertion order and answers lookups by scanning them from the front. Membership
 * is recorded twice, in the list's array and in each action's pointer back to its list, and adding
 * and removing change both together. The guards test that pointer, so an action sits in one list
 * at most, and only once.
 */
#include "platform/ui/ActionList.h"

#include "platform/ui/Action.h"

namespace tolvana::ui {

namespace {

// Folds case after dropping the markers, so "&Guardar" gives "guardar"; a lone "&" at the very end
// marks nothing and is kept.
QString comparableCaption(const QString &caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain.toCaseFolded();
}

} // namespace

ActionList::ActionList(QObject *parent) : QObject(parent) {}

ActionList::~ActionList()
{
    // Actions owned elsewhere outlive the list; the ones it owns go after this body, when their
    // pointer to the list already reads null.
    for (Action *action : std::as_const(m_actions))
        action->setActionList(nullptr);
}

void ActionList::addAction(Action *action)
{
    if (!action || action->actionList() == this)
        return;
    // The old list must let go while the action still points to it: once the pointer names this
    // list, removeAction there would return early and leave a stale entry.
    if (ActionList *previous = action->actionList())
        previous->removeAction(action);
    m_actions.append(action);
    action->setActionList(this);
    if (!action->parent())
        action->setParent(this);
}

void ActionList::removeAction(Action *action)
{
    if (!action || action->actionList() != this)
        return;
    forget(action);
    action->setActionList(nullptr);
}

void ActionList::forget(Action *action)
{
    // Compares addresses without reading the action, and leaves its back pointer alone.
    m_actions.removeOne(action);
}

Action *ActionList::find(const QString &name) const
{
    for (Action *action : m_actions) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

Action *ActionList::findByCaption(const QString &caption) const
{
    // As written ("&Guardar") or as shown ("Guardar").
    const QString wanted = caption.toCaseFolded();
    for (Action *action : m_actions) {
        if (action->caption().toCaseFolded() == wanted ||
            comparableCaption(action->caption()) == wanted)
            return action;
    }
    return nullptr;
}

QList<Action *> ActionList::actionsInCategory(const QString &category) const
{
    QList<Action *> found;
    for (Action *action : m_actions) {
        if (action->category() == category)
            found.append(action);
    }
    return found;
}

QStringList ActionList::categories() const
{
    QStringList found;
    for (Action *action : m_actions) {
        // Actions without a category add one empty string.
        if (!found.contains(action->category()))
            found.append(action->category());
    }
    return found;
}

} // namespace tolvana::ui
