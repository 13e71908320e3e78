#pragma once

#include "entity/TableDefinition.h"
#include "modules/cuentas/AjustesCuentas.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CuentasClasses.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/personas/PersonasClasses.h"
#include "platform/sys/LogHook.h"
#include "tests/entity/EntityFixture.h"

#include <QHash>
#include <QMutex>

namespace tolvana::test {

// A preference store in memory.
class MemoryPrefs : public IPrefStore
{
public:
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
    QHash<QString, QString> values;
};

// The persons module's classes and the accounts module's (which serve the same names with higher
// versions) in the test's broker, a settings store, today fixed, and the failures the log hook
// hears.
class CuentasFixture : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        personas::registerClasses(true);
        cuentas::registerClasses(true);
        cuentas::setAlmacen(&prefs);
        sys::setLogHook([this](const QString &context, const QString &message) {
            QMutexLocker lock(&logMutex);
            logged << context + ": " + message;
        });
    }
    void TearDown() override
    {
        sys::setLogHook({});
        cuentas::setAlmacen(nullptr);
        cuentas::setHoy({});
        EntityFixture::TearDown();
    }
    // The tables of the classes that serve these names now.
    void createTables(const QStringList &Clases)
    {
        for (const QString &clase : Clases) {
            std::unique_ptr<TDataEntity> e(broker->newUnpooledEntity(clase, nullptr, nullptr));
            ASSERT_TRUE(e) << clase.toStdString();
            QStringList lines;
            e->entityClass().getCreateSQL(lines);
            TableDefinition::runSection(database(), transaction(), lines, 0);
            TableDefinition::runSection(database(), transaction(), lines, 1);
        }
        transaction().commitRetaining();
    }
    void fijarHoy(QDate Hoy)
    {
        cuentas::setHoy([Hoy] { return Hoy; });
        TEntidadPersona::setHoy([Hoy] { return Hoy; });
    }
    QStringList log()
    {
        QMutexLocker lock(&logMutex);
        return logged;
    }

    MemoryPrefs prefs;
    QMutex logMutex;
    QStringList logged;
};

} // namespace tolvana::test
