/*
 * Makes MOBRIN_EXPORT export symbols while MOBRIN_LIBRARY is defined, and import them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(MOBRIN_LIBRARY)
#define MOBRIN_EXPORT Q_DECL_EXPORT
#else
#define MOBRIN_EXPORT Q_DECL_IMPORT
#endif
