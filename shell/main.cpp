#include "modules/resguardos/engine/NoTerminal.h"
#include "platform/net/ModuleRecord.h"
#include "shell/Startup.h"

TOLVANA_MODULE_RECORD("Tolvana 1.0", 1, 0, 0, 0, "Tolvana: gestión de gimnasios");

int main(int argc, char **argv)
{
    // Nothing may wait on a terminal: the embedded engine asks there about a damaged backup.
    tolvana::resguardos::leaveTerminal();
    setUpFirebirdLock();
    TShellApplication app(argc, argv);
    return runTolvana(app);
}
