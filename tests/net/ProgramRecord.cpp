// The test program's own record, exported from its executable as the program exports its own.
#include "platform/net/ModuleRecord.h"

TOLVANA_MODULE_RECORD("Pruebas de red", 0, 1, 2, 3, "Programa de pruebas de la red");
