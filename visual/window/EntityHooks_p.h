#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"

class TDataEntity;
class TDEBaseForm;

// The entity's single-cast handlers (its action list's update, its sort action, its data-set
// change, sort change and print events) are shared by every window bound to it. The first window
// to bind keeps the entity's own handlers and installs one set that serves all of them; the last
// one to leave puts the entity's own back. So windows bound to one instance, unbound in any order
// or destroyed, never restore a handler of another window or leave one pointing at a freed window.
namespace tolvana::window {

void attachWindow(TDataEntity *entity, TDEBaseForm *window);
void detachWindow(TDataEntity *entity, TDEBaseForm *window);
// The window prints the entity (its print event reaches it) or no longer does.
void setPrinting(TDataEntity *entity, TDEBaseForm *window, bool printing);
// Another window still has the entity bound.
bool boundElsewhere(const TDataEntity *entity, const TDEBaseForm *window);
// The entity's own handlers, as they were before the first window bound it.
tolvana::ui::ActionList::UpdateHandler ownActionsUpdate(const TDataEntity *entity);

} // namespace tolvana::window
