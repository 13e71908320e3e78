// Two desks on one server write the same automatic entries at the same moment: each entry is
// stored once, and the writer that loses the race updates it instead of failing.
#include "entity/WorkerEntities.h"
#include "modules/cuentas/CuotasInscripcion.h"
#include "platform/data/DataError.h"
#include "platform/db/DatabaseError.h"
#include "tests/cuentas/CuentasFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>

using namespace tolvana;

namespace {

class CarreraTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        if (test::TestEnvironment::serverAddress().isEmpty())
            GTEST_SKIP() << "no test Firebird server: start one with scripts/test-server.sh and "
                            "export TOLVANA_TEST_FB_SERVER and TOLVANA_TEST_FB_PASSWORD";
        carpeta = std::make_unique<QTemporaryDir>(test::TestEnvironment::instance()->root() +
                                                  "/carrera-XXXXXX");
        ASSERT_TRUE(carpeta->isValid());
        // The server runs as another account in some set-ups: it must reach the folder.
        QFile::setPermissions(carpeta->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::WriteOther | QFile::ExeOther);
        nombre = test::TestEnvironment::serverAddress() + ":" + carpeta->path() + "/carrera.fdb";
        parametros = test::embeddedParameters();
        parametros.password = test::TestEnvironment::serverPassword();
        duenio = std::make_unique<db::Database>(nombre, parametros);
        duenio->create();
        duenioTr = std::make_unique<db::Transaction>(*duenio);
        duenioTr->start();
        crear({"Persona", "MovimientoCuenta"});
    }
    // The tables of the classes that serve these names now.
    void crear(const QStringList &Clases)
    {
        for (const QString &clase : Clases) {
            std::unique_ptr<TDataEntity> e(broker->newUnpooledEntity(clase, nullptr, nullptr));
            ASSERT_TRUE(e) << clase.toStdString();
            QStringList lines;
            e->entityClass().getCreateSQL(lines);
            TableDefinition::runSection(*duenio, *duenioTr, lines, 0);
            TableDefinition::runSection(*duenio, *duenioTr, lines, 1);
            duenioTr->commitRetaining();
        }
    }
    // Two writers at once, each on a thread and an attachment of its own with a transaction of
    // its kind, while this thread handles events; the writer's work is committed. Answers what
    // failed.
    QStringList aLaVez(const std::function<void(db::Database &, db::Transaction &)> &Trabajo,
                       db::Transaction::LockWait Uno, db::Transaction::LockWait Otro)
    {
        QStringList fallas;
        QMutex fallasMutex;
        std::atomic<int> terminados{0};
        auto escritor = [&](db::Transaction::LockWait Espera) {
            try {
                db::Database base(nombre, parametros);
                base.open();
                {
                    db::Transaction tr(base);
                    tr.setIsolation(db::Transaction::Isolation::ReadCommitted);
                    tr.setLockWait(Espera);
                    tr.start();
                    // The job ends once its work has committed.
                    const TWorkerJob job;
                    Trabajo(base, tr);
                    tr.commit();
                }
                base.close();
            } catch (...) {
                QMutexLocker lock(&fallasMutex);
                fallas << data::currentRefusal().message;
            }
            ++terminados;
        };
        std::thread uno(escritor, Uno);
        std::thread otro(escritor, Otro);
        while (terminados < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        uno.join();
        otro.join();
        QCoreApplication::processEvents();
        return fallas;
    }
    void ejecutar(db::Database &Base, db::Transaction &Tr, const QString &Sql)
    {
        db::Statement st(Base, Tr);
        st.prepare(Sql);
        st.execute();
    }
    void TearDown() override
    {
        if (duenio) {
            duenioTr->rollback();
            duenio->drop();
        }
        CuentasFixture::TearDown();
    }
    int contar(const QString &Sql)
    {
        duenioTr->commitRetaining();
        db::Statement st(*duenio, *duenioTr);
        st.prepare(Sql);
        st.execute();
        const int n = st.fetch() ? st.value(0).toInt() : 0;
        st.closeCursor();
        return n;
    }

    std::unique_ptr<QTemporaryDir> carpeta;
    QString nombre;
    db::ConnectionParameters parametros;
    std::unique_ptr<db::Database> duenio;
    std::unique_ptr<db::Transaction> duenioTr;
};

constexpr int kPersonas = 10;

} // namespace

