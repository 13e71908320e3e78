#pragma once

#include "entity/DataEntity.h"

#include <QObject>

// A module file carries its own copy of the classes it builds on, so an entity made by a later
// module derives from that module's copy of a class, and qobject_cast, which compares meta-objects,
// misses it. The copies are compiled from one source with the same flags, so the class name
// identifies the class and its layout.
template <typename T> T *safeAs(QObject *Obj)
{
    if (auto *same = qobject_cast<T *>(Obj))
        return same;
    return Obj && safeIs(Obj, &T::staticMetaObject) ? static_cast<T *>(Obj) : nullptr;
}
