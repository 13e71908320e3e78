/*
 * Exports marked symbols when building the library, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TOLVANA_PLATFORM_LIBRARY)
#define TOLVANA_PLATFORM_EXPORT Q_DECL_EXPORT
#else
#define TOLVANA_PLATFORM_EXPORT Q_DECL_IMPORT
#endif
