#include "shell/ShellSeams.h"

#include "entity/DataEntity.h"
#include "platform/ui/WindowRegistry.h"
#include "visual/report/FRDummyReport.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

bool TShellConfig::Load(const QString &Section, const QString &Key, QString &Value)
{
    try {
        Value = getString(Section + QStringLiteral("/"));
        const QString path = Section + QStringLiteral("/") + Key;
        if (!exists(path))
            return false;
        Value = getString(path);
        return true;
    } catch (...) {
        return false;
    }
}

bool TShellConfig::Save(const QString &Section, const QString &Key, const QString &Value)
{
    try {
        saveString(Section + QStringLiteral("/") + Key, Value);
        return true;
    } catch (...) {
        return false;
    }
}

ShellServices defaultShellServices()
{
    ShellServices services;
    services.newEntityWindow = [](const QString &Clase) -> QWidget * {
        return FormBroker()->getForm(Clase, etMain);
    };
    services.hasEntity = [](QWidget *Window) {
        auto *form = qobject_cast<TDEBaseForm *>(Window);
        return !form || form->DataEntity() != nullptr;
    };
    services.bindWindow = [](QWidget *Window, TDataEntity *Entity, IPrefStore *Prefs) {
        if (auto *form = qobject_cast<TDEBaseForm *>(Window)) {
            form->SetPrefSave(Prefs);
            form->SetDataEntity(Entity);
        }
    };
    services.openReport = [] {
        TFRDummyReport report;
        report.Mostrar();
    };
    services.showConfiguration = [] {};
    services.showAbout = [] {};
    return services;
}
