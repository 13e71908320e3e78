#pragma once

// What the program takes from the window broker, the report broker, the configuration dialog and
// the about box, gathered in one place: the main window reaches them only through ShellServices,
// so tests put windows of their own in. The configuration dialog and the about box are not in the
// program yet: their defaults do nothing.

#include "entity/EntityDataBase.h"
#include "entity/EntityTypes.h"
#include "platform/config/TRegConfigManager.h"

#include <QString>
#include <functional>

class QWidget;
class TDataEntity;

// The program's configuration store: IConfigManager for the connection module and IPrefStore for
// the windows and modules, over the preference store under the program's key.
class TShellConfig : public tolvana::config::TRegConfigManager, public IPrefStore
{
public:
    using TRegConfigManager::TRegConfigManager;
    // Value := the default value of key Section; then, when Section holds Key, Value := it.
    bool Load(const QString &Section, const QString &Key, QString &Value) override;
    bool Save(const QString &Section, const QString &Key, const QString &Value) override;
};

// The program's database module: the connection with nothing to do when the file is missing but
// to offer its creation.
class TShellDataBase : public TEntityDataBase
{
    Q_OBJECT
public:
    using TEntityDataBase::TEntityDataBase;
    void DataBaseNotFound() override {}
};

struct ShellServices
{
    // A new window for the entity name in the main role, or null.
    std::function<QWidget *(const QString &Clase)> newEntityWindow;
    // Whether the window has an entity yet; binds it to one with the store for its preferences.
    std::function<bool(QWidget *Window)> hasEntity;
    std::function<void(QWidget *Window, TDataEntity *Entity, IPrefStore *Prefs)> bindWindow;
    // "Abrir In&forme": the preview of a saved prepared report.
    std::function<void()> openReport;
    // Hands the configuration dialog its store and applies the saved display settings.
    std::function<void(TShellConfig *Config)> configure;
    // "&Configuración" and the about box, modal.
    std::function<void()> showConfiguration;
    std::function<void()> showAbout;
};

ShellServices defaultShellServices();
