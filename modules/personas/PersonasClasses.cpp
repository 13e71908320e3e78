/*
 * Registers or removes the module's two entity classes, two windows and three reports, all steered
 * by one flag. Each group is walked in the same order both ways, so removal is not the reverse of
 * adding. The entity broker is used unconditionally, while the window and report brokers are each
 * skipped when there is none.
 */
#include "modules/personas/PersonasClasses.h"

#include "entity/EntityBroker.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/personas/FMovimientoCuenta.h"
#include "modules/personas/PersonaForm.h"
#include "modules/personas/RDeudores.h"
#include "modules/personas/REstadoDeCuenta.h"
#include "modules/personas/RMovimientoCuenta.h"
#include "visual/report/ReportBroker.h"
#include "visual/window/FormBroker.h"

namespace personas {

void registerClasses(bool Register)
{
    TEntityBroker *broker = EntityBroker();
    for (const TDataEntityClass *c :
         {&TEntidadPersona::classRef(), &TEntidadMovimientoCuenta::classRef()}) {
        if (Register)
            broker->addClass(*c);
        else
            broker->removeClass(*c);
    }
    // The windows, into the window broker the module is given while it attaches.
    static const TDEFormClassOf<TPersonaForm> personaForm;
    // Both window class objects are static, so a later call that removes them passes the very
    // objects an earlier call added.
    static const TDEFormClassOf<TFMovimientoCuenta> movimientoForm;
    // The casts give both elements one pointer type, without which the braced list's type could
    // not be deduced.
    if (TDEFormBroker *forms = FormBroker())
        for (const TDEFormClass *c : {static_cast<const TDEFormClass *>(&personaForm),
                                      static_cast<const TDEFormClass *>(&movimientoForm)}) {
            if (Register)
                forms->addClass(*c);
            else
                forms->removeClass(*c);
        }
    // The ledger's reports, all three for the movements, into the report broker it is given.
    if (TDEReportBroker *reports = ReportBroker())
        for (TDEReportClass c : {TRMovimientoCuenta::classRef(), TREstadoDeCuenta::classRef(),
                                 TRDeudores::classRef()}) {
            if (Register)
                reports->addClass(c);
            else
                reports->removeClass(c);
        }
}

} // namespace personas
