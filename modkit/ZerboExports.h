#pragma once

#include "modkit/ZerboExtension.h"

// The module's one extension: made when the library is loaded, freed by Detach.
TZerboExtension *zerboExtension();
void setZerboExtension(TZerboExtension *Extension);

// In one source file of the module: makes the module's extension as the library loads.
#define TOLVANA_ZERBO_EXTENSION(Class)                                                             \
    namespace {                                                                                    \
    const bool zerboExtensionMade = (setZerboExtension(new Class), true);                          \
    }
