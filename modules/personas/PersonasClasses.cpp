#include "modules/personas/PersonasClasses.h"

#include "entity/EntityBroker.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"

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
}

} // namespace personas
