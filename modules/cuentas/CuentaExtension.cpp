// The accounts module's file: its one extension, which registers the accounts classes, makes
// the settings page (and with it the worker) and stops the worker when the module goes.

#include "modkit/ZerboExports.h"
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/CuentasClasses.h"
#include "modules/cuentas/GenThread.h"
#include "platform/net/ModuleRecord.h"
#include "visual/program/RestorePause.h"

TOLVANA_MODULE_RECORD("Cuentas 1.0", 1, 0, 0, 0, "Cuentas, cuotas y pagos a instructores");

namespace {

class TCuentaExtension : public TZerboExtension
{
public:
    void PublishClasses(IStatusText *Estatus, IPrefStore *Prefs) override
    {
        auto *page = new TConfigCuentas;
        configForm = page;
        TZerboExtension::PublishClasses(Estatus, Prefs);
        page->setPrefs(Prefs);
        m_restauraciones = cuentas::unirseARestauraciones();
    }
    void UnpublishClasses() override
    {
        // No job may run on the module's classes once they are gone; the payments a user's entry
        // asked for are finished first.
        tolvana::restorepause::remove(m_restauraciones);
        m_restauraciones = -1;
        cuentas::terminarTrabajador();
        delete configForm.data();
        TZerboExtension::UnpublishClasses();
    }
    void MenuPath(const QString &Category, QString &Path) override
    {
        Q_UNUSED(Category)
        Path = QStringLiteral("/");
    }
    void RegisterClasses(bool Register) override { cuentas::registerClasses(Register); }

private:
    int m_restauraciones = -1;
};

} // namespace

TOLVANA_ZERBO_EXTENSION(TCuentaExtension)
