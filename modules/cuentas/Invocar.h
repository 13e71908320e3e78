#pragma once

#include "platform/sys/Error.h"

#include <QMetaObject>
#include <QObject>

// Calls an operation of a kept entity by name: the class that serves an entity name may come from
// another module, so it is reached through its meta-object, never by a cast. A missing operation
// is an error.
template <typename... Args> void invocar(QObject *Target, const char *Name, Args &&...args)
{
    if (!QMetaObject::invokeMethod(Target, Name, Qt::DirectConnection, std::forward<Args>(args)...))
        throw tolvana::sys::Error(QStringLiteral("%1 no hace %2")
                                      .arg(QString::fromLatin1(Target->metaObject()->className()),
                                           QString::fromLatin1(Name)));
}
