#pragma once

#include "entity/TableDefinition.h"
#include "modules/cuentas/AjustesCuentas.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CuentasClasses.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/personas/PersonasClasses.h"
#include "modules/prestaciones/Ahora.h"
#include "modules/prestaciones/PrestacionesClasses.h"
#include "modules/usuarios/UsuariosClasses.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"
#include "tests/entity/EntityFixture.h"
#include "visual/CurrentUser.h"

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
        registrar();
        cuentas::setAlmacen(&prefs);
        sys::setLogHook([this](const QString &context, const QString &message) {
            QMutexLocker lock(&logMutex);
            logged << context + ": " + message;
        });
    }
    // The modules' classes in the order the program loads them (by file name); the windows of
    // one name go to the first registered.
    void registrar(bool Register = true)
    {
        cuentas::registerClasses(Register);
        personas::registerClasses(Register);
        prestaciones::registerClasses(Register);
        usuarios::registerClasses(Register);
    }
    void TearDown() override
    {
        registrar(false);
        sys::setLogHook({});
        cuentas::setAlmacen(nullptr);
        cuentas::setHoy({});
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
        // A users check that failed (a database without its Usuarios table yet) asked the
        // program to end; the next test of this process starts a program of its own.
        ui::Application::setTerminating(false);
        TEntidadPersona::setHoy({});
        prestaciones::setAhora({});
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
    // The services and enrolments tables, enrolments with their paying account.
    void serviciosPorSql() { createTables({"Prestacion", "HorarioPrestacion", "Inscripcion"}); }
    void persona(int Numero, const QString &Apellido, const QString &Nombre)
    {
        exec(QStringLiteral("INSERT INTO Persona (numero, dni, apellido, nombre, activa) VALUES "
                            "(%1, %2, '%3', '%4', 1)")
                 .arg(Numero)
                 .arg(1000 + Numero)
                 .arg(Apellido, Nombre));
    }
    void prestacion(int Numero, const QString &Nombre, int Instructor)
    {
        exec(QStringLiteral("INSERT INTO Prestacion (numero, nombre, instructor) VALUES (%1, "
                            "'%2', %3)")
                 .arg(Numero)
                 .arg(Nombre)
                 .arg(Instructor));
    }
    // An enrolment; Hasta invalid: still running; Cuenta 0: the person pays.
    void inscripcion(int Persona, int Prestacion, double Precio, double Porcentaje, QDate Desde,
                     QDate Hasta = {}, int Cuenta = 0)
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO Inscripcion (persona, prestacion, desde, hasta, precio, "
                   "porcentaje, cuenta) VALUES (:p, :s, :d, :h, :pr, :po, :c)");
        st.setParameter("p", Persona);
        st.setParameter("s", Prestacion);
        st.setParameter("d", QDateTime(Desde, QTime(10, 0)));
        st.setParameter("h",
                        Hasta.isValid() ? QVariant(QDateTime(Hasta, QTime(0, 0))) : QVariant());
        st.setParameter("pr", Precio);
        st.setParameter("po", Porcentaje);
        st.setParameter("c", Cuenta > 0 ? QVariant(Cuenta) : QVariant());
        st.execute();
    }
    struct Insc
    {
        int persona, prestacion;
        double precio, porcentaje;
        QDate desde, hasta = {};
        int cuenta = 0;
    };
    void inscripcion(const Insc &I)
    {
        inscripcion(I.persona, I.prestacion, I.precio, I.porcentaje, I.desde, I.hasta, I.cuenta);
    }
    void fijarHoy(QDate Hoy)
    {
        cuentas::setHoy([Hoy] { return Hoy; });
        TEntidadPersona::setHoy([Hoy] { return Hoy; });
        prestaciones::setAhora([Hoy] { return db::wallClock(Hoy, QTime(10, 0)); });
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
