#pragma once

#include "modules/usuarios/EntidadMovimientoCuentaUsuario.h"
#include "modules/usuarios/EntidadUsuarios.h"
#include "modules/usuarios/UsuariosClasses.h"
#include "platform/ui/Application.h"
#include "tests/personas/PersonasFixture.h"
#include "visual/CurrentUser.h"

#include <QGuiApplication>

namespace tolvana::test {

// The persons and the users modules' classes over a database with persons, their movements (the
// table as the persons module makes it) and the users table; nobody identified yet.
class UsuariosFixture : public PersonasFixture
{
protected:
    void SetUp() override
    {
        // The classes of both modules are in the broker before it looks at the database, as they
        // are in the program.
        EntityFixture::SetUp();
        personas::registerClasses(true);
        usuarios::registerClasses(true);
        for (const TDataEntityClass *c :
             {&TEntidadPersona::classRef(), &TEntidadMovimientoCuenta::classRef(),
              &TEntidadUsuarios::classRef()}) {
            QStringList lines;
            c->getCreateSQL(lines);
            TableDefinition::runSection(database(), transaction(), lines, 0);
            TableDefinition::runSection(database(), transaction(), lines, 1);
        }
        transaction().commitRetaining();
        // The broker's first look at the classes: nobody to identify, the movements' table left
        // as the persons module made it.
        setUsuarioActual(kSinUsuarios);
        answers << mrNo;
        connectBroker();
        answers.clear();
        questions.clear();
        nadie();
        tolvana::ui::Application::setTitle("Tolvana 1.0");
    }
    void TearDown() override
    {
        nadie();
        ui::Application::setTerminating(false);
        PersonasFixture::TearDown();
    }
    static void nadie()
    {
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
    static void identificado(int Persona, bool Administrador)
    {
        setUsuarioActual(Persona);
        setEsAdministrador(Administrador);
    }
    void usuario(int Persona, const QString &Nombre, const QString &Guardada, int Tipo = 0)
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO Usuarios (persona, nombre, clave, tipo) VALUES (:p, :n, :c, :t)");
        st.setParameter("p", Persona);
        st.setParameter("n", Nombre);
        st.setParameter("c", Guardada);
        st.setParameter("t", Tipo);
        st.execute();
        transaction().commitRetaining();
    }
    QString guardada(int Persona)
    {
        return scalar(QString("SELECT clave FROM Usuarios WHERE persona = %1").arg(Persona))
            .toString();
    }
    void conColumnaUsuario()
    {
        exec("ALTER TABLE MovimientoCuenta ADD usuario INTEGER");
        transaction().commitRetaining();
    }
};

} // namespace tolvana::test
