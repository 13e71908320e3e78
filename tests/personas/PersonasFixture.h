#pragma once

#include "entity/TableDefinition.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/personas/PersonasClasses.h"
#include "tests/entity/EntityFixture.h"

#include <QDateTime>

namespace tolvana::test {

// The module's classes in the test's broker, over a database with their tables, and quick ways
// to write persons and movements the way stored databases hold them.
class PersonasFixture : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        registerClasses();
        transaction().commitRetaining();
        connectBroker();
    }
    // Every class is in the broker, with its table, before the broker meets the database: the
    // instances it makes then know all their children.
    virtual void registerClasses()
    {
        personas::registerClasses(true);
        createTables({&TEntidadPersona::classRef(), &TEntidadMovimientoCuenta::classRef()});
    }
    void createTables(std::initializer_list<const TDataEntityClass *> Classes)
    {
        for (const TDataEntityClass *c : Classes) {
            QStringList lines;
            c->getCreateSQL(lines);
            TableDefinition::runSection(database(), transaction(), lines, 0);
        }
    }
    void TearDown() override
    {
        TEntidadPersona::setHoy({});
        EntityFixture::TearDown();
    }

    void persona(int Numero, const QString &Apellido, const QString &Nombre,
                 const QString &Telefono = QString())
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO Persona (numero, dni, apellido, nombre, telefono, correo) "
                   "VALUES (:n, :dni, :a, :b, :t, :c)");
        st.setParameter("n", Numero);
        st.setParameter("dni", 1000 + Numero);
        st.setParameter("a", Apellido.isEmpty() ? QVariant() : QVariant(Apellido));
        st.setParameter("b", Nombre.isEmpty() ? QVariant() : QVariant(Nombre));
        st.setParameter("t", Telefono.isEmpty() ? QVariant() : QVariant(Telefono));
        st.setParameter("c", QVariant(Apellido.toLower() + "@correo.ar"));
        st.execute();
    }
    // Amounts as the FLOAT columns keep them; a null amount as an invalid QVariant.
    void movimiento(int Persona, const QVariant &Credito, const QVariant &Cobrado,
                    const QVariant &Debito, const QDateTime &Fecha = fecha0(),
                    const QString &Concepto = QString())
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, cobrado, "
                   "debito, concepto) VALUES (NEXT VALUE FOR scMovimientoCuenta, :f, :p, :c, :k, "
                   ":d, :t)");
        st.setParameter("f", Fecha);
        st.setParameter("p", Persona);
        st.setParameter("c", Credito);
        st.setParameter("k", Cobrado);
        st.setParameter("d", Debito);
        st.setParameter("t", Concepto.isEmpty() ? QVariant() : QVariant(Concepto));
        st.execute();
    }
    static QDateTime fecha0() { return QDateTime(QDate(2024, 3, 1), QTime(10, 0)); }

    template <typename T> T *entity(TEntityType Role = etMain)
    {
        return static_cast<T *>(broker->getEntity(T::Clase(), Role));
    }
};

} // namespace tolvana::test
