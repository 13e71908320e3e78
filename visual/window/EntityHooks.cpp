/*
 * Lets several windows share an entity whose events hold a single handler each. A registry keyed
 * by entity keeps the replaced handlers and the lists of bound and printing windows. The installed
 * handlers look the record up on each call and pass the event to every live window or, for the
 * sort action and printing, to one leading window. Binding saves before installing, and unbinding
 * restores before the record is dropped. The print handler is swapped separately, while some
 * window prints.
 */
#include "entity/DataEntity.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/EntityHooks_p.h"

#include <QHash>
#include <QPointer>

namespace tolvana::window {

namespace {

struct Hooks
{
    QList<QPointer<TDEBaseForm>> windows; // in binding order
    QList<QPointer<TDEBaseForm>> printing;
    ui::ActionList::UpdateHandler actionsUpdate;
    ui::Action::Handler sortExecute;
    TNotifyEvent dataSetChange;
    TNotifyEvent sortChange;
    TNotifyEvent print;
};

QHash<const TDataEntity *, Hooks> &registry()
{
    static QHash<const TDataEntity *, Hooks> hooks;
    return hooks;
}

Hooks *hooksOf(const TDataEntity *entity)
{
    // The pointer leads into the hash: an insertion or removal in the registry can invalidate it,
    // so callers finish with it first.
    auto it = registry().find(entity);
    return it == registry().end() ? nullptr : &it.value();
}

QList<TDEBaseForm *> liveWindows(const QList<QPointer<TDEBaseForm>> &list)
{
    QList<TDEBaseForm *> out;
    for (const auto &w : list)
        if (w)
            out.append(w);
    return out;
}

// The window that acts for the entity: the active one among them, else the last bound.
TDEBaseForm *leading(const QList<QPointer<TDEBaseForm>> &list)
{
    const QList<TDEBaseForm *> live = liveWindows(list);
    for (TDEBaseForm *w : live)
        if (w->isActiveWindow())
            return w;
    return live.isEmpty() ? nullptr : live.last();
}

// The handlers capture the entity alone, not a window or record, so they stay usable as windows
// come and go.
void install(TDataEntity *entity)
{
    entity->Actions->onUpdate = [entity](ui::Action &action, bool &handled) {
        Hooks *hooks = hooksOf(entity);
        if (!hooks)
            return;
        // Each window locks its own grid and controls; copies, since a handler may unbind.
        for (TDEBaseForm *w : liveWindows(hooks->windows))
            w->ActionsUpdate(action, handled);
    };
    entity->AOrdenar->onExecute = [entity](ui::Action &) {
        if (Hooks *hooks = hooksOf(entity))
            if (TDEBaseForm *w = leading(hooks->windows))
                w->OrdenarExecute();
    };
    entity->OnDataSetChange = [entity](TDataEntity *sender) {
        if (Hooks *hooks = hooksOf(entity))
            for (TDEBaseForm *w : liveWindows(hooks->windows))
                w->DataSetChanged(sender);
    };
    entity->OnSortChange = [entity](TDataEntity *sender) {
        if (Hooks *hooks = hooksOf(entity))
            for (TDEBaseForm *w : liveWindows(hooks->windows))
                w->SortChanged(sender);
    };
}

void restore(TDataEntity *entity, Hooks &hooks)
{
    entity->Actions->onUpdate = hooks.actionsUpdate;
    entity->AOrdenar->onExecute = hooks.sortExecute;
    entity->OnDataSetChange = hooks.dataSetChange;
    entity->OnSortChange = hooks.sortChange;
    // When the list has run empty, setPrinting() has already put the entity's print handler back.
    if (!hooks.printing.isEmpty())
        entity->setOnPrint(hooks.print);
}

void prune(QList<QPointer<TDEBaseForm>> &list, const TDEBaseForm *window)
{
    list.removeIf([window](const QPointer<TDEBaseForm> &w) { return !w || w == window; });
}

} // namespace

void attachWindow(TDataEntity *entity, TDEBaseForm *window)
{
    auto &all = registry();
    auto it = all.find(entity);
    if (it == all.end()) {
        // Copied before install() runs, or the shared handlers would be kept as the entity's own
        // and later restored onto it.
        Hooks hooks;
        hooks.actionsUpdate = entity->Actions->onUpdate;
        hooks.sortExecute = entity->AOrdenar->onExecute;
        hooks.dataSetChange = entity->OnDataSetChange;
        hooks.sortChange = entity->OnSortChange;
        hooks.print = entity->OnPrint;
        it = all.insert(entity, hooks);
        install(entity);
        // An entity freed while bound takes its record with it.
        QObject::connect(entity, &QObject::destroyed, [entity] { registry().remove(entity); });
    }
    // Binding the same window twice leaves one entry, moved to the end, where leading() falls back
    // when no window is active.
    prune(it->windows, window);
    it->windows.append(window);
}

void detachWindow(TDataEntity *entity, TDEBaseForm *window)
{
    Hooks *hooks = hooksOf(entity);
    if (!hooks)
        return;
    prune(hooks->windows, window);
    // Has to run while the record exists: once it is removed, setPrinting() returns without doing
    // anything.
    setPrinting(entity, window, false);
    if (!hooks->windows.isEmpty())
        return;
    restore(entity, *hooks);
    registry().remove(entity);
}

void setPrinting(TDataEntity *entity, TDEBaseForm *window, bool printing)
{
    Hooks *hooks = hooksOf(entity);
    if (!hooks)
        return;
    // Read before pruning, so a list holding only a freed window counts as printing, and emptying
    // it puts the entity's handler back.
    const bool was = !hooks->printing.isEmpty();
    prune(hooks->printing, window);
    if (printing)
        hooks->printing.append(window);
    if (!hooks->printing.isEmpty() && !was) {
        entity->setOnPrint([entity](TDataEntity *sender) {
            if (Hooks *h = hooksOf(entity))
                if (TDEBaseForm *w = leading(h->printing))
                    w->Imprimir(sender);
        });
    } else if (hooks->printing.isEmpty() && was) {
        entity->setOnPrint(hooks->print);
    }
}

bool boundElsewhere(const TDataEntity *entity, const TDEBaseForm *window)
{
    const Hooks *hooks = hooksOf(entity);
    if (!hooks)
        return false;
    for (const auto &w : hooks->windows)
        if (w && w != window)
            return true;
    return false;
}

ui::ActionList::UpdateHandler ownActionsUpdate(const TDataEntity *entity)
{
    const Hooks *hooks = hooksOf(entity);
    // An entity that no window has bound gives an empty handler, not its current one.
    return hooks ? hooks->actionsUpdate : ui::ActionList::UpdateHandler();
}

} // namespace tolvana::window
