#pragma once

#include "platform/platform_global.h"

class QAbstractButton;
class QAction;
class QObject;

namespace tolvana::ui {

class Action;

// Links a control a window designed (a push button, a tool button, a menu item) to an action that
// may belong to another object, the entity a window is bound to: while linked the control shows
// the action's caption (its "&" letter included), enabled, visible and checked state and its hint
// (tool tip and status bar text), and clicking or choosing it executes the action. A menu item
// also shows the action's primary shortcut after a tab; no key is ever registered with Qt (the
// window's dispatcher runs the keys). A tool button keeps its drop-down menu. A null action
// unlinks, leaving the control as it was last shown; linking again replaces the previous link.
// The link goes away with whichever of the two is destroyed first. GUI thread only.
TOLVANA_PLATFORM_EXPORT void linkAction(QAbstractButton *button, Action *action);
TOLVANA_PLATFORM_EXPORT void linkAction(QAction *item, Action *action);

// The action a control is linked to; null when none (or when it has been destroyed).
TOLVANA_PLATFORM_EXPORT Action *linkedAction(const QObject *component);

} // namespace tolvana::ui