// The desk's recompute (no wait, as the program's connection) and the worker's run (waiting)
// race the same persons, months and accounts, round after round: no entry is doubled, each holds
// what both wrote, and nobody is shown an error.
TEST_F(CarreraTest, TwoWritersRacingTheSameEntriesStoreEachOnce)
{
    const QStringList fallas = aLaVez(
        [this](db::Database &Base, db::Transaction &Tr) {
            std::unique_ptr<TDataEntity> movs =
                broker->newUnpooledEntity("MovimientoCuenta", &Base, &Tr);
            if (!movs)
                throw std::runtime_error("sin clase de movimientos");
            for (int mes = 1; mes <= 12; ++mes)
                for (int p = 1; p <= kPersonas; ++p) {
                    TCuotasInscripcion cuotas;
                    cuotas.Add(0, "Pilates", 100);
                    cuotas.Add(p + 50, "Yoga", 30);
                    if (!QMetaObject::invokeMethod(
                            movs.get(), "actualizarCuotas", Qt::DirectConnection, Q_ARG(int, p),
                            Q_ARG(int, mes), Q_ARG(TCuotasInscripcion *, &cuotas)) ||
                        !QMetaObject::invokeMethod(movs.get(), "actualizarCobro",
                                                   Qt::DirectConnection, Q_ARG(int, p + 200),
                                                   Q_ARG(int, mes), Q_ARG(double, 70),
                                                   Q_ARG(QString, "Pago")))
                        throw std::runtime_error("sin actualizarCuotas");
                }
        },
        db::Transaction::LockWait::NoWait, db::Transaction::LockWait::Wait);

    EXPECT_TRUE(fallas.isEmpty()) << fallas.join("\n").toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM (SELECT persona FROM MovimientoCuenta WHERE automatico "
                     "IS NOT NULL GROUP BY persona, automatico, COALESCE(cuenta, persona) HAVING "
                     "COUNT(*) > 1)"),
              0);
    const int meses = 12 * kPersonas;
    struct Case
    {
        const char *what, *where;
        int rows;
    };
    for (const Case &c : {
             Case{"own",
                  "persona = cuenta AND debito = 130 AND credito = 30 AND "
                  "EXTRACT(DAY FROM automatico) = 1",
                  meses},
             Case{"carried", "persona = cuenta + 50 AND debito = 30", meses},
             Case{"payments", "persona > 200 AND credito = 70", meses},
             Case{"all automatic", "automatico IS NOT NULL", 3 * meses},
         })
        EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM MovimientoCuenta WHERE ") + c.where),
                  c.rows)
            << c.what;
}

// Two desks run the month's full fee run at once, month after month, over the same enrolled
// persons: neither run fails because the other computed a person first, and each person ends
// with one fee per month and the last month computed.
TEST_F(CarreraTest, TwoFullRunsAtOnceBothFinish)
{
    constexpr int kAlumnos = 30;
    crear({"Prestacion", "HorarioPrestacion", "Inscripcion"});
    fijarHoy(QDate(2026, 12, 17));
    db::Statement::executeImmediate(*duenio, *duenioTr,
                                    "INSERT INTO Prestacion (numero, nombre, precio, porcentaje, "
                                    "instructor) VALUES (10, 'Pilates', 100, 30, 1000)");
    for (int p = 1; p <= kAlumnos; ++p) {
        db::Statement::executeImmediate(
            *duenio, *duenioTr,
            QStringLiteral("INSERT INTO Persona (numero, dni, apellido, nombre, activa) VALUES "
                           "(%1, %1, 'Alumno', 'Uno', 1)")
                .arg(p));
        db::Statement::executeImmediate(
            *duenio, *duenioTr,
            QStringLiteral("INSERT INTO Inscripcion (persona, prestacion, desde, precio, "
                           "porcentaje) VALUES (%1, 10, '2025-12-01', 100, 30)")
                .arg(p));
    }
    duenioTr->commitRetaining();
    // Both wait for a lock, as the worker does.
    const QStringList fallas = aLaVez(
        [this](db::Database &Base, db::Transaction &Tr) {
            std::unique_ptr<TDataEntity> personas =
                broker->newUnpooledEntity("Persona", &Base, &Tr);
            for (int mes = 1; mes <= 12; ++mes)
                if (!QMetaObject::invokeMethod(personas.get(), "CalcularCuotas",
                                               Qt::DirectConnection, Q_ARG(int, mes)))
                    throw std::runtime_error("sin CalcularCuotas");
        },
        db::Transaction::LockWait::Wait, db::Transaction::LockWait::Wait);

    EXPECT_TRUE(fallas.isEmpty()) << fallas.join("\n").toStdString();
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
    EXPECT_EQ(contar("SELECT COUNT(*) FROM MovimientoCuenta WHERE automatico IS NOT NULL AND "
                     "debito = 100"),
              12 * kAlumnos);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM Calculo WHERE fecha = '2026-12-01'"), kAlumnos);
}

