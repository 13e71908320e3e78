#include "visual/CurrentUser.h"

#include <atomic>

namespace {
// Read by worker threads that stamp movements while the GUI thread owns the login.
std::atomic<int> g_usuario{kUsuarioNoIdentificado};
std::atomic<bool> g_administrador{false};
} // namespace

int usuarioActual()
{
    return g_usuario.load();
}

bool esAdministrador()
{
    return g_administrador.load();
}

void setUsuarioActual(int Usuario)
{
    g_usuario.store(Usuario);
}

void setEsAdministrador(bool Administrador)
{
    g_administrador.store(Administrador);
}

bool usuarioRestringido()
{
    return usuarioActual() > 0 && !esAdministrador();
}
