// The users module's file: its one extension, which registers the users and the user-stamped
// movements, puts their entries at the top level of the menu and identifies the user.

#include "modkit/ZerboExports.h"
#include "modules/usuarios/Ingreso.h"
#include "modules/usuarios/UsuariosClasses.h"
#include "platform/net/ModuleRecord.h"
#include "visual/CurrentUser.h"

TOLVANA_MODULE_RECORD("Usuarios 1.0", 1, 0, 0, 0, "Usuarios del sistema");

namespace {

class TUsuariosExtension : public TZerboExtension
{
public:
    TUsuariosExtension()
    {
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
    void RegisterClasses(bool Register) override { usuarios::registerClasses(Register); }
    void MenuPath(const QString &Category, QString &Path) override
    {
        Q_UNUSED(Category)
        Path = QStringLiteral("/");
    }
    void PublishClasses(IStatusText *Estatus, IPrefStore *Prefs) override
    {
        TZerboExtension::PublishClasses(Estatus, Prefs);
        usuarios::identificarAlIniciar();
    }
};

} // namespace

TOLVANA_ZERBO_EXTENSION(TUsuariosExtension)