// The run reads a person's enrolments, and before it writes her fee the desk changes the price and
// writes the fee of the new one (the run then loses the race for the entry), or has not written it
// yet (the run's write lands last): either way the month's fee ends at the new price.
TEST_F(CarreraTest, ARunThatReadTheOldPriceLeavesTheNewFee)
{
    crear({"Prestacion", "HorarioPrestacion", "Inscripcion"});
    fijarHoy(QDate(2026, 12, 17));
    for (const char *sql :
         {"INSERT INTO Persona (numero, dni, apellido, nombre, activa) VALUES (1, 1001, 'Paz', "
          "'Marta', 1)",
          "INSERT INTO Prestacion (numero, nombre, instructor) VALUES (10, 'Spinning', 1)",
          "INSERT INTO Inscripcion (persona, prestacion, desde, precio, porcentaje) VALUES (1, 10, "
          "'2026-11-02', 130, 30)"})
        ejecutar(*duenio, *duenioTr, sql);
    duenioTr->commitRetaining();
    // The run on an attachment of its own, as the worker's, waiting for locks.
    auto correr = [&](QStringList &Fallas) {
        try {
            db::Database base(nombre, parametros);
            base.open();
            {
                db::Transaction tr(base);
                tr.setLockWait(db::Transaction::LockWait::Wait);
                tr.start();
                const TWorkerJob job;
                std::unique_ptr<TDataEntity> personas =
                    broker->newUnpooledEntity("Persona", &base, &tr);
                if (!personas ||
                    !QMetaObject::invokeMethod(personas.get(), "CalcularCuotaPersona",
                                               Qt::DirectConnection, Q_ARG(int, 1), Q_ARG(int, 12)))
                    throw std::runtime_error("sin CalcularCuotaPersona");
                personas.reset();
                tr.commit();
            }
            base.close();
        } catch (...) {
            Fallas << data::currentRefusal().message;
        }
    };
    const QString cuota =
        "SELECT debito FROM MovimientoCuenta WHERE persona = 1 AND automatico = '2026-12-01'";
    struct Case
    {
        const char *name;
        bool escritorio; // the desk commits its fee while the run waits for the entry
    };
    for (const Case &c :
         {Case{"the desk's fee first", true}, Case{"the run's write last", false}}) {
        SCOPED_TRACE(c.name);
        ejecutar(*duenio, *duenioTr, "UPDATE Inscripcion SET precio = 130");
        duenioTr->commitRetaining();
        QStringList fallas;
        runWorker([&] { correr(fallas); });
        ASSERT_TRUE(fallas.isEmpty()) << fallas.join("\n").toStdString();
        ASSERT_EQ(contar(cuota), 130);
        // The desk holds the entry while the run reads the old price and comes to write it.
        db::Database escritorio(nombre, parametros);
        escritorio.open();
        db::Transaction tr(escritorio);
        tr.start();
        ejecutar(escritorio, tr,
                 "UPDATE MovimientoCuenta SET concepto = concepto WHERE persona = 1");
        std::atomic<bool> listo{false};
        std::thread trabajador([&] {
            correr(fallas);
            listo = true;
        });
        bool esperando = false;
        for (int i = 0; i < 3000 && !esperando && !listo; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            db::Transaction mirar(*duenio);
            mirar.start();
            db::Statement st(*duenio, mirar);
            st.prepare("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT STARTING WITH "
                       "'UPDATE MovimientoCuenta'");
            st.execute();
            esperando = st.fetch() && st.value(0).toInt() > 0;
            st.closeCursor();
            mirar.commit();
            if (!esperando)
                QThread::msleep(10);
        }
        // The new price, committed while the run waits.
        ejecutar(*duenio, *duenioTr, "UPDATE Inscripcion SET precio = 150");
        duenioTr->commitRetaining();
        if (c.escritorio) {
            ejecutar(escritorio, tr,
                     "UPDATE MovimientoCuenta SET debito = 150 WHERE persona = 1 AND "
                     "automatico = '2026-12-01'");
            tr.commit();
        } else {
            tr.rollback();
        }
        while (!listo)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        trabajador.join();
        QCoreApplication::processEvents();
        escritorio.close();
        EXPECT_TRUE(esperando) << "the run never waited for the entry";
        EXPECT_TRUE(fallas.isEmpty()) << fallas.join("\n").toStdString();
        EXPECT_EQ(contar(cuota), 150);
    }
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
}
