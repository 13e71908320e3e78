// The module files as built, loaded by the program's own loader over a database with users.
#include "entity/TableDefinition.h"
#include "modules/usuarios/Clave.h"
#include "modules/usuarios/EntidadUsuarios.h"
#include "platform/report/Report.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "shell/ErrorLog.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "visual/CurrentUser.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

class UsuariosModuleTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
        modulos("primero");
        // A database of before the users module: persons, movements without their user, and
        // the users written since.
        exec("CREATE TABLE Persona (numero INTEGER NOT NULL, dni INTEGER NOT NULL, apellido "
             "VARCHAR(40), nombre VARCHAR(40), domicilio VARCHAR(120), telefono VARCHAR(60), "
             "correo VARCHAR(120), nacimiento TIMESTAMP, notas BLOB, PRIMARY KEY (numero))");
        exec("CREATE TABLE MovimientoCuenta (numero INTEGER NOT NULL, fecha TIMESTAMP NOT NULL, "
             "persona INTEGER NOT NULL, fpago INTEGER, credito FLOAT, debito FLOAT, cobrado "
             "FLOAT, concepto BLOB, PRIMARY KEY(numero))");
        exec("CREATE GENERATOR scMovimientoCuenta");
        QStringList usuarios;
        TEntidadUsuarios::getCreateSQL(usuarios);
        TableDefinition::runSection(database(), transaction(), usuarios, 0);
        transaction().commitRetaining();
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (1, 1, 'García', 'Ana')");
        exec("INSERT INTO Usuarios (persona, nombre, clave, tipo) VALUES (1, 'ana', '" +
             usuarios::claveMd5("secreto") + "', 32)");
        transaction().commitRetaining();
        // The program's own log hook: library failures go to the error log.
        sys::setLogHook([this](const QString &Context, const QString &Message) {
            appendLogEntry(exceptionLogText(Context, Message), m_logFolder);
        });
    }

    // The movements window the module files make, shown over its own movements entity.
    void openMovements(TDataEntity *&Movimientos, QPointer<TDEBaseForm> &Form)
    {
        Movimientos = m_broker->getEntity("MovimientoCuenta", etMain);
        Form = FormBroker()->getForm("MovimientoCuenta", etMain);
        ASSERT_TRUE(Movimientos && Form);
        Form->SetDataEntity(Movimientos);
        Movimientos->Open();
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        sys::setLogHook({});
        ShellFixture::TearDown();
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
    void modulos(const QString &Carpeta)
    {
        moduleFolderWith(Carpeta, TOLVANA_MODULES_DIR, {"personas", "usuarios"});
    }
    bool columnaUsuario()
    {
        return scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                      "'MOVIMIENTOCUENTA' AND RDB$FIELD_NAME = 'USUARIO'")
                   .toInt() > 0;
    }
};

