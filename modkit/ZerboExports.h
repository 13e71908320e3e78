#pragma once

#include "modkit/ZerboExtension.h"

// The module's one extension: made when the library is loaded, freed by Detach.
TZerboExtension *zerboExtension();
void setZerboExtension(TZerboExtension *Extension);

// Makes the module's extension as the library loads. Whatever the making throws stays inside the
// module (thrown out of the system's loading of the library, it would leave the system's loader
// locked for good): the module is then without an extension, and its Attach fails with what was
// thrown.
void makeZerboExtension(TZerboExtension *(*Make)()) noexcept;

// In one source file of the module: makes the module's extension as the library loads.
#define TOLVANA_ZERBO_EXTENSION(Class)                                                             \
    namespace {                                                                                    \
    const bool zerboExtensionMade =                                                                \
        (makeZerboExtension([]() -> TZerboExtension * { return new Class; }), true);               \
    }
