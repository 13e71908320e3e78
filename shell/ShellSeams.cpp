#include "shell/ShellSeams.h"

#include "entity/DataEntity.h"
#include "platform/ui/WindowRegistry.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/ConfigurationChanged.h"
#include "visual/report/FRDummyReport.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QPointer>
#include <memory>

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
    // One configuration dialog for the program's life, handed the store at the start; its
    // change handler runs once then, so the saved display settings apply from the start.
    auto form = std::make_shared<QPointer<TConfiguracionForm>>();
    services.configure = [form](TShellConfig *Config) {
        if (!*form) {
            *form = new TConfiguracionForm;
            tolvana::ui::ownForApplication(form->data());
        }
        TConfiguracionForm *dialog = form->data();
        dialog->SetConfigManager(Config);
        dialog->setOnConfigChange([dialog](QObject *) { ConfigurationChanged(*dialog); });
        ConfigurationChanged(*dialog);
    };
    services.showConfiguration = [form] {
        if (*form)
            (*form)->exec();
    };
    services.showAbout = [] {};
    return services;
}
