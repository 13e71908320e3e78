#pragma once

// What the program takes from the window broker, the report broker and the configuration dialog,
// gathered in one place: the main window reaches them only through ShellServices,
// so tests put windows of their own in.

#include "shell/config/QDatabase.h"
#include "shell/config/QuimbraConfigManager.h"

#include <QString>
#include <functional>

class QWidget;
class TConfiguracionForm;
class TDataEntity;

// The program's configuration store (IConfigManager for the connection module, IPrefStore for
// the windows and modules) and its database module.
using TShellConfig = TQuimbraConfigManager;
using TShellDataBase = TDataBase;

struct ShellServices
{
    // A new window for the entity name in the main role, or null.
    std::function<QWidget *(const QString &Clase)> newEntityWindow;
    // Whether the window has an entity yet; binds it to one with the store for its preferences.
    std::function<bool(QWidget *Window)> hasEntity;
    std::function<void(QWidget *Window, TDataEntity *Entity, IPrefStore *Prefs)> bindWindow;
    // "Abrir In&forme": the preview of a saved prepared report.
    std::function<void()> openReport;
    // The program's one configuration dialog, made on first use and kept for the program's life
    // (it holds the modules' pages); null when there is none.
    std::function<TConfiguracionForm *()> configurationForm;
};

ShellServices defaultShellServices();
