#include "modules/prestaciones/PrestacionesClasses.h"

#include "entity/EntityBroker.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "modules/prestaciones/EntidadPrestacion.h"

namespace prestaciones {
namespace {

void entities(bool Register)
{
    TEntityBroker *broker = EntityBroker();
    for (const TDataEntityClass *c :
         {&TEntidadPrestacion::classRef(), &TEntidadHorarioPrestacion::classRef(),
          &TEntidadInscripcion::classRef()}) {
        if (Register)
            broker->addClass(*c);
        else
            broker->removeClass(*c);
    }
}

} // namespace

void registerClasses(bool Register)
{
    entities(Register);
}

} // namespace prestaciones
