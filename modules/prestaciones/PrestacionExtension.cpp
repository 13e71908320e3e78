// The services module's file: its one extension, which registers the services, their schedules,
// the enrolments, their windows and the timetable.

#include "modkit/ZerboExports.h"
#include "modules/prestaciones/PrestacionesClasses.h"
#include "platform/net/ModuleRecord.h"

TOLVANA_MODULE_RECORD("Prestaciones 1.0", 1, 0, 0, 0, "Prestaciones, horarios e inscripciones");

namespace {

class TPrestacionExtension : public TZerboExtension
{
public:
    void RegisterClasses(bool Register) override { prestaciones::registerClasses(Register); }
};

} // namespace

TOLVANA_ZERBO_EXTENSION(TPrestacionExtension)
