/*
 * Adds the module's three entity classes and its persons window to the brokers, or takes them out,
 * as one flag decides. Both brokers are looked up again on every call, so a removal acts on
 * whichever are current then.
 */
#include "modules/cuentas/CuentasClasses.h"

#include "entity/EntityBroker.h"
#include "modules/cuentas/EntidadInscripcionCuenta.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/EntidadPersonaCuenta.h"
#include "modules/cuentas/PersonaCuentaForm.h"
#include "visual/window/FormBroker.h"

namespace cuentas {

void registerClasses(bool Register)
{
    TEntityBroker *broker = EntityBroker();
    for (const TDataEntityClass *c :
         {&TEntidadInscripcionCuenta::classRef(), &TEntidadPersonaCuenta::classRef(),
          &TEntidadMovimientoCC::classRef()}) {
        if (Register)
            broker->addClass(*c);
        else
            broker->removeClass(*c);
    }
    // The persons window, into the window broker the module is given while it attaches.
    static const TDEFormClassOf<TPersonaCuentaForm> personaForm;
    // Without a window broker only the entity classes change.
    if (TDEFormBroker *forms = FormBroker()) {
        if (Register)
            forms->addClass(personaForm);
        else
            forms->removeClass(personaForm);
    }
}

} // namespace cuentas
