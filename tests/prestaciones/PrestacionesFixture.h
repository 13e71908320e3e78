#pragma once

#include "modkit/DCPEntity.h"
#include "modules/prestaciones/Ahora.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "modules/prestaciones/EntidadPrestacion.h"
#include "modules/prestaciones/PrestacionesClasses.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/WallClock.h"
#include "tests/personas/PersonasFixture.h"

namespace tolvana::test {

// The persons and services modules' classes in the test's broker, over a database with their
// tables, and quick ways to write services, schedules and enrolments as stored databases hold
// them.
class PrestacionesFixture : public PersonasFixture
{
protected:
    void registerClasses() override
    {
        PersonasFixture::registerClasses();
        prestaciones::registerClasses(true);
        createTables({&TEntidadPrestacion::classRef(), &TEntidadHorarioPrestacion::classRef(),
                      &TEntidadInscripcion::classRef()});
    }
    void TearDown() override
    {
        prestaciones::setAhora({});
        PersonasFixture::TearDown();
    }

    void prestacion(int Numero, const QString &Nombre, const QVariant &Precio,
                    const QVariant &Porcentaje = 40.0, const QVariant &Instructor = QVariant())
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) "
                   "VALUES (:n, :nombre, :precio, :porcentaje, :instructor)");
        st.setParameter("n", Numero);
        st.setParameter("nombre", Nombre);
        st.setParameter("precio", Precio);
        st.setParameter("porcentaje", Porcentaje);
        st.setParameter("instructor", Instructor);
        st.execute();
    }
    void horario(int Prestacion, int Dia, QTime Inicio, QTime Fin, QDate Creado = QDate(2024, 3, 1))
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO HorarioPrestacion (prestacion, diasemana, inicio, fin) "
                   "VALUES (:p, :d, :i, :f)");
        st.setParameter("p", Prestacion);
        st.setParameter("d", Dia);
        st.setParameter("i", db::wallClock(Creado, Inicio));
        st.setParameter("f", db::wallClock(Creado, Fin));
        st.execute();
    }
    void inscripcion(int Persona, int Prestacion, QDate Desde, QDate Hasta, const QVariant &Precio,
                     const QVariant &Porcentaje = 40.0)
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO Inscripcion (persona, prestacion, desde, hasta, precio, "
                   "porcentaje) VALUES (:pe, :pr, :d, :h, :precio, :porcentaje)");
        st.setParameter("pe", Persona);
        st.setParameter("pr", Prestacion);
        st.setParameter("d", db::wallClock(Desde));
        st.setParameter("h", Hasta.isValid() ? QVariant(db::wallClock(Hasta)) : QVariant());
        st.setParameter("precio", Precio);
        st.setParameter("porcentaje", Porcentaje);
        st.execute();
    }
    // A post as the window's action makes it: a refusal that was shown ends it silently.
    static void post(data::Dataset &DataSet)
    {
        try {
            DataSet.post();
        } catch (const data::Abort &) {
        }
    }
    // Dates around today, for the rules that compare with the database's current date.
    static QDate hoy(int Dias = 0) { return QDate::currentDate().addDays(Dias); }

    // The entity of that class bound to the parent as its filter child, opened.
    template <typename T> T *hijo(TValidatedDataEntity *Padre)
    {
        auto *child = static_cast<T *>(getChildEntityWithLookups(Padre, T::Clase()));
        child->Open();
        return child;
    }
};

} // namespace tolvana::test
