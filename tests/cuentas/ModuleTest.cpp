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
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "shell/ErrorLog.h"
#include "shell/config/ConfiguracionForm.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "visual/CurrentUser.h"
#include "visual/config/ConfiguracionModuloForm.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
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

// The monthly fee above a person's enrolments is the sum of her current enrolments as stored,
// whoever pays them: the same from the persons window and from the services window, when the
// window opens (also shown before its rows come, as a window manager shows it) and right after a
// new enrolment is accepted.
TEST_F(CuentasModuleTest, TheMonthlyFeeIsTheStoredSumOfThePersonsCurrentEnrolments)
{
    TMainForm &main = startMain();
    exec("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) VALUES (11, "
         "'Yoga', 50, 30, 1)");
    // Eva's Yoga is paid by Ana.
    exec("INSERT INTO Inscripcion (persona, prestacion, desde, precio, porcentaje, cuenta) VALUES "
         "(2, 11, '2024-03-01', 50, 30, 1)");
    transaction().commitRetaining();
    auto open = [&main](const char *Clase) {
        QAction *entry = main.findModuleAction(QLatin1String(Clase));
        EXPECT_TRUE(entry) << Clase;
        if (entry)
            entry->trigger();
        auto *form = qobject_cast<TDEBaseForm *>(entry ? main.windowOf(entry) : nullptr);
        EXPECT_TRUE(form) << Clase;
        return form;
    };
    // The enrolments window of the person (or service) the window stands on.
    auto enrolments = [](TDEBaseForm *Owner, int Numero) -> TDEBaseForm * {
        if (!Owner || !Owner->DataEntity()->Query->locate("numero", Numero))
            return nullptr;
        tolvana::ui::Action *action = Owner->getChildFormAction("Inscripcion");
        if (!action)
            return nullptr;
        action->execute();
        QCoreApplication::processEvents();
        for (TChildFormData *entry : Owner->FormsActions())
            if (entry->Pantalla() && entry->Pantalla()->Clase() == "Inscripcion")
                return entry->Pantalla();
        return nullptr;
    };
    auto cuota = [](TDEBaseForm *Form) {
        auto *label = Form ? Form->findChild<QLabel *>("Label1") : nullptr;
        return label ? label->text() : QStringLiteral("(no label)");
    };

    TDEBaseForm *persons = open("Persona");
    ASSERT_TRUE(persons);
    TDEBaseForm *eva = enrolments(persons, 2);
    ASSERT_TRUE(eva);
    EXPECT_EQ(cuota(eva), "Cuota Mensual: $ 50,00");
    eva->grab().save(screenshotPath("cuentas-inscripciones-cuota-pagada-por-otro.png"));
    // Closed and opened again, the rows read anew after the window was shown.
    eva->close();
    eva->DataEntity()->Close();
    eva->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(cuota(eva), "Cuota Mensual: $ 50,00");

    // A second enrolment, accepted: the fee counts it at once.
    TDataEntity *inscripciones = eva->DataEntity();
    eva->BAgregar->click();
    ASSERT_EQ(inscripciones->Query->state(), data::DatasetState::Insert);
    inscripciones->Query->fieldByName("prestacion")->setValue(10);
    inscripciones->AAceptar->execute();
    ASSERT_EQ(inscripciones->Query->state(), data::DatasetState::Browse)
        << asked.join('|').toStdString();
    EXPECT_EQ(cuota(eva), "Cuota Mensual: $ 150,00");
    EXPECT_EQ(leer("SELECT SUM(precio) FROM Inscripcion WHERE persona = 2").toDouble(), 150.0);

    // The services window shows the same fee for Eva's row.
    TDEBaseForm *services = open("Prestacion");
    TDEBaseForm *yoga = enrolments(services, 11);
    ASSERT_TRUE(yoga);
    ASSERT_TRUE(yoga->DataEntity()->Query->locate("persona", 2));
    EXPECT_EQ(cuota(yoga), "Cuota Mensual: $ 150,00");
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// A refused enrolment fee stays on the settings page for correction while the dialog is open;
// accepted or cancelled, the page shows the fee stored.
TEST_F(CuentasModuleTest, ARefusedEnrolmentFeeGivesWayToTheStoredOneWhenTheDialogCloses)
{
    TMainForm &main = startMain();
    TConfiguracionForm *dialog = main.configurationForm();
    ASSERT_TRUE(dialog);
    auto *page = dialog->findChild<TConfiguracionModuloForm *>("ConfigCuentas");
    ASSERT_TRUE(page);
    auto *fee = page->findChild<QLineEdit *>("Edit2");
    ASSERT_TRUE(fee);
    fee->setText("500");
    dialog->AceptarClick();
    ASSERT_EQ(m_config->getString("Cuentas/MI"), "500");

    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        dialog->show();
        dialog->PageControl1->setCurrentWidget(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 60000));
        asked.clear();
        fee->setFocus();
        fee->selectAll();
        QTest::keyClicks(fee, "12,5");
        dialog->PageControl1->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(fee->text(), "12,5") << "kept for correction while the page is open";
        dialog->grab().save(screenshotPath("cuentas-configuracion-monto-rechazado.png"));
        if (accepted)
            dialog->AceptarClick();
        else
            dialog->CancelarClick();
        EXPECT_EQ(m_config->getString("Cuentas/MI"), "500");
        EXPECT_EQ(fee->text(), "500");
    }
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// With the accounts module: a row another desk deleted is refused as an edit of it would be, and
// the list shows what is stored.
TEST_F(CuentasModuleTest, DeletingARowAnotherDeskDeletedIsRefused)
{
    TMainForm &main = startMain();
    exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (3, 3, 'Sosa', 'Leo')");
    exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, credito, debito) VALUES (90, 1, "
         "'2024-03-01', 0, 10)");
    exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, credito, debito) VALUES (91, 1, "
         "'2024-03-02', 0, 20)");
    transaction().commitRetaining();
    struct Case
    {
        const char *clase;
        int numero;
        const char *otherDesk;
    };
    for (const Case &c : {Case{"Persona", 3, "DELETE FROM Persona WHERE numero = 3"},
                          Case{"MovimientoCuenta", 91,
                               "DELETE FROM MovimientoCuenta WHERE "
                               "numero = 91"}}) {
        SCOPED_TRACE(c.clase);
        QAction *entry = main.findModuleAction(QLatin1String(c.clase));
        ASSERT_TRUE(entry);
        entry->trigger();
        auto *form = qobject_cast<TDEBaseForm *>(main.windowOf(entry));
        ASSERT_TRUE(form);
        form->DataEntity()->Open();
        deleteWhatAnotherDeskDeleted(form, c.numero, QLatin1String(c.otherDesk));
    }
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
