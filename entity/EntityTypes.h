#pragma once

#include "entity/quorel_global.h"
#include "platform/sys/Error.h"

#include <QString>

// The role in which an instance is asked of the broker; an instance keeps the role it was made for.
enum TEntityType { etOther = 0, etMain = 1, etLookup = 2, etChild = 3 };
constexpr int EntityTypeCount = 4;

// A store of text values by section and key. The shell's configuration store implements it;
// entities, entity windows and module configuration pages receive it.
class QUOREL_EXPORT IPrefStore
{
public:
    virtual ~IPrefStore();
    // True when the value was stored.
    virtual bool Save(const QString &Section, const QString &Key, const QString &Value) = 0;
    // True when a value exists for the key; it is then in Value.
    virtual bool Load(const QString &Section, const QString &Key, QString &Value) = 0;
};

// The entity layer's own errors (a parent of the wrong class, among others).
class QUOREL_EXPORT EEntityException : public tolvana::sys::Error
{
public:
    using tolvana::sys::Error::Error;
};
