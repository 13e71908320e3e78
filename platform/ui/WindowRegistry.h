#pragma once

#include "platform/platform_global.h"

#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace tolvana::ui {

// The program's own record of its windows and of what lives as long as it does. GUI thread only.

// A component name for a new object: `base` when no registered object living now has that name
// (names compare ignoring case), else `base` + "_1", "_2", ..., the first one free. The name is
// the section of the window's preferences, so it must be stable: the same windows made in the
// same order get the same names.
TOLVANA_PLATFORM_EXPORT QString uniqueComponentName(const QString &base);
// Reserves the object's name (its objectName, as it is at each look-up) while it lives.
TOLVANA_PLATFORM_EXPORT void registerComponent(QObject *object);

// The top-level windows, hidden ones included, whose class inherits `className` (by name, so a
// class compiled into a module is found too): those given to registerComponent() or
// ownForApplication() in that order (their creation order), then any others in Qt's order.
TOLVANA_PLATFORM_EXPORT QList<QWidget *> windowsInheriting(const char *className);

// Makes the object live until freeApplicationObjects(), which the shell runs at the end of the
// program: the objects go in the reverse of the order they were given, so what was made later
// (a child window, a report on an entity) goes before what it stands on. Objects already
// destroyed, by their parent or by another's destructor, are passed over; objects given while
// freeing are freed as well.
TOLVANA_PLATFORM_EXPORT void ownForApplication(QObject *object);
TOLVANA_PLATFORM_EXPORT void freeApplicationObjects();

} // namespace tolvana::ui
