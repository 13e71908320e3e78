#pragma once

#include <QString>

namespace tolvana::ui {

class Action;

// How an action's texts appear on what shows it: menus, tool bars, buttons.
namespace actiontext {

// "&Guardar" as shown: "Guardar"; "&&" stays one "&".
QString withoutAccelerators(const QString &caption);
// Of a hint "short|long": the tool tip and the status bar text. Without "|" both are the hint.
QString shortHint(const QString &hint);
QString longHint(const QString &hint);
// The caption with its primary shortcut after a tab, as a menu item shows it.
QString menuText(const Action &action);

} // namespace actiontext

} // namespace tolvana::ui
