#pragma once

#include "entity/EntityTypes.h"

#include <QMap>
#include <QString>
#include <initializer_list>
#include <utility>

namespace tolvana::test {

// A preference store held in memory, keyed "Section/Key", for windows and entities to read and
// write their settings without a file.
class MapStore : public IPrefStore
{
public:
    MapStore() = default;
    MapStore(std::initializer_list<std::pair<QString, QString>> Values) : values(Values) {}
    bool Save(const QString &Section, const QString &Key, const QString &Value) override
    {
        values[Section + "/" + Key] = Value;
        return true;
    }
    bool Load(const QString &Section, const QString &Key, QString &Value) override
    {
        const auto it = values.constFind(Section + "/" + Key);
        if (it == values.constEnd())
            return false;
        Value = *it;
        return true;
    }
    QMap<QString, QString> values;
};

} // namespace tolvana::test
