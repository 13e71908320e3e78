#include "modules/cuentas/GenThread.h"

#include "platform/data/Dataset.h"
#include "tests/cuentas/CuentasFixture.h"
#include "visual/program/RestorePause.h"

#include <QRegularExpression>

using namespace tolvana;

namespace {

// The worker over the test's database: the tables of the accounts classes, enrolled persons and
// their payments.
class GenThreadTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        createTables({"Persona", "MovimientoCuenta"});
        serviciosPorSql();
        connectBroker();
        fijarHoy(QDate(2026, 12, 17));
        prestacion(10, "Pilates", 9);
        persona(9, "Paz", "Eva"); // the instructor
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        cuentas::detenerTrabajador();
        CuentasFixture::TearDown();
    }
    // An enrolled person whose last payment by hand is that many months old.
    void alumno(int Numero, int MesesDesdePago)
    {
        persona(Numero, "Alumno", QString::number(Numero));
        inscripcion(Numero, 10, 100, 30, QDate(2025, 1, 10));
        exec(QStringLiteral("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, "
                            "debito, cuenta) VALUES (NEXT VALUE FOR scMovimientoCuenta, '%1', %2, "
                            "100, 0, %2)")
                 .arg(QDate(2026, 12, 3).addMonths(-MesesDesdePago).toString("yyyy/MM/dd"))
                 .arg(Numero));
    }
    QList<int> inactivos()
    {
        QList<int> out;
        db::Statement st(database(), transaction());
        st.prepare("SELECT numero FROM Persona WHERE activa = 0 ORDER BY numero");
        st.execute();
        while (st.fetch())
            out << st.value(0).toInt();
        return out;
    }
};

} // namespace

// A job that fails is logged and rolled back, and the next one runs; the windows' entities read
// what the job wrote once it ends.
TEST_F(GenThreadTest, AFailingJobIsLoggedAndTheNextOneRuns)
{
    alumno(1, 13);
    alumno(2, 12);
    transaction().commitRetaining();
    TDataEntity *shown = broker->getEntity("Persona", etMain);
    shown->Open();
    cuentas::iniciarTrabajador();
    TGenThread *worker = cuentas::trabajador();
    worker->PostThreadMessage(TGenThread::WM_CUOTAS, 13);
    worker->PostThreadMessage(TGenThread::WM_INACTIVAR, 12);
    ASSERT_TRUE(worker->esperarInactivo(60000));
    ASSERT_EQ(log().size(), 1) << log().join("\n").toStdString();
    EXPECT_TRUE(log().first().startsWith("Cuentas: CalcularCuotas(13)"))
        << log().first().toStdString();
    EXPECT_EQ(inactivos(), (QList<int>{1}));
    ASSERT_TRUE(shown->Query->locate("numero", 1));
    EXPECT_EQ(shown->Query->fieldByName("activa")->asInteger(), 0);
    broker->releaseEntity(shown);
}

// Stopping the worker while a job runs ends it after the person it is on, joins it and leaves no
// attachment behind: the database can go at once.
TEST_F(GenThreadTest, ShutDownDuringAJob)
{
    for (int n = 100; n < 400; ++n)
        alumno(n, 20);
    transaction().commitRetaining();
    cuentas::iniciarTrabajador();
    cuentas::trabajador()->PostThreadMessage(TGenThread::WM_INACTIVAR, 12);
    while (inactivos().isEmpty())
        QCoreApplication::processEvents();
    cuentas::detenerTrabajador();
    EXPECT_EQ(cuentas::trabajador(), nullptr);
    const int done = inactivos().size();
    EXPECT_GE(done, 1);
    EXPECT_LT(done, 300) << "the job did not stop";
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// A restore stops a running worker before the database is replaced and starts it again after;
// a worker that was not running stays so.
TEST_F(GenThreadTest, ARestoreStopsTheWorkerAndStartsItAgainOnlyIfItRan)
{
    const int id = cuentas::unirseARestauraciones();
    cuentas::iniciarTrabajador();
    restorepause::stopAll();
    EXPECT_EQ(cuentas::trabajador(), nullptr);
    restorepause::startAll(true);
    ASSERT_NE(cuentas::trabajador(), nullptr);
    EXPECT_TRUE(cuentas::trabajador()->isRunning());

    cuentas::detenerTrabajador();
    restorepause::stopAll();
    restorepause::startAll(true);
    EXPECT_EQ(cuentas::trabajador(), nullptr);
    restorepause::remove(id);
}

// A save that fails on the worker asks nobody anything: the failure goes to the error log and
// the job's failure, and the fee run goes on only when someone would have answered.
TEST_F(GenThreadTest, AFailedSaveOnTheWorkerShowsNoMessage)
{
    alumno(1, 13);
    exec("CREATE EXCEPTION exNoInactivar 'Persona bloqueada'");
    transaction().commitRetaining();
    exec("CREATE TRIGGER tgNoInactivar FOR Persona BEFORE UPDATE AS BEGIN IF (NEW.activa = 0) "
         "THEN EXCEPTION exNoInactivar; END");
    transaction().commitRetaining();
    cuentas::iniciarTrabajador();
    cuentas::trabajador()->PostThreadMessage(TGenThread::WM_INACTIVAR, 12);
    ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
    EXPECT_TRUE(questions.filter("Persona bloqueada").isEmpty())
        << questions.join("\n").toStdString();
    const QStringList fallas = log().filter("Persona bloqueada");
    EXPECT_FALSE(fallas.isEmpty()) << log().join("\n").toStdString();
    EXPECT_FALSE(log().filter(QRegularExpression("^Cuentas: Inactivar\\(12\\)")).isEmpty())
        << log().join("\n").toStdString();
    EXPECT_TRUE(inactivos().isEmpty());
}
