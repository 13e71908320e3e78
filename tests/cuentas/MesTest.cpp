// Whether the month still needs its fee run is read from the database: a stopped run, a restore
// of an older backup, another database and a new month while the program is open all end with
// everyone charged once; a database without its tables yet runs nothing.
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/GenThread.h"
#include "platform/db/Services.h"
#include "tests/cuentas/CuentasFixture.h"
#include "visual/program/RestorePause.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QRegularExpression>

using namespace tolvana;

namespace {

const QDate kHoy(2026, 12, 17);
const QDate kDic(2026, 12, 1);

class MesTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        fijarHoy(kHoy);
    }
    void TearDown() override
    {
        pagina.reset();
        cuentas::detenerTrabajador();
        if (restauraciones >= 0)
            restorepause::remove(restauraciones);
        broker->SetDataBase(&database(), &transaction());
        if (otra) {
            otraTr->rollback();
            otra->drop();
        }
        CuentasFixture::TearDown();
    }
    // Db in the broker, which makes the tables of its classes, and Personas enrolled persons
    // paying 100 each.
    void preparar(db::Database &Db, db::Transaction &Tr, int Personas)
    {
        broker->SetDataBase(&Db, &Tr);
        datos(Db, Tr, Personas);
    }
    // The tables of the classes, made by hand.
    void crearTablas(db::Database &Db, db::Transaction &Tr)
    {
        for (const char *clase :
             {"Persona", "MovimientoCuenta", "Prestacion", "HorarioPrestacion", "Inscripcion"}) {
            std::unique_ptr<TDataEntity> e(broker->newUnpooledEntity(clase, nullptr, nullptr));
            ASSERT_TRUE(e) << clase;
            QStringList lines;
            e->entityClass().getCreateSQL(lines);
            TableDefinition::runSection(Db, Tr, lines, 0);
            TableDefinition::runSection(Db, Tr, lines, 1);
            Tr.commitRetaining();
        }
    }
    void datos(db::Database &Db, db::Transaction &Tr, int Personas)
    {
        db::Statement::executeImmediate(Db, Tr,
                                        "INSERT INTO Prestacion (numero, nombre, instructor, "
                                        "precio, porcentaje) VALUES (10, 'Pilates', 1, 100, 30)");
        db::Statement persona(Db, Tr);
        persona.prepare("INSERT INTO Persona (numero, dni, apellido, nombre, activa) VALUES (:n, "
                        ":n, 'Alumno', 'Uno', 1)");
        db::Statement inscripcion(Db, Tr);
        inscripcion.prepare("INSERT INTO Inscripcion (persona, prestacion, desde, precio, "
                            "porcentaje) VALUES (:n, 10, '2026-01-10', 100, 30)");
        for (int n = 1; n <= Personas; ++n) {
            persona.setParameter("n", n);
            persona.execute();
            inscripcion.setParameter("n", n);
            inscripcion.execute();
        }
        Tr.commitRetaining();
    }
    // The program's page, as the module makes it at start.
    void arrancar()
    {
        pagina = std::make_unique<TConfigCuentas>();
        pagina->setPrefs(&prefs);
    }
    static int contar(db::Database &Db, const QString &Sql)
    {
        db::Transaction t(Db);
        t.start();
        db::Statement st(Db, t);
        st.prepare(Sql);
        st.execute();
        const int n = st.fetch() ? st.value(0).toInt() : 0;
        st.closeCursor();
        t.commit();
        return n;
    }
    static int calculados(db::Database &Db, QDate Mes)
    {
        return contar(Db, QStringLiteral("SELECT COUNT(*) FROM Calculo WHERE fecha >= '%1'")
                              .arg(Mes.toString("yyyy/MM/dd")));
    }
    // Handles events until Personas persons of Db are computed for Mes; false after Msecs.
    static bool esperar(db::Database &Db, QDate Mes, int Personas, int Msecs = 30000)
    {
        QDeadlineTimer limite(Msecs);
        while (calculados(Db, Mes) < Personas) {
            if (limite.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (TGenThread *w = cuentas::trabajador())
            w->esperarInactivo(30000);
        return true;
    }
    // Each of the Personas persons owes one fee of 100 for Mes, once.
    static void unaCuotaCadaUno(db::Database &Db, QDate Mes, int Personas)
    {
        const QString fecha = Mes.toString("yyyy/MM/dd");
        EXPECT_EQ(contar(Db, QStringLiteral("SELECT COUNT(*) FROM MovimientoCuenta WHERE "
                                            "automatico = '%1' AND debito = 100")
                                 .arg(fecha)),
                  Personas);
        EXPECT_EQ(contar(Db, QStringLiteral("SELECT COUNT(*) FROM (SELECT persona FROM "
                                            "MovimientoCuenta WHERE automatico = '%1' GROUP BY "
                                            "persona HAVING COUNT(*) > 1)")
                                 .arg(fecha)),
                  0);
    }

    // A payment entered by hand on Fecha.
    void pago(int Persona, QDate Fecha)
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito) VALUES (NEXT "
                   "VALUE FOR scMovimientoCuenta, :f, :p, 100)");
        st.setParameter("f", db::wallClock(Fecha, QTime(11, 0)));
        st.setParameter("p", Persona);
        st.execute();
        transaction().commitRetaining();
    }
    int activa(int Persona)
    {
        return contar(database(),
                      QStringLiteral("SELECT activa FROM Persona WHERE numero = %1").arg(Persona));
    }
    // The desk ticks "Activa" again in the persons window.
    void reactivar(int Persona)
    {
        TDataEntity *personas = broker->getEntity("Persona", etMain);
        personas->Close();
        personas->Open();
        ASSERT_TRUE(personas->Query->locate("numero", Persona));
        personas->Query->edit();
        personas->Query->fieldByName("activa")->setValue(1);
        personas->Query->post();
        EXPECT_FALSE(personas->lastChangeFailed()) << personas->lastChangeError().toStdString();
        broker->releaseEntity(personas);
        ASSERT_EQ(activa(Persona), 1);
    }
    // A start of the program, until what the month's check handed the worker is done.
    void arrancarYEsperar()
    {
        pagina.reset();
        arrancar();
        esperarArranque();
    }
    void esperarArranque()
    {
        QDeadlineTimer limite(30000);
        while (pagina->esperaOcio() && !limite.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(pagina->esperaOcio());
        ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(30000));
    }
    // Three persons of Pilates, Uno the instructor among them: Dos paid in July, Tres this month.
    void tresPersonas()
    {
        preparar(database(), transaction(), 3);
        pago(2, QDate(2026, 7, 10));
        pago(3, QDate(2026, 12, 2));
        prefs.values["Cuentas/CCP"] = "3";
    }

    std::unique_ptr<TConfigCuentas> pagina;
    int restauraciones = -1;
    std::unique_ptr<db::Database> otra;
    std::unique_ptr<db::Transaction> otraTr;
};

} // namespace

