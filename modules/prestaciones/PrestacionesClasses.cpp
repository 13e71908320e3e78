/*
 * Adds the module's classes to the entity, window and report brokers, or takes them out, according
 * to one flag. registerClasses runs three helpers, and each asks for its broker at the time of the
 * call.
 */
#include "modules/prestaciones/PrestacionesClasses.h"

#include "entity/EntityBroker.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "modules/prestaciones/EntidadPrestacion.h"
#include "modules/prestaciones/HorariosForm.h"
#include "modules/prestaciones/InscripcionForm.h"
#include "modules/prestaciones/PrestacionForm.h"
#include "modules/prestaciones/RHorarios.h"
#include "visual/report/ReportBroker.h"
#include "visual/window/FormBroker.h"

namespace prestaciones {
namespace {

void entities(bool Register)
{
    // An entity broker must exist by now; the window and report brokers may be missing, and their
    // classes are then skipped.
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

void windows(bool Register)
{
    // Static, so that a later removal hands the broker the very objects that were added earlier.
    static const TDEFormClassOf<TPrestacionForm> prestacionForm;
    static const TDEFormClassOf<THorariosForm> horariosForm;
    static const TDEFormClassOf<TInscripcionForm> inscripcionForm;
    TDEFormBroker *forms = FormBroker();
    if (!forms)
        return;
    for (const TDEFormClass *c : {static_cast<const TDEFormClass *>(&prestacionForm),
                                  static_cast<const TDEFormClass *>(&horariosForm),
                                  static_cast<const TDEFormClass *>(&inscripcionForm)}) {
        if (Register)
            forms->addClass(*c);
        else
            forms->removeClass(*c);
    }
}

void reports(bool Register)
{
    TDEReportBroker *reports = ReportBroker();
    if (!reports)
        return;
    if (Register)
        reports->addClass(TRHorarios::classRef());
    else
        reports->removeClass(TRHorarios::classRef());
}

} // namespace

void registerClasses(bool Register)
{
    // The report step sits on both sides of the others so that the timetable is not registered
    // while the services entity it prints is absent.
    if (!Register)
        reports(false);
    entities(Register);
    windows(Register);
    if (Register)
        reports(true);
}

} // namespace prestaciones
