// The module files as built, loaded by the program's own loader over a database the persons and
// services modules made.
#include "entity/TableDefinition.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "modules/prestaciones/EntidadPrestacion.h"
#include "modules/usuarios/Clave.h"
#include "modules/usuarios/EntidadUsuarios.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"
#include "shell/ErrorLog.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "visual/CurrentUser.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

// The tables the persons and services modules make.
void tablasSinCuentas(db::Database &Base, db::Transaction &Tr)
{
    for (const TDataEntityClass *c :
         {&TEntidadPersona::classRef(), &TEntidadMovimientoCuenta::classRef(),
          &TEntidadPrestacion::classRef(), &TEntidadInscripcion::classRef()}) {
        QStringList lines;
        c->getCreateSQL(lines);
        TableDefinition::runSection(Base, Tr, lines, 0);
        TableDefinition::runSection(Base, Tr, lines, 1);
        Tr.commitRetaining();
    }
}

// The main window leaves its image list and its settings store in the window broker when it
// goes; the later tests of this program make windows through that broker.
void soltarVentanas()
{
    if (TDEFormBroker *forms = FormBroker()) {
        forms->setImages(nullptr);
        forms->SetPrefStore(nullptr);
    }
}

class CuentasModuleTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        moduleFolderWith("modules", TOLVANA_MODULES_DIR, {"cuentas", "personas", "prestaciones"});
        tablasSinCuentas(database(), transaction());
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (1, 1, 'García', 'Ana')");
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (2, 2, 'Paz', 'Eva')");
        exec("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) VALUES (10, "
             "'Pilates', 100, 30, 2)");
        exec("INSERT INTO Inscripcion (persona, prestacion, desde, precio, porcentaje) VALUES (1, "
             "10, '2024-03-01', 100, 30)");
        transaction().commit();
        transaction().start();
        sys::setLogHook([this](const QString &Context, const QString &Message) {
            appendLogEntry(exceptionLogText(Context, Message), m_logFolder);
        });
    }
    void TearDown() override
    {
        sys::setLogHook({});
        ShellFixture::TearDown();
        soltarVentanas();
    }
    QVariant leer(const QString &Sql)
    {
        transaction().commitRetaining();
        return scalar(Sql);
    }
};