TEST_F(UsuariosModuleTest, ALoginProtectsTheDatabase)
{
    Teclado teclado;
    teclado.ingresar("ana", "x").ingresar("ana", "secreto");
    TMainForm &main = startMain();
    EXPECT_EQ(teclado.vistos, QStringList(2, "Identificarse"));
    EXPECT_EQ(usuarioActual(), 1);
    EXPECT_TRUE(esAdministrador());
    EXPECT_EQ(main.windowTitle(), "Tolvana 1.0 [García, Ana]");
    EXPECT_EQ(tolvana::ui::Application::title(), "Tolvana 1.0 [García, Ana]");
    EXPECT_FALSE(ui::Application::isTerminating());
    // The users' entries at the top level; the movements are the users module's now, so the
    // persons module is left with one entry.
    EXPECT_EQ(captions(), (QStringList{"&Cuentas", "&Personas", "&Usuarios", "&Sistema"}));
    EXPECT_TRUE(columnaUsuario());
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

TEST_F(UsuariosModuleTest, ACancelledOrFailedLoginEndsTheProgramBeforeAnythingElse)
{
    struct Case
    {
        const char *name;
        std::function<void(Teclado &)> teclas;
        int usuario;
        bool logged;
    };
    const Case cases[] = {
        {"cancelled", [](Teclado &t) { t.ingresar("ana", "x").cancelar(); }, 0, false},
        {"the check failed", [](Teclado &t) { t.ingresar("ana", "secreto"); }, kFalloUsuarios,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        modulos(c.name);
        if (c.logged) {
            // The identified user's person cannot be read.
            exec("ALTER TABLE Persona DROP apellido");
            transaction().commitRetaining();
        }
        Teclado teclado;
        c.teclas(teclado);
        TMainForm &main = startMain();
        EXPECT_FALSE(teclado.sobrantes());
        EXPECT_EQ(usuarioActual(), c.usuario);
        EXPECT_TRUE(ui::Application::isTerminating());
        // No menu for a window never shown, and nothing of the database changed.
        EXPECT_EQ(captions(), QStringList{"&Sistema"});
        EXPECT_EQ(main.windowTitle(), "Tolvana 1.0");
        EXPECT_FALSE(columnaUsuario());
        EXPECT_EQ(logText().isEmpty(), !c.logged) << logText().toStdString();
        destroyMain();
        ui::Application::setTerminating(false);
        setUsuarioActual(kUsuarioNoIdentificado);
    }
}

// The users module's movements derive from that module file's own copy of the persons module's
// movements: the movements window and the persons module's own reports still read their totals.
TEST_F(UsuariosModuleTest, TheMovementsWindowAndReportsReadTheTotalsOfTheUsersMovements)
{
    Teclado teclado;
    teclado.ingresar("ana", "secreto");
    startMain();
    exec("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, debito, cobrado) "
         "VALUES (1, '2024-03-01 10:00', 1, 30, 100, 0)");
    transaction().commitRetaining();
    TDataEntity *movimientos = nullptr;
    QPointer<TDEBaseForm> form;
    ASSERT_NO_FATAL_FAILURE(openMovements(movimientos, form));
    auto *saldo = form->findChild<QLabel *>("lbSaldo");
    ASSERT_TRUE(saldo);
    EXPECT_EQ(saldo->text(), "$ 70,00");
    ReportBroker()->setDefault("MovimientoCuenta", "Movimientos Cuenta");
    std::unique_ptr<TFRBaseReport> informe(ReportBroker()->getReport("MovimientoCuenta", ruNewest));
    ASSERT_TRUE(informe);
    informe->SetEntity(movimientos);
    QVariant valor;
    bool resuelto = false;
    // The report is the persons module file's, the entity the users module file's: the report
    // reaches the totals through what the shared library declares.
    ASSERT_TRUE(informe->Reporte()->onGetValue);
    informe->Reporte()->onGetValue("Saldo", valor, resuelto);
    EXPECT_TRUE(resuelto);
    EXPECT_EQ(valor.toString(), "$ 70,00");
    informe.reset();
    delete form.data();
    m_broker->releaseEntity(movimientos);
}

// A movement added while the owner filter is in force writes nothing to the error log.
TEST_F(UsuariosModuleTest, AMovementAddedUnderTheOwnerFilterTakesTheOwnerQuietly)
{
    Teclado teclado;
    teclado.ingresar("ana", "secreto");
    startMain();
    TDataEntity *movimientos = nullptr;
    QPointer<TDEBaseForm> form;
    ASSERT_NO_FATAL_FAILURE(openMovements(movimientos, form));
    auto *owner = form->findChild<TDESearchLookupFrame *>("DESearchLookupFrame1");
    ASSERT_TRUE(owner);
    owner->SearchLookup->setText("1");
    QTest::keyClick(owner->SearchLookup, Qt::Key_Return);
    ASSERT_EQ(owner->SearchEdit->text(), "García, Ana");
    for (int vez = 0; vez < 2; ++vez) {
        form->BAgregar->click();
        QCoreApplication::processEvents();
        data::Dataset *shown = movimientos->Source->dataset();
        ASSERT_EQ(shown->state(), data::DatasetState::Insert) << asked.join('|').toStdString();
        EXPECT_EQ(shown->fieldByName("persona")->value().toInt(), 1);
        movimientos->ACancelar->execute();
    }
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
    delete form.data();
    m_broker->releaseEntity(movimientos);
}

// A payment accepted under the owner filter shows at once who entered it, as the user sees the
// new row, without moving to another one.
TEST_F(UsuariosModuleTest, AnAcceptedMovementShowsWhoEnteredIt)
{
    Teclado teclado;
    teclado.ingresar("ana", "secreto");
    startMain();
    TDataEntity *movimientos = nullptr;
    QPointer<TDEBaseForm> form;
    ASSERT_NO_FATAL_FAILURE(openMovements(movimientos, form));
    auto *owner = form->findChild<TDESearchLookupFrame *>("DESearchLookupFrame1");
    auto *registro = form->findChild<QLabel *>("DBText2");
    ASSERT_TRUE(owner && registro);
    owner->SearchLookup->setText("1");
    QTest::keyClick(owner->SearchLookup, Qt::Key_Return);
    ASSERT_EQ(owner->SearchEdit->text(), "García, Ana");
    form->BAgregar->click();
    QCoreApplication::processEvents();
    data::Dataset *shown = movimientos->Source->dataset();
    ASSERT_EQ(shown->state(), data::DatasetState::Insert) << asked.join('|').toStdString();
    shown->fieldByName("credito")->setValue(50.0);
    form->BAceptar->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(shown->state(), data::DatasetState::Browse) << asked.join('|').toStdString();
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE usuario = 1").toInt(), 1);
    EXPECT_EQ(registro->text(), "García, Ana");
    EXPECT_TRUE(form->grab().save(screenshotPath("usuarios-movimiento-aceptado-registro.png")));
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
    delete form.data();
    m_broker->releaseEntity(movimientos);
}

} // namespace
} // namespace tolvana::test
