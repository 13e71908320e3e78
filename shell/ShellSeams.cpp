/*
 * Fills ShellServices with functions that reach the real window broker, report preview and
 * configuration dialog.
 */
#include "shell/ShellSeams.h"

#include "entity/DataEntity.h"
#include "platform/ui/WindowRegistry.h"
#include "shell/config/ConfiguracionForm.h"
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
        // A window of another class answers true, as it has no entity to be given; bindWindow
        // likewise leaves it alone.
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
    // The pointer is shared by the copies of the function, so they all give the same dialog.
    // Should the dialog be destroyed, the QPointer turns null and the next call makes a new one.
    auto form = std::make_shared<QPointer<TConfiguracionForm>>();
    services.configurationForm = [form]() -> TConfiguracionForm * {
        if (!*form) {
            *form = new TConfiguracionForm;
            tolvana::ui::ownForApplication(form->data());
        }
        return form->data();
    };
    return services;
}