// The accounts module, first in name order, takes over the persons, movements and enrolments by
// version and the persons window by registering first; the stored database gains its columns
// and keeps its rows, the month's fees are computed at the first idle moment, and the worker is
// gone with the module.
TEST_F(CuentasModuleTest, TheModuleTakesOverItsClassesAndRunsTheMonth)
{
    startMain();
    struct Case
    {
        const char *clase, *servedBy;
    };
    for (const Case &c : {Case{"Persona", "TEntidadPersonaCuenta"},
                          Case{"MovimientoCuenta", "TEntidadMovimientoCC"},
                          Case{"Inscripcion", "TEntidadInscripcionCuenta"}}) {
        TDataEntity *e = m_broker->getEntity(c.clase, etMain);
        ASSERT_NE(e, nullptr) << c.clase;
        EXPECT_TRUE(e->inherits(c.servedBy)) << c.clase << " " << e->metaObject()->className();
        m_broker->releaseEntity(e);
    }
    TDEBaseForm *form = FormBroker()->getForm("Persona", etMain);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->inherits("TPersonaCuentaForm")) << form->metaObject()->className();
    delete form;
    EXPECT_EQ(leer("SELECT activa FROM Persona WHERE numero = 1").toInt(), 1);
    EXPECT_EQ(leer("SELECT apellido FROM Persona WHERE numero = 1"), QVariant("García"));

    const QDate mes(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    QDeadlineTimer deadline(60000);
    while (leer("SELECT COUNT(*) FROM Calculo").toInt() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(leer("SELECT debito FROM MovimientoCuenta WHERE persona = 1 AND automatico IS NOT "
                   "NULL")
                  .toDouble(),
              100.0);
    EXPECT_EQ(leer("SELECT fecha FROM Calculo WHERE persona = 1").toDateTime().date(), mes);
    destroyMain();
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// An instructor's payment asked for just before the program closes is made before it ends.
TEST_F(CuentasModuleTest, APaymentAskedForJustBeforeExitIsMade)
{
    startMain();
    QDeadlineTimer deadline(60000);
    while (leer("SELECT COUNT(*) FROM Calculo").toInt() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(leer("SELECT COUNT(*) FROM Calculo").toInt(), 1);
    // Ana pays her month by hand: Eva is owed her share of it.
    exec(QStringLiteral("INSERT INTO MovimientoCuenta (numero, persona, fecha, credito, debito, "
                        "cuenta) VALUES (NEXT VALUE FOR scMovimientoCuenta, 1, '%1', 100, 0, 1)")
             .arg(QDate::currentDate().toString("yyyy/MM/dd")));
    transaction().commitRetaining();
    QWidget *page = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (w->inherits("TConfigCuentas"))
            page = w;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "RecalcularPagos", Qt::DirectConnection,
                                          Q_ARG(int, QDate::currentDate().month())));
    destroyMain();
    EXPECT_EQ(leer("SELECT credito FROM MovimientoCuenta WHERE persona = 2 AND "
                   "EXTRACT(DAY FROM automatico) = 15")
                  .toDouble(),
              70.0);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The database of the module test once the accounts module has worked on it before (its columns
// and table, none of the indexes or the key it keeps), with users, a month not yet computed, and
// the four module files.
class CuentasLoginTest : public CuentasModuleTest
{
protected:
    void SetUp() override
    {
        CuentasModuleTest::SetUp();
        setUsuarioActual(kUsuarioNoIdentificado);
        QStringList usuarios;
        TEntidadUsuarios::getCreateSQL(usuarios);
        TableDefinition::runSection(database(), transaction(), usuarios, 0);
        for (const char *sql :
             {"ALTER TABLE Persona ADD activa INTEGER",
              "ALTER TABLE Inscripcion ADD cuenta INTEGER",
              "ALTER TABLE MovimientoCuenta ADD usuario INTEGER",
              "ALTER TABLE MovimientoCuenta ADD automatico TIMESTAMP",
              "ALTER TABLE MovimientoCuenta ADD cuenta INTEGER",
              "CREATE TABLE Calculo (persona INTEGER NOT NULL, fecha TIMESTAMP, PRIMARY "
              "KEY(persona))"}) {
            exec(sql);
            transaction().commitRetaining();
        }
        exec("UPDATE Persona SET activa = 1");
        exec("INSERT INTO Usuarios (persona, nombre, clave, tipo) VALUES (1, 'ana', '" +
             usuarios::claveMd5("secreto") + "', 32)");
        transaction().commit();
        transaction().start();
    }
    void TearDown() override
    {
        CuentasModuleTest::TearDown();
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
    void modulos(const QString &Carpeta)
    {
        moduleFolderWith(Carpeta, TOLVANA_MODULES_DIR,
                         {"cuentas", "personas", "prestaciones", "usuarios"});
    }
    QStringList filas(const QString &Sql)
    {
        transaction().commitRetaining();
        QStringList out;
        db::Statement st(database(), transaction());
        st.prepare(Sql);
        st.execute();
        while (st.fetch()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << st.value(i).toString().trimmed();
            out << row.join('|');
        }
        st.closeCursor();
        return out;
    }
    // What the accounts module may change: the columns, indexes and triggers of the user's
    // tables, the entries and the computed months.
    QStringList huella()
    {
        QStringList out;
        for (const char *sql :
             {"SELECT RDB$RELATION_NAME, RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE "
              "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2",
              "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
              "ORDER BY 1",
              "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
              "ORDER BY 1",
              "SELECT numero, persona, debito, credito, automatico FROM MovimientoCuenta ORDER BY "
              "numero",
              "SELECT persona, fecha FROM Calculo ORDER BY persona"})
            out << filas(QString::fromLatin1(sql));
        return out;
    }
};

// The accounts module attaches before the users module asks for the login: it looks at and
// writes nothing (the upkeep of its indexes and key, the month's run) until the start-up is
// over. A cancelled login leaves the database as it was; an accepted one then runs the month.
TEST_F(CuentasLoginTest, NothingIsWrittenBeforeTheLogin)
{
    const QStringList antes = huella();
    {
        SCOPED_TRACE("cancelled");
        modulos("cancelado");
        Teclado teclado;
        // Some time inside the login, as a person takes to type, then "Cancelar".
        teclado.paso([](QWidget &D) {
            QTest::qWait(1500);
            D.findChild<QPushButton *>("Button2")->click();
        });
        startMain();
        EXPECT_TRUE(ui::Application::isTerminating());
        destroyMain();
        ui::Application::setTerminating(false);
        setUsuarioActual(kUsuarioNoIdentificado);
        EXPECT_EQ(huella(), antes);
    }
    {
        SCOPED_TRACE("accepted");
        modulos("aceptado");
        Teclado teclado;
        QStringList enElIngreso;
        teclado.paso([&](QWidget &D) {
            QTest::qWait(1500);
            enElIngreso = huella();
            EXPECT_TRUE(D.grab().save(screenshotPath("cuentas-identificarse-mes-pendiente.png")));
            D.findChild<QLineEdit *>("LabeledEdit1")->setText("ana");
            auto *clave = D.findChild<QLineEdit *>("LabeledEdit2");
            clave->setText("secreto");
            QTest::keyClick(clave, Qt::Key_Return);
        });
        startMain();
        ASSERT_FALSE(ui::Application::isTerminating());
        EXPECT_EQ(usuarioActual(), 1);
        EXPECT_EQ(enElIngreso, antes);
        QDeadlineTimer deadline(60000);
        while (filas("SELECT persona FROM Calculo").isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(filas("SELECT persona, debito FROM MovimientoCuenta WHERE automatico IS NOT "
                        "NULL"),
                  QStringList{"1|100"});
        EXPECT_FALSE(filas("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                           "'UXMOVIMIENTOCUENTA_CLAVE'")
                         .isEmpty());
        destroyMain();
    }
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
