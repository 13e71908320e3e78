// The backups module's file: its one extension, which registers the register of backups and its
// window, and gives the module's settings page.

#include "modkit/ZerboExports.h"
#include "modules/resguardos/ConfigCopiaSeguridad.h"
#include "modules/resguardos/RegistroClases.h"
#include "platform/net/ModuleRecord.h"
#include "platform/ui/Application.h"
#include "visual/program/CloseQuery.h"

TOLVANA_MODULE_RECORD("Resguardos 1.0", 1, 0, 0, 0,
                      "Copias de seguridad y restauración de la base de datos");

namespace {

class TCopiaSeguridadExtension : public TZerboExtension
{
public:
    void RegisterClasses(bool Register) override { tolvana::resguardos::registerClasses(Register); }
    void PublishClasses(IStatusText *Estatus, IPrefStore *Prefs) override
    {
        // The page is created with no parent, and configForm keeps hold of it so that
        // UnpublishClasses can delete it.
        auto *page = new TConfigCopiaSeguridadForm;
        page->setPrefs(Prefs);
        configForm = page;
        // The number answered by add is kept because UnpublishClasses needs it to take out this
        // same query, which calls into the module.
        m_closeQuery = tolvana::closequery::add([] { return tolvana::resguardos::mayClose(); });
        TZerboExtension::PublishClasses(Estatus, Prefs);
    }
    void UnpublishClasses() override
    {
        TZerboExtension::UnpublishClasses();
        tolvana::closequery::remove(m_closeQuery);
        // While the program is terminating the page is not deleted here and only the reference to
        // it is dropped; at any other unpublishing the page goes with the module.
        if (!tolvana::ui::Application::isTerminating())
            delete configForm.data();
        configForm.clear();
    }

private:
    int m_closeQuery = 0;
};

} // namespace

TOLVANA_ZERBO_EXTENSION(TCopiaSeguridadExtension)
