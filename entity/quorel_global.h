/*
 * Marks declarations as exported while the library itself is built with QUOREL_LIBRARY defined,
 * and as imported everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(QUOREL_LIBRARY)
#define QUOREL_EXPORT Q_DECL_EXPORT
#else
#define QUOREL_EXPORT Q_DECL_IMPORT
#endif
