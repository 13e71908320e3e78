/*
 * Registers or removes the module's two entity classes and their two windows, as the flag says.
 * Entities go in before the forms; removal takes out the users window, then the entities, then the
 * movements window.
 */
#include "modules/usuarios/UsuariosClasses.h"

#include "entity/EntityBroker.h"
#include "modules/usuarios/EntidadMovimientoCuentaUsuario.h"
#include "modules/usuarios/EntidadUsuarios.h"
#include "modules/usuarios/FMovimientoCuentaUsuario.h"
#include "modules/usuarios/FormUsuarios.h"
#include "visual/window/FormBroker.h"

namespace usuarios {

void registerClasses(bool Register)
{
    // Static, so the call that removes passes the same descriptor objects that the earlier call
    // added.
    static const TDEFormClassOf<TFormUsuarios> usuariosForm;
    static const TDEFormClassOf<TFMovimientoCuentaUsuario> movimientoForm;
    TEntityBroker *broker = EntityBroker();
    TDEFormBroker *forms = FormBroker();
    const TDataEntityClass *entities[] = {&TEntidadUsuarios::classRef(),
                                          &TEntidadMovimientoCuentaUsuario::classRef()};
    if (Register) {
        for (const TDataEntityClass *c : entities)
            broker->addClass(*c);
        // Without a form broker only the entities are registered; the entity broker must exist.
        if (forms) {
            forms->addClass(usuariosForm);
            forms->addClass(movimientoForm);
        }
        return;
    }
    if (forms)
        forms->removeClass(usuariosForm);
    for (const TDataEntityClass *c : entities)
        broker->removeClass(*c);
    if (forms)
        forms->removeClass(movimientoForm);
}

} // namespace usuarios
