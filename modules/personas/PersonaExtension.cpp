// The persons module's file: its one extension, which registers the persons and the account
// ledger classes.

#include "entity/EntityBroker.h"
#include "modkit/ZerboExports.h"
#include "modules/personas/PersonasClasses.h"
#include "platform/net/ModuleRecord.h"

TOLVANA_MODULE_RECORD("Personas 1.0", 1, 0, 0, 0, "Personas y cuentas corrientes");

namespace {

class TPersonaExtension : public TZerboExtension
{
public:
    void RegisterClasses(bool Register) override { personas::registerClasses(Register); }
};

} // namespace

TOLVANA_ZERBO_EXTENSION(TPersonaExtension)