// A run stopped halfway (exit, restore) is not recorded as run; the next start charges the
// rest, and nobody twice.
TEST_F(MesTest, AStoppedRunIsCarriedOnByTheNextStart)
{
    preparar(database(), transaction(), 300);
    arrancar();
    QDeadlineTimer limite(30000);
    while (calculados(database(), kDic) == 0 && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    cuentas::detenerTrabajador();
    QCoreApplication::processEvents();
    const int hechos = calculados(database(), kDic);
    ASSERT_GE(hechos, 1);
    ASSERT_LT(hechos, 300) << "the run was not stopped";
    EXPECT_NE(prefs.values.value("Cuentas/UAP"), "202612");
    pagina.reset();

    arrancar();
    ASSERT_TRUE(esperar(database(), kDic, 300));
    unaCuotaCadaUno(database(), kDic, 300);
    EXPECT_EQ(prefs.values.value("Cuentas/UAP"), "202612");
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// A backup taken before the month's run, restored after it: the month is charged again on the
// restored database.
TEST_F(MesTest, ARestoreOfABackupTakenBeforeTheRun)
{
    preparar(database(), transaction(), 5);
    const QString copia = folder() + "/antes.fbk";
    ASSERT_EQ(db::backup(database().name(), copia, "SYSDBA", "masterkey"),
              db::ServiceResult::Completed);
    restauraciones = cuentas::unirseARestauraciones();
    arrancar();
    ASSERT_TRUE(esperar(database(), kDic, 5));
    EXPECT_EQ(prefs.values.value("Cuentas/UAP"), "202612");

    // The restore as the program makes it: everyone lets go of the database, the file is
    // replaced, everyone takes it up again.
    restorepause::stopAll();
    transaction().commit();
    database().close();
    ASSERT_EQ(db::restore(copia, databasePath(), "SYSDBA", "masterkey"),
              db::ServiceResult::Completed);
    database().open();
    transaction().start();
    ASSERT_EQ(calculados(database(), kDic), 0);
    restorepause::startAll(true);
    ASSERT_TRUE(esperar(database(), kDic, 5));
    unaCuotaCadaUno(database(), kDic, 5);
    // The restored database keeps the automatic entries' key: its trigger and its index.
    EXPECT_EQ(contar(database(), QStringLiteral("SELECT COUNT(*) FROM MovimientoCuenta WHERE "
                                                "automatico IS NOT NULL AND clave IS NULL")),
              0);
    EXPECT_EQ(contar(database(), QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE "
                                                "RDB$INDEX_NAME = 'UXMOVIMIENTOCUENTA_CLAVE' AND "
                                                "RDB$UNIQUE_FLAG = 1 AND "
                                                "COALESCE(RDB$INDEX_INACTIVE, 0) = 0")),
              1);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// A backup taken while the key's trigger still keyed the movements without owner, restored while
// the program runs: its key is brought up to date as at a start, so a child and then the account
// that paid for her can both be deleted, their entries kept without owner.
TEST_F(MesTest, ARestoredDatabaseGetsTheKeyAsAtAStart)
{
    preparar(database(), transaction(), 3);
    exec("UPDATE Inscripcion SET cuenta = 3 WHERE persona = 2");
    exec("CREATE OR ALTER TRIGGER tgMovimientoCuenta_clave FOR MovimientoCuenta ACTIVE BEFORE "
         "INSERT OR UPDATE POSITION 0 AS BEGIN NEW.clave = CASE WHEN NEW.automatico IS NULL THEN "
         "NULL ELSE CAST(NEW.persona AS VARCHAR(11)) || '/' || CAST(COALESCE(NEW.cuenta, "
         "NEW.persona) AS VARCHAR(11)) || '/' || CAST(NEW.automatico AS VARCHAR(24)) END; END");
    transaction().commitRetaining();
    const QString copia = folder() + "/anterior.fbk";
    ASSERT_EQ(db::backup(database().name(), copia, "SYSDBA", "masterkey"),
              db::ServiceResult::Completed);
    restauraciones = cuentas::unirseARestauraciones();
    arrancar();
    ASSERT_TRUE(esperar(database(), kDic, 3));

    restorepause::stopAll();
    transaction().commit();
    database().close();
    ASSERT_EQ(db::restore(copia, databasePath(), "SYSDBA", "masterkey"),
              db::ServiceResult::Completed);
    database().open();
    transaction().start();
    restorepause::startAll(true);
    ASSERT_TRUE(esperar(database(), kDic, 3));

    // The windows the program would have open: the persons' and the ones their deletes reach.
    QList<TDataEntity *> abiertas;
    for (const char *clase : {"Inscripcion", "MovimientoCuenta", "Persona"}) {
        abiertas << broker->getEntity(clase, etMain);
        abiertas.last()->Open();
    }
    TDataEntity *personas = abiertas.last();
    for (int numero : {2, 3}) {
        SCOPED_TRACE(numero);
        ASSERT_TRUE(personas->Query->locate("numero", numero));
        personas->Query->deleteRecord();
        EXPECT_FALSE(personas->lastChangeFailed()) << personas->lastChangeError().toStdString();
        QCoreApplication::processEvents();
    }
    for (TDataEntity *e : abiertas)
        broker->releaseEntity(e);
    EXPECT_EQ(contar(database(), QStringLiteral("SELECT COUNT(*) FROM MovimientoCuenta WHERE "
                                                "persona = 0 AND automatico = '2026/12/01'")),
              3);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// The same user opens a second database: it gets its own run of the month.
TEST_F(MesTest, ASecondDatabaseGetsItsRun)
{
    preparar(database(), transaction(), 3);
    arrancar();
    ASSERT_TRUE(esperar(database(), kDic, 3));
    otra = std::make_unique<db::Database>(folder() + "/otra.fdb", test::embeddedParameters());
    otra->create();
    otraTr = std::make_unique<db::Transaction>(*otra);
    otraTr->start();
    crearTablas(*otra, *otraTr);
    datos(*otra, *otraTr, 4);
    broker->SetDataBase(otra.get(), otraTr.get());
    ASSERT_TRUE(esperar(*otra, kDic, 4, 20000));
    unaCuotaCadaUno(*otra, kDic, 4);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// The program left open across the first of a month runs the new month.
TEST_F(MesTest, ANewMonthWhileTheProgramIsOpen)
{
    preparar(database(), transaction(), 3);
    arrancar();
    ASSERT_TRUE(esperar(database(), kDic, 3));
    fijarHoy(QDate(2027, 1, 1));
    ASSERT_TRUE(esperar(database(), QDate(2027, 1, 1), 3, 20000));
    unaCuotaCadaUno(database(), QDate(2027, 1, 1), 3);
    unaCuotaCadaUno(database(), kDic, 3);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// A brand-new database: nothing runs before the classes made the tables, and the month runs
// once they are there.
TEST_F(MesTest, NothingRunsBeforeTheTablesExist)
{
    // The database is open, and its tables are still to be made (the program is asking whether
    // to make them).
    broker->setOnCreate([](TDataEntity *) {});
    connectBroker();
    {
        QMutexLocker lock(&logMutex);
        logged.clear(); // the broker's own findings
    }
    arrancar();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(30000));
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
    crearTablas(database(), transaction());
    datos(database(), transaction(), 3);
    ASSERT_TRUE(esperar(database(), kDic, 3));
    unaCuotaCadaUno(database(), kDic, 3);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// The key's index, refused by the engine while a window's transaction used the table, is tried
// again while the program runs, until it is made.
TEST_F(MesTest, ARefusedIndexIsMadeOnceTheTableIsFree)
{
    preparar(database(), transaction(), 0);
    prefs.values["Cuentas/UAP"] = "202612";
    exec("DROP INDEX uxMovimientoCuenta_clave");
    transaction().commitRetaining();
    exec("INSERT INTO MovimientoCuenta (numero, fecha, persona, debito) VALUES (1, "
         "'2026-12-01', 1, 10)");
    transaction().commitRetaining();
    const QString existe = "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                           "'UXMOVIMIENTOCUENTA_CLAVE'";
    TConfigCuentas::setReintentoIndices(0);
    {
        // A window reading the movements.
        db::Statement ventana(database(), transaction());
        ventana.prepare("SELECT numero FROM MovimientoCuenta");
        ventana.execute();
        ventana.fetch();
        arrancar();
        EXPECT_EQ(contar(database(), existe), 0);
        EXPECT_TRUE(log().join("\n").contains("uxmovimientocuenta_clave"))
            << log().join("\n").toStdString();
    }
    // The window's transaction ends: the table is free.
    transaction().commit();
    transaction().start();
    QDeadlineTimer limite(30000);
    while (contar(database(), existe) == 0 && !limite.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(contar(database(), existe), 1) << log().join("\n").toStdString();
    TConfigCuentas::setReintentoIndices(5 * 60 * 1000);
}

// The month's inactivation runs once a month on each desk: a person the desk ticked "Activa"
// again stays active through later starts of the month, whatever makes the month's fee run owed
// again; the fee run still runs when it is owed.
TEST_F(MesTest, TheInactivationRunsOnceAMonthOnEachDesk)
{
    tresPersonas();
    arrancarYEsperar();
    ASSERT_EQ(activa(2), 0);
    EXPECT_EQ(activa(3), 1);
    EXPECT_EQ(prefs.values.value("Cuentas/UMI"), "202612");
    struct Case
    {
        const char *name;
        std::function<void()> antes;
        bool cuotas; // the fee run is owed at the start
    };
    const Case cases[] = {
        {"nothing owed", {}, false},
        {"an enrolment posted",
         [this] {
             TDataEntity *ins = broker->getEntity("Inscripcion", etMain);
             ins->Close();
             ins->Open();
             ASSERT_TRUE(ins->Query->locate("persona", 3));
             ins->Query->edit();
             ins->Query->fieldByName("notas")->setValue(QStringLiteral("Turno tarde"));
             ins->Query->post();
             EXPECT_FALSE(ins->lastChangeFailed()) << ins->lastChangeError().toStdString();
             broker->releaseEntity(ins);
         },
         true},
        {"a restored database without the month's computed rows",
         [this] {
             exec("DELETE FROM Calculo");
             transaction().commitRetaining();
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pagina.reset();
        reactivar(2);
        if (c.antes)
            c.antes();
        ASSERT_EQ(calculados(database(), kDic) < 3, c.cuotas);
        arrancar();
        // A start that owes nothing waits for no idle moment: nothing is handed to the worker.
        EXPECT_EQ(pagina->esperaOcio(), c.cuotas);
        esperarArranque();
        EXPECT_EQ(activa(2), 1);
        EXPECT_EQ(calculados(database(), kDic), 3);
        unaCuotaCadaUno(database(), kDic, 3);
        EXPECT_EQ(prefs.values.value("Cuentas/UMI"), "202612");
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// "Máximo de cuotas pendientes" set after the month's fee run on this desk: the next start
// makes inactive those who stopped paying, though no fee is owed.
TEST_F(MesTest, TheInactivationSetAfterTheMonthsFeeRunRunsAtTheNextStart)
{
    tresPersonas();
    prefs.values.remove("Cuentas/CCP");
    arrancarYEsperar();
    ASSERT_EQ(calculados(database(), kDic), 3);
    ASSERT_EQ(prefs.values.value("Cuentas/UAP"), "202612");
    EXPECT_EQ(activa(2), 1);
    pagina->Edit3->setText("3");
    pagina->SaveConfig();
    arrancarYEsperar();
    EXPECT_EQ(activa(2), 0);
    EXPECT_EQ(activa(3), 1);
    EXPECT_EQ(prefs.values.value("Cuentas/UMI"), "202612");
    // And not again in the month.
    reactivar(2);
    arrancarYEsperar();
    EXPECT_EQ(activa(2), 1);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// December's inactivation is followed by January's, whether the program starts again in January
// or stays open across the first of the month.
TEST_F(MesTest, DecemberIsFollowedByJanuary)
{
    for (bool abierto : {false, true}) {
        SCOPED_TRACE(abierto ? "left open" : "started again");
        tresPersonas();
        arrancarYEsperar();
        ASSERT_EQ(activa(2), 0);
        reactivar(2);
        pago(3, QDate(2027, 1, 2));
        fijarHoy(QDate(2027, 1, 5));
        if (abierto) {
            QDeadlineTimer limite(30000);
            while (activa(2) == 1 && !limite.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(30000));
        } else {
            arrancarYEsperar();
        }
        EXPECT_EQ(activa(2), 0);
        EXPECT_EQ(activa(3), 1);
        EXPECT_EQ(prefs.values.value("Cuentas/UMI"), "202701");
        EXPECT_EQ(calculados(database(), QDate(2027, 1, 1)), 3);
        // The next case starts from an empty database and store in December.
        pagina.reset();
        fijarHoy(kHoy);
        for (const char *tabla :
             {"MovimientoCuenta", "Inscripcion", "Calculo", "Prestacion", "Persona"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(tabla)));
        transaction().commitRetaining();
        prefs.values.clear();
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}
