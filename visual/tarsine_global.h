/*
 * Marks symbols as exported when TARSINE_LIBRARY is defined, otherwise as imported.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TARSINE_LIBRARY)
#define TARSINE_EXPORT Q_DECL_EXPORT
#else
#define TARSINE_EXPORT Q_DECL_IMPORT
#endif
