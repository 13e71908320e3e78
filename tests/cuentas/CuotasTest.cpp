// The fee, payment and inactivation runs over a database of the three modules, as the program
// makes them: enrolments posted through their entity, payments entered by hand.
#include "entity/WorkerEntities.h"
#include "modules/cuentas/CobrosConservados.h"
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/EntidadPersonaCuenta.h"
#include "modules/cuentas/GenThread.h"
#include "modules/personas/Cents.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/text/Cp1252.h"
#include "tests/cuentas/CuentasFixture.h"

#include <QRegularExpression>

using namespace tolvana;

namespace {

const QDate kHoy(2026, 12, 17);
const QDate kDic(2026, 12, 1);

class CuotasTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        createTables({"Persona", "MovimientoCuenta", "Usuario"});
        serviciosPorSql();
        connectBroker();
        fijarHoy(kHoy);
        persona(1, "García", "Ana");
        persona(2, "García", "Luis");
        persona(3, "Paz", "Eva");
        persona(4, "Ruiz", "Tito");
        persona(5, "Sosa", "Leo");
        prestacion(10, "Pilates", 3);
        prestacion(11, "Yoga", 3);
        prestacion(12, "Natación", 4);
        exec("UPDATE Prestacion SET precio = 100, porcentaje = 30");
        transaction().commitRetaining();
        ins = broker->getEntity("Inscripcion", etMain);
        ins->Open();
        personas = broker->getEntity("Persona", etMain);
        personas->Open();
        movs = broker->getEntity("MovimientoCuenta", etMain);
        movs->Open();
    }
    void TearDown() override
    {
        cuentas::detenerTrabajador();
        for (TDataEntity *e : {ins, personas, movs})
            broker->releaseEntity(e);
        CuentasFixture::TearDown();
    }
    // An enrolment as the window makes it: the service's price, changed when Precio is given.
    void inscribir(int Persona, int Prestacion, double Precio = 0, int Cuenta = 0,
                   QDate Desde = kHoy)
    {
        data::Query &q = *ins->Query;
        q.append();
        q.fieldByName("persona")->setValue(Persona);
        q.fieldByName("prestacion")->setValue(Prestacion);
        if (Precio > 0)
            q.fieldByName("precio")->setValue(Precio);
        q.fieldByName("desde")->setValue(db::wallClock(Desde, QTime(9, 0)));
        if (Cuenta > 0)
            q.fieldByName("cuenta")->setValue(Cuenta);
        q.post();
        ASSERT_FALSE(ins->lastChangeFailed()) << ins->lastChangeError().toStdString();
    }
    bool ubicar(int Persona, int Prestacion)
    {
        return ins->Query->locate("persona;prestacion", QVariantList{Persona, Prestacion});
    }
    void aMano(int Persona, double Credito, QDateTime Fecha = db::wallClock(kHoy, QTime(11, 0)))
    {
        data::Query &q = *movs->Query;
        q.append();
        q.fieldByName("persona")->setValue(Persona);
        q.fieldByName("fecha")->setValue(Fecha);
        q.fieldByName("credito")->setValue(Credito);
        q.post();
        ASSERT_FALSE(movs->lastChangeFailed()) << movs->lastChangeError().toStdString();
    }
    void run(const char *Method, int Argument)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(personas, Method, Qt::DirectConnection,
                                              Q_ARG(int, Argument)));
    }
    struct Mov
    {
        int persona;
        QDate automatico; // invalid: entered by hand or by the enrolment
        double debito, credito;
        QString concepto;
        bool operator==(const Mov &) const = default;
        friend void PrintTo(const Mov &m, std::ostream *os)
        {
            *os << "{" << m.persona << ", " << m.automatico.toString(Qt::ISODate).toStdString()
                << ", " << m.debito << ", " << m.credito << ", \"" << m.concepto.toStdString()
                << "\"}";
        }
    };
    QList<Mov> movimientos(const QString &Where = "1=1")
    {
        QList<Mov> out;
        db::Statement st(database(), transaction());
        st.prepare("SELECT persona, automatico, debito, credito, concepto FROM MovimientoCuenta "
                   "WHERE " +
                   Where + " ORDER BY persona, automatico, cuenta, numero");
        st.execute();
        while (st.fetch())
            out << Mov{st.value(0).toInt(), st.value(1).toDateTime().date(), st.value(2).toDouble(),
                       st.value(3).toDouble(), text::fromCp1252(st.value(4).toByteArray())};
        return out;
    }

    TDataEntity *ins = nullptr;
    TDataEntity *personas = nullptr;
    TDataEntity *movs = nullptr;
};

} // namespace

// A first enrolment made this month pays the enrolment fee, and every posted enrolment brings
// the month's fee up to date.
TEST_F(CuotasTest, TheFirstEnrolmentPaysTheFeeAndEveryPostRecomputesTheMonth)
{
    struct Case
    {
        const char *name;
        QString mi;
        QDate desde;
        bool inscripcion;
    };
    const Case cases[] = {
        {"fee 500, this month", "500", kHoy, true},
        {"fee 0", "0", kHoy, false},
        {"no fee set", "", kHoy, false},
        {"fee 500, an earlier month", "500", QDate(2026, 11, 30), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM MovimientoCuenta");
        exec("DELETE FROM Inscripcion");
        transaction().commitRetaining();
        ins->Open();
        prefs.values["Cuentas/MI"] = c.mi;
        inscribir(5, 10, 0, 0, c.desde);
        QList<Mov> expected{{5, kDic, 100, 0, "Pilates(diciembre) $ 100.-"}};
        if (c.inscripcion)
            expected.prepend({5, {}, 500, 0, "Inscripción"});
        EXPECT_EQ(movimientos(), expected);
        // A second enrolment: no fee, and the month's entry holds both services.
        inscribir(5, 11, 150);
        expected.last() = {5, kDic, 250, 0,
                           "Pilates(diciembre) $ 100.-\n\nYoga(diciembre) $ 150.-"};
        EXPECT_EQ(movimientos(), expected);
    }
}

// An enrolment that ends or goes takes its fee with it; the person's own number as paying
// account is no other account.
TEST_F(CuotasTest, EndedAndDeletedEnrolmentsLeaveNoFee)
{
    inscribir(5, 10, 0, 5);
    EXPECT_TRUE(ins->Query->fieldByName("cuenta")->isNull());
    inscribir(5, 11, 150, 0, QDate(2026, 10, 1));
    ASSERT_TRUE(ubicar(5, 11));
    ins->Query->edit();
    ins->Query->fieldByName("hasta")->setValue(db::wallClock(QDate(2026, 11, 30)));
    ins->Query->post();
    ASSERT_FALSE(ins->lastChangeFailed()) << ins->lastChangeError().toStdString();
    EXPECT_EQ(movimientos("automatico IS NOT NULL"),
              (QList<Mov>{{5, kDic, 100, 0, "Pilates(diciembre) $ 100.-"}}));
    ASSERT_TRUE(ubicar(5, 10));
    ins->Query->deleteRecord();
    ASSERT_FALSE(ins->lastChangeFailed()) << ins->lastChangeError().toStdString();
    EXPECT_EQ(movimientos("automatico IS NOT NULL"),
              (QList<Mov>{{5, kDic, 0, 0, "Pilates(diciembre) $ 100.-"}}));
}

// A child's fee of 200 paid by his parent: debit and credit on the child, the debit on the
// parent; when the child's enrolment ends, both entries go to zero.
TEST_F(CuotasTest, AFeePaidByAParent)
{
    inscribir(2, 12, 200, 1);
    EXPECT_EQ(
        movimientos(),
        (QList<Mov>{{1, kDic, 200, 0,
                     "[Débito desde cuenta asociada García, Luis]\r\nNatación(diciembre) $ 200.-"},
                    {2, kDic, 200, 200,
                     "[Débito en cuenta asociada García, Ana]\r\nNatación(diciembre) $ 200.-"}}));
    ASSERT_TRUE(ubicar(2, 12));
    ins->Query->deleteRecord();
    const QList<Mov> after = movimientos();
    ASSERT_EQ(after.size(), 2);
    for (const Mov &m : after)
        EXPECT_EQ(std::pair(m.debito, m.credito), std::pair(0.0, 0.0)) << m.persona;
}

// The month's full run computes each active, enrolled person once a month.
TEST_F(CuotasTest, TheFullRunTwiceInAMonthAndAgainNextMonth)
{
    inscribir(1, 10);
    inscribir(5, 12, 200);
    exec("DELETE FROM MovimientoCuenta");
    exec("UPDATE Persona SET activa = 0 WHERE numero = 5");
    transaction().commitRetaining();
    run("CalcularCuotas", 12);
    EXPECT_EQ(movimientos(), (QList<Mov>{{1, kDic, 100, 0, "Pilates(diciembre) $ 100.-"}}));
    EXPECT_EQ(scalar("SELECT fecha FROM Calculo WHERE persona = 1").toDateTime().date(), kDic);
    // Computed this month: a second run leaves the entry as it is.
    exec("UPDATE Inscripcion SET precio = 120");
    exec("UPDATE Persona SET activa = 1");
    transaction().commitRetaining();
    run("CalcularCuotas", 12);
    EXPECT_EQ(movimientos("persona = 1"),
              (QList<Mov>{{1, kDic, 100, 0, "Pilates(diciembre) $ 100.-"}}));
    EXPECT_EQ(movimientos("persona = 5").size(), 1);
    // Next month everyone again, and the computed month moves on.
    fijarHoy(QDate(2027, 1, 3));
    run("CalcularCuotas", 1);
    EXPECT_EQ(movimientos("persona = 1 AND automatico = '2027/01/01'"),
              (QList<Mov>{{1, QDate(2027, 1, 1), 120, 0, "Pilates(enero) $ 120.-"}}));
    EXPECT_EQ(scalar("SELECT fecha FROM Calculo WHERE persona = 1").toDateTime().date(),
              QDate(2027, 1, 1));
}

// The March run still going when April begins charges March: Ana's enrolment that ended in
// March counts, one that begins in April does not, and the entries and the computed month are
// March's.
TEST_F(CuotasTest, AMonthsRunEndingAfterMidnightChargesItsMonth)
{
    const QDate marzo(2026, 3, 1);
    inscripcion(1, 10, 130, 30, QDate(2026, 1, 10), QDate(2026, 3, 20));
    inscripcion(2, 11, 90, 30, QDate(2026, 4, 1));
    transaction().commitRetaining();
    fijarHoy(QDate(2026, 4, 1));
    run("CalcularCuotas", 3);
    EXPECT_EQ(movimientos(), (QList<Mov>{{1, marzo, 130, 0, "Pilates(marzo) $ 130.-"}}));
    EXPECT_EQ(scalar("SELECT fecha FROM Calculo WHERE persona = 1").toDateTime().date(), marzo);
}

TEST_F(CuotasTest, InactivationAfterTooManyMonthsWithoutPaying)
{
    struct Case
    {
        int persona;
        int mesesSinPagar; // -1: never paid
        bool instructor;
        int activa;
    };
    const Case cases[] = {
        {1, 13, false, 0}, {2, 12, false, 1}, {5, -1, false, 1}, {4, 30, true, 1}};
    for (const Case &c : cases) {
        inscribir(c.persona, c.instructor ? 10 : 12);
        if (c.mesesSinPagar >= 0)
            aMano(c.persona, 50, db::wallClock(kHoy.addMonths(-c.mesesSinPagar), QTime(9, 0)));
    }
    run("Inactivar", 12);
    for (const Case &c : cases)
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT activa FROM Persona WHERE numero = %1").arg(c.persona))
                .toInt(),
            c.activa)
            << c.persona;
}

// The instructors' share of December: each current enrolment in their services whose fee is
// settled, at its own price less the gym's percentage.
TEST_F(CuotasTest, TheInstructorsPaymentsOfTheMonth)
{
    inscribir(1, 10);       // Ana, Pilates 100 at 30 %: Eva gets 70
    inscribir(1, 11, 200);  // Ana, Yoga 200 at 30 %: Eva gets 140
    inscribir(1, 12, 50);   // Ana, Natación 50 at 30 %: Tito gets 35
    inscribir(2, 10, 0, 5); // Luis, Pilates 100, paid by Leo: Eva gets 70 once Leo pays
    inscribir(5, 12, 80);   // Leo, Natación 80: not paid
    aMano(1, 350);
    run("CalcularPagos", 12);
    const QDate d15(2026, 12, 15);
    EXPECT_EQ(movimientos("automatico = '2026/12/15'"),
              (QList<Mov>{{3, d15, 0, 210,
                           "García, Ana (diciembre) $ 70,00.-\r\nGarcía, Ana (diciembre) $ "
                           "140,00.-"},
                          {4, d15, 0, 35, "García, Ana (diciembre) $ 35,00.-"}}));
    // Leo pays his fee and Luis's: Eva's payment grows; Tito's too, for Leo's own.
    aMano(5, 180);
    run("CalcularPagos", 12);
    const QList<Mov> pagos = movimientos("automatico = '2026/12/15'");
    ASSERT_EQ(pagos.size(), 2);
    EXPECT_EQ(pagos[0].credito, 280);
    EXPECT_EQ(pagos[1].credito, 91);
}

// A service's new price reaches this month's fee of each enrolment it changed at once, a fee
// already paid too (the difference is owed), and the instructor's share follows on that price.
TEST_F(CuotasTest, AServicesNewPriceReachesThisMonthsFees)
{
    inscribir(1, 10);     // Ana at the service's 100
    inscribir(2, 10, 90); // Luis at a price of his own
    aMano(1, 100);        // Ana paid her month
    TDataEntity *servicios = broker->getEntity("Prestacion", etMain);
    servicios->Open();
    ASSERT_TRUE(servicios->Query->locate("numero", 10));
    servicios->Query->edit();
    servicios->Query->fieldByName("precio")->setValue(150);
    servicios->Query->post();
    EXPECT_FALSE(servicios->lastChangeFailed()) << servicios->lastChangeError().toStdString();
    broker->releaseEntity(servicios);
    QCoreApplication::processEvents();
    EXPECT_EQ(movimientos("automatico IS NOT NULL"),
              (QList<Mov>{{1, kDic, 150, 0, "Pilates(diciembre) $ 150.-"},
                          {2, kDic, 90, 0, "Pilates(diciembre) $ 90.-"}}));
    aMano(1, 50);
    run("CalcularPagos", 12);
    EXPECT_EQ(movimientos("automatico = '2026/12/15'"),
              (QList<Mov>{{3, QDate(2026, 12, 15), 0, 105, "García, Ana (diciembre) $ 105,00.-"}}));
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// Posting the payment that settles a month's fee has the worker pay the instructors that month.
TEST_F(CuotasTest, APaymentThatSettlesTheFeeStartsThePaymentsRun)
{
    inscribir(1, 10);
    cuentas::iniciarTrabajador();
    aMano(1, 60);
    ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
    EXPECT_TRUE(movimientos("automatico = '2026/12/15'").isEmpty());
    aMano(1, 40);
    ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
    EXPECT_EQ(movimientos("automatico = '2026/12/15'"),
              (QList<Mov>{{3, QDate(2026, 12, 15), 0, 70, "García, Ana (diciembre) $ 70,00.-"}}));
    EXPECT_TRUE(log().filter(QRegularExpression("^Cuentas: ")).isEmpty())
        << log().join("\n").toStdString();
}

// Natación (4500) is Inés's, 30 per cent to the gym; Marta paid her March fee by hand on the
// 20th. The March payments, run or started by the payment itself, pay Inés her share however late
// they come: the payments counted are those of the fee's month, not the clock's.
TEST_F(CuotasTest, TheMonthsPaymentsAfterMidnightStillPayTheInstructor)
{
    struct Case
    {
        const char *name;
        QDate reloj;
        bool alPagar; // the payment is entered then and starts the run
    };
    const Case cases[] = {
        {"run on March 31st", QDate(2026, 3, 31), false},
        {"run on April 1st", QDate(2026, 4, 1), false},
        {"payment entered on April 1st", QDate(2026, 4, 1), true},
    };
    const int ines = 6, marta = 7;
    persona(ines, "Vega", "Inés");
    persona(marta, "Paz", "Marta");
    exec("UPDATE Prestacion SET precio = 4500, instructor = 6 WHERE numero = 12");
    transaction().commitRetaining();
    const QDateTime pago = db::wallClock(QDate(2026, 3, 20), QTime(11, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM MovimientoCuenta");
        exec("DELETE FROM Inscripcion");
        transaction().commitRetaining();
        ins->Open();
        fijarHoy(QDate(2026, 3, 20));
        inscribir(marta, 12, 0, 0, QDate(2026, 3, 2));
        if (c.alPagar) {
            cuentas::iniciarTrabajador();
            fijarHoy(c.reloj);
            aMano(marta, 4500, pago);
            ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
        } else {
            aMano(marta, 4500, pago);
            fijarHoy(c.reloj);
            run("CalcularPagos", 3);
        }
        QList<std::pair<int, ::personas::Cents>> pagos;
        for (const Mov &m : movimientos("automatico = '2026/03/15'"))
            pagos.append({m.persona, ::personas::toCents(m.credito)});
        EXPECT_EQ(pagos, (QList<std::pair<int, ::personas::Cents>>{{ines, 315000}}));
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// The system's fee entries are no user's: a user who is not an administrator may post an
// enrolment whose fee entry another user's post made.
TEST_F(CuotasTest, TheFeeEntriesAreExemptFromTheUsersEditRefusal)
{
    setEsAdministrador(false);
    setUsuarioActual(3);
    inscribir(5, 10);
    setUsuarioActual(4);
    inscribir(5, 11, 150);
    EXPECT_EQ(
        movimientos("automatico IS NOT NULL"),
        (QList<Mov>{{5, kDic, 250, 0, "Pilates(diciembre) $ 100.-\n\nYoga(diciembre) $ 150.-"}}));
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    EXPECT_EQ(scalar("SELECT usuario FROM MovimientoCuenta WHERE automatico IS NOT NULL").toInt(),
              3);
}

// At the first idle moment of a month not yet run the page has the worker compute everyone's
// fees of the month and, with "CCP" set, make inactive those who stopped paying; a second start
// in the same month runs nothing.
TEST_F(CuotasTest, TheMonthlyRunStartsOncePerMonth)
{
    inscribir(1, 10);
    inscribir(5, 12, 80);
    aMano(5, 10, db::wallClock(kHoy.addMonths(-4), QTime(9, 0)));
    exec("DELETE FROM MovimientoCuenta WHERE automatico IS NOT NULL");
    exec("DELETE FROM Calculo");
    transaction().commitRetaining();
    prefs.values["Cuentas/CCP"] = "3";
    prefs.values["Cuentas/UAP"] = "11"; // November, as older versions stored it
    {
        TConfigCuentas page;
        page.setPrefs(&prefs);
        ASSERT_TRUE(page.esperaOcio());
        QCoreApplication::processEvents();
        ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
        EXPECT_EQ(prefs.values["Cuentas/UAP"], "202612");
    }
    EXPECT_EQ(movimientos("automatico IS NOT NULL"),
              (QList<Mov>{{1, kDic, 100, 0, "Pilates(diciembre) $ 100.-"},
                          {5, kDic, 80, 0, "Natación(diciembre) $ 80.-"}}));
    EXPECT_EQ(scalar("SELECT activa FROM Persona WHERE numero = 5").toInt(), 0);
    EXPECT_EQ(scalar("SELECT activa FROM Persona WHERE numero = 1").toInt(), 1);
    TConfigCuentas again;
    again.setPrefs(&prefs);
    EXPECT_FALSE(again.esperaOcio());
}

// A month whose run failed (here one person's fee) is not recorded as run; the log says whose
// fee and why, and the next start runs the month again.
TEST_F(CuotasTest, AFailedMonthlyRunIsNotRecordedAsRun)
{
    inscribir(1, 10);
    inscribir(5, 12, 80);
    exec("DELETE FROM Calculo");
    exec("DELETE FROM MovimientoCuenta WHERE automatico IS NOT NULL");
    exec("CREATE EXCEPTION exCuotaBloqueada 'Cuota bloqueada'");
    transaction().commitRetaining();
    exec("CREATE TRIGGER tgCuotaBloqueada FOR MovimientoCuenta BEFORE INSERT AS BEGIN IF "
         "(NEW.persona = 5 AND NEW.automatico IS NOT NULL) THEN EXCEPTION exCuotaBloqueada; END");
    transaction().commitRetaining();
    prefs.values["Cuentas/UAP"] = "202611";
    {
        TConfigCuentas page;
        page.setPrefs(&prefs);
        ASSERT_TRUE(page.esperaOcio());
        QCoreApplication::processEvents();
        ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(prefs.values["Cuentas/UAP"], "202611");
        EXPECT_EQ(log()
                      .filter(QRegularExpression("^Cuentas: cuota de la persona 5: .*Cuota "
                                                 "bloqueada",
                                                 QRegularExpression::DotMatchesEverythingOption))
                      .size(),
                  1)
            << log().join("\n").toStdString();
        EXPECT_EQ(log().filter(QRegularExpression("^Cuentas: CalcularCuotas\\(12\\)")).size(), 1)
            << log().join("\n").toStdString();
        EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
    }
    exec("DROP TRIGGER tgCuotaBloqueada");
    transaction().commitRetaining();
    TConfigCuentas again;
    again.setPrefs(&prefs);
    ASSERT_TRUE(again.esperaOcio());
    QCoreApplication::processEvents();
    ASSERT_TRUE(cuentas::trabajador()->esperarInactivo(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(prefs.values["Cuentas/UAP"], "202612");
    EXPECT_EQ(movimientos("automatico IS NOT NULL"),
              (QList<Mov>{{1, kDic, 100, 0, "Pilates(diciembre) $ 100.-"},
                          {5, kDic, 80, 0, "Natación(diciembre) $ 80.-"}}));
}

// Only another desk's write of the same computed month is passed over: a computed month refused
// for any other reason still ends the run at that person, and the log says whose and why.
TEST_F(CuotasTest, ARefusedComputedMonthStillEndsTheRun)
{
    inscribir(1, 10);
    inscribir(2, 10);
    exec("DELETE FROM Calculo");
    transaction().commitRetaining();
    exec("ALTER TABLE Calculo ADD CONSTRAINT ckCalculoBloqueado CHECK (persona <> 2)");
    transaction().commitRetaining();
    EXPECT_ANY_THROW(run("CalcularCuotas", 12));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Calculo WHERE persona = 2").toInt(), 0);
    EXPECT_EQ(
        log()
            .filter(QRegularExpression("^Cuentas: cuota de la persona 2: .*CKCALCULOBLOQUEADO",
                                       QRegularExpression::DotMatchesEverythingOption))
            .size(),
        1)
        << log().join("\n").toStdString();
}

// A person with enrolments of his own and others paid by two other accounts: each account's
// entry of the month owes exactly the fees it pays, whatever the order of the service numbers,
// and once each account pays what it owes every instructor gets his share.
TEST_F(CuotasTest, EachPayingAccountOwesExactlyTheFeesItPays)
{
    struct Enrol
    {
        int prestacion;
        double precio;
        int cuenta; // 0: Luis himself
    };
    struct Case
    {
        const char *name;
        QList<Enrol> enrol;
        Mov luis;
        double ana, leo; // the debits Ana and Leo carry for Luis
    };
    const QString pil = "Pilates(diciembre) $ 100.-";
    const QString yog = "Yoga(diciembre) $ 150.-";
    const QString nat = "Natación(diciembre) $ 200.-";
    const QString enAna = "[Débito en cuenta asociada García, Ana]\r\n";
    const QString enLeo = "[Débito en cuenta asociada Sosa, Leo]\r\n";
    const Case cases[] = {
        {"his own service first",
         {{10, 100, 0}, {11, 150, 5}, {12, 200, 1}},
         {2, kDic, 450, 350, pil + "\r\n" + enLeo + yog + "\r\n" + enAna + nat},
         200,
         150},
        {"his own service last",
         {{10, 100, 1}, {11, 150, 5}, {12, 200, 0}},
         {2, kDic, 450, 250, nat + "\r\n" + enAna + pil + "\r\n" + enLeo + yog},
         100,
         150},
        {"only others pay", {{10, 100, 1}, {12, 200, 5}}, {2, kDic, 300, 300, {}}, 100, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM MovimientoCuenta");
        exec("DELETE FROM Inscripcion");
        transaction().commitRetaining();
        ins->Open();
        for (const Enrol &e : c.enrol)
            inscribir(2, e.prestacion, e.precio, e.cuenta);
        const QList<Mov> luis = movimientos("persona = 2 AND automatico IS NOT NULL");
        ASSERT_EQ(luis.size(), 1);
        EXPECT_EQ(std::pair(luis[0].debito, luis[0].credito),
                  std::pair(c.luis.debito, c.luis.credito));
        if (!c.luis.concepto.isEmpty()) {
            EXPECT_EQ(luis[0].concepto, c.luis.concepto);
        }
        const QList<Mov> ana = movimientos("persona = 1 AND automatico IS NOT NULL");
        const QList<Mov> leo = movimientos("persona = 5 AND automatico IS NOT NULL");
        ASSERT_EQ(ana.size(), 1);
        ASSERT_EQ(leo.size(), 1);
        EXPECT_EQ(ana[0].debito, c.ana);
        EXPECT_EQ(leo[0].debito, c.leo);
        EXPECT_TRUE(ana[0].concepto.startsWith("[Débito desde cuenta asociada García, Luis]"))
            << ana[0].concepto.toStdString();
        // Each account pays what it owes: the instructors get their share of every enrolment
        // (Eva teaches Pilates and Yoga, Tito Natación; 70 % of each price).
        if (c.luis.debito > c.luis.credito)
            aMano(2, c.luis.debito - c.luis.credito);
        aMano(1, c.ana);
        aMano(5, c.leo);
        run("CalcularPagos", 12);
        double eva = 0, tito = 0;
        for (const Enrol &e : c.enrol)
            (e.prestacion == 12 ? tito : eva) += e.precio * 0.7;
        const QList<Mov> pagos = movimientos("automatico = '2026/12/15'");
        ASSERT_EQ(pagos.size(), 2);
        EXPECT_EQ(std::pair(pagos[0].persona, pagos[0].credito), std::pair(3, eva));
        EXPECT_EQ(std::pair(pagos[1].persona, pagos[1].credito), std::pair(4, tito));
    }
}

// Luis takes Pilates (130) himself and Natación (90) paid by Ana; Ana takes Pilates (130). However
// an enrolment goes (itself, its person, its service or its paying account), the fees of this
// month follow the enrolments that remain; the deleted persons' movements stay as they were,
// without owner, and deleting both persons, in either order, is never refused.
TEST_F(CuotasTest, TheFeesFollowTheEnrolmentsThatRemainWhateverGoes)
{
    enum Que { Inscripcion, Luis, Ana, Servicio };
    struct Case
    {
        const char *name;
        QList<Que> borrar;
        double ana, luis;                 // what each owes this month
        double historiaDeb, historiaCred; // the movements without owner
    };
    const Case cases[] = {
        {"Luis's Natación", {Inscripcion}, 130, 130, 0, 0},
        {"Luis", {Luis}, 130, 0, 220, 90},
        {"Ana, his payer", {Ana}, 0, 220, 220, 0},
        {"Luis, then Ana", {Luis, Ana}, 0, 0, 350, 90},
        {"Ana, then Luis", {Ana, Luis}, 0, 0, 440, 0},
        // Last: the enrolments' lookups keep the services they read.
        {"the service Natación", {Servicio}, 130, 130, 0, 0},
    };
    int ana = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ana += 2;
        const int luis = ana + 1;
        exec("DELETE FROM MovimientoCuenta");
        persona(ana, "García", "Ana");
        persona(luis, "García", "Luis");
        transaction().commitRetaining();
        NotifyClassChanged("Persona");
        questions.clear();
        inscribir(luis, 10, 130);
        inscribir(luis, 12, 90, ana);
        inscribir(ana, 10, 130);
        TDataEntity *servicios = broker->getEntity("Prestacion", etMain);
        servicios->Open();
        for (Que q : c.borrar) {
            TDataEntity *e = q == Servicio ? servicios : q == Inscripcion ? ins : personas;
            const bool hallado = q == Inscripcion ? ubicar(luis, 12)
                                                  : e->Query->locate("numero", q == Servicio ? 12
                                                                               : q == Ana    ? ana
                                                                                          : luis);
            ASSERT_TRUE(hallado) << q;
            e->Query->deleteRecord();
            EXPECT_FALSE(e->lastChangeFailed()) << e->lastChangeError().toStdString();
            QCoreApplication::processEvents();
        }
        broker->releaseEntity(servicios);
        EXPECT_TRUE(questions.filter(QRegularExpression("^(?!¿Desea eliminar)")).isEmpty())
            << questions.join("\n").toStdString();
        auto debe = [this](int Persona) {
            return scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(debito, 0) - "
                                         "COALESCE(credito, 0)), 0) FROM "
                                         "MovimientoCuenta WHERE automatico = '2026/12/01' AND "
                                         "persona = %1")
                              .arg(Persona))
                .toDouble();
        };
        EXPECT_EQ(debe(ana), c.ana);
        EXPECT_EQ(debe(luis), c.luis);
        EXPECT_EQ(scalar("SELECT SUM(COALESCE(debito, 0)) FROM MovimientoCuenta WHERE persona = 0")
                      .toDouble(),
                  c.historiaDeb);
        EXPECT_EQ(scalar("SELECT SUM(COALESCE(credito, 0)) FROM MovimientoCuenta WHERE persona = 0")
                      .toDouble(),
                  c.historiaCred);
        // No enrolment names a paying account that is gone.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion I WHERE I.cuenta IS NOT NULL AND NOT "
                         "EXISTS(SELECT * FROM Persona P WHERE P.numero = I.cuenta)")
                      .toInt(),
                  0);
    }
}

// Marta takes Spinning (130) herself and Crossfit (90) paid by Jorge; Jorge takes Spinning (130)
// and pays by hand in March before he is deleted. What he paid counts for his own fee first, then
// for Marta's Crossfit: she owes the rest of March, his entries stay as history without owner, and
// from April she pays all her fees.
TEST_F(CuotasTest, WhatADeletedPayerPaidOfTheMonthStaysPaid)
{
    struct Case
    {
        const char *name;
        ::personas::Cents pagado,
            marta; // cents: Jorge's payment, Marta's March balance after his delete
    };
    const Case cases[] = {
        {"his fee and hers", 22000, 13000},
        {"his own fee only", 13000, 22000},
        {"part of hers", 17000, 18000},
    };
    const QDate marzo(2026, 3, 1), abril(2026, 4, 1);
    prestacion(13, "Spinning", 3);
    prestacion(14, "Crossfit", 4);
    transaction().commitRetaining();
    auto saldo = [this](int Persona, QDate Mes) {
        return ::personas::toCents(
            scalar(QStringLiteral("SELECT SUM(COALESCE(debito, 0) - COALESCE(credito, 0)) FROM "
                                  "MovimientoCuenta WHERE persona = %1 AND automatico = '%2'")
                       .arg(Persona)
                       .arg(Mes.toString("yyyy/MM/dd"))));
    };
    int marta = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        marta += 2;
        const int jorge = marta + 1;
        fijarHoy(QDate(2026, 3, 20));
        persona(marta, "Paz", "Marta");
        persona(jorge, "Paz", "Jorge");
        transaction().commitRetaining();
        NotifyClassChanged("Persona");
        inscribir(marta, 13, 130, 0, QDate(2026, 3, 2));
        inscribir(marta, 14, 90, jorge, QDate(2026, 3, 2));
        inscribir(jorge, 13, 130, 0, QDate(2026, 3, 2));
        aMano(jorge, c.pagado / 100.0, db::wallClock(QDate(2026, 3, 20), QTime(11, 0)));
        ASSERT_EQ(saldo(marta, marzo), 13000);
        ASSERT_TRUE(personas->Query->locate("numero", jorge));
        personas->Query->deleteRecord();
        ASSERT_FALSE(personas->lastChangeFailed()) << personas->lastChangeError().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(saldo(marta, marzo), c.marta);
        EXPECT_EQ(::personas::toCents(scalar(
                      QStringLiteral("SELECT SUM(debito) FROM MovimientoCuenta WHERE persona = 0 "
                                     "AND automatico = '2026/03/01' AND cuenta IN (%1, %2)")
                          .arg(marta)
                          .arg(jorge))),
                  22000);
        fijarHoy(QDate(2026, 4, 2));
        run("CalcularCuotas", 4);
        EXPECT_EQ(saldo(marta, abril), 22000);
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// A database where an enrolment still names a paying account deleted before: the month's run
// charges the enrolled person and goes on to the next.
TEST_F(CuotasTest, AnEnrolmentWhosePayingAccountIsGoneIsPaidByItsPerson)
{
    inscribir(2, 10, 130);
    inscribir(2, 12, 90, 1);
    inscribir(5, 11, 150);
    exec("DELETE FROM MovimientoCuenta");
    exec("DELETE FROM Calculo");
    exec("UPDATE Inscripcion SET cuenta = 9 WHERE cuenta = 1");
    transaction().commitRetaining();
    run("CalcularCuotas", 12);
    EXPECT_EQ(
        movimientos("automatico IS NOT NULL"),
        (QList<Mov>{{2, kDic, 220, 0, "Pilates(diciembre) $ 130.-\n\nNatación(diciembre) $ 90.-"},
                    {5, kDic, 150, 0, "Yoga(diciembre) $ 150.-"}}));
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("\n").toStdString();
}

// Inés instructs Spinning (130) and Crossfit (90), the gym keeping 30 per cent: 9100 of a
// Spinning, 6300 of a Crossfit. Marta takes Spinning herself and Crossfit paid by Jorge, who takes
// Spinning himself; Ana takes Spinning herself. After each step a March payments run: Inés gets
// the shares of the fees a settled account paid, and keeps those a deleted account had paid when
// it went, counted once, whatever is paid afterwards in the month.
TEST_F(CuotasTest, AnInstructorKeepsTheSharesADeletedSettledAccountPaid)
{
    enum Quien { Marta, Jorge, Ana };
    struct Paso
    {
        bool borra; // the person is deleted, else pays Monto by hand
        Quien quien;
        ::personas::Cents monto; // cents paid
        ::personas::Cents ines;  // cents Inés gets of March after the run
    };
    struct Case
    {
        const char *name;
        bool martaSpinning, jorgeSpinning, ana;
        QList<Paso> pasos;
        QStringList lineas; // the payment's text after the last step (empty: not checked)
    };
    const Case cases[] = {
        {"Jorge pays his fee and Marta's Crossfit",
         true,
         true,
         false,
         {{false, Jorge, 22000, 15400},
          {true, Jorge, 0, 15400},
          {false, Marta, 13000, 24500},
          // Her Crossfit was kept with Jorge's account: her delete keeps her Spinning alone.
          {true, Marta, 0, 24500}},
         {"Paz, Marta (marzo) $ 91,00.-", "Paz, Marta (marzo) $ 63,00.-",
          "Paz, Jorge (marzo) $ 91,00.-"}},
        {"with Ana",
         true,
         true,
         true,
         {{false, Ana, 13000, 9100},
          {false, Jorge, 22000, 24500},
          {true, Jorge, 0, 24500},
          {false, Marta, 13000, 33600}},
         {"Paz, Marta (marzo) $ 91,00.-", "Paz, Marta (marzo) $ 63,00.-",
          "Paz, Jorge (marzo) $ 91,00.-", "Vera, Ana (marzo) $ 91,00.-"}},
        {"Jorge pays his own fee only",
         true,
         true,
         false,
         {{false, Jorge, 13000, 0}, {true, Jorge, 0, 0}, {false, Marta, 22000, 15400}},
         {"Paz, Marta (marzo) $ 91,00.-", "Paz, Marta (marzo) $ 63,00.-"}},
        {"Jorge pays part of Marta's Crossfit",
         true,
         true,
         false,
         {{false, Jorge, 17000, 0}, {true, Jorge, 0, 0}, {false, Marta, 18000, 15400}},
         {}},
        {"Marta's only enrolment, paid by Jorge who has none",
         false,
         false,
         true,
         {{false, Ana, 13000, 9100}, {false, Jorge, 9000, 15400}, {true, Jorge, 0, 15400}},
         {"Paz, Marta (marzo) $ 63,00.-", "Vera, Ana (marzo) $ 91,00.-"}},
    };
    const int ines = 6;
    persona(ines, "Vega", "Inés");
    prestacion(13, "Spinning", ines);
    prestacion(14, "Crossfit", ines);
    exec("UPDATE Prestacion SET porcentaje = 30 WHERE numero IN (13, 14)");
    transaction().commitRetaining();
    const QDateTime pago = db::wallClock(QDate(2026, 3, 20), QTime(11, 0));
    auto recibe = [&] {
        run("CalcularPagos", 3);
        QPair<::personas::Cents, QString> r{0, QString()};
        for (const Mov &m :
             movimientos(QStringLiteral("automatico = '2026/03/15' AND persona = %1").arg(ines))) {
            r.first += ::personas::toCents(m.credito);
            r.second = m.concepto;
        }
        return r;
    };
    int marta = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        marta += 3;
        const int numeros[] = {marta, marta + 1, marta + 2};
        exec("DELETE FROM MovimientoCuenta");
        exec("DELETE FROM Inscripcion");
        exec("DELETE FROM CobroConservado");
        transaction().commitRetaining();
        ins->Open();
        persona(numeros[Marta], "Paz", "Marta");
        persona(numeros[Jorge], "Paz", "Jorge");
        persona(numeros[Ana], "Vera", "Ana");
        transaction().commitRetaining();
        NotifyClassChanged("Persona");
        fijarHoy(QDate(2026, 3, 20));
        if (c.martaSpinning)
            inscribir(numeros[Marta], 13, 130, 0, QDate(2026, 3, 2));
        inscribir(numeros[Marta], 14, 90, numeros[Jorge], QDate(2026, 3, 2));
        if (c.jorgeSpinning)
            inscribir(numeros[Jorge], 13, 130, 0, QDate(2026, 3, 2));
        if (c.ana)
            inscribir(numeros[Ana], 13, 130, 0, QDate(2026, 3, 2));
        int paso = 0;
        QString texto;
        for (const Paso &p : c.pasos) {
            SCOPED_TRACE(++paso);
            if (p.borra) {
                ASSERT_TRUE(personas->Query->locate("numero", numeros[p.quien]));
                personas->Query->deleteRecord();
                ASSERT_FALSE(personas->lastChangeFailed())
                    << personas->lastChangeError().toStdString();
                QCoreApplication::processEvents();
            } else {
                aMano(numeros[p.quien], ::personas::fromCents(p.monto), pago);
            }
            const auto r = recibe();
            EXPECT_EQ(r.first, p.ines);
            texto = r.second;
        }
        if (!c.lineas.isEmpty())
            EXPECT_EQ(texto.split("\r\n"), c.lineas);
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// Jorge paid his fee and Marta's Crossfit; his delete runs its statements, but the commit is
// refused while he is missing and he stays: neither Marta's credit for what he paid nor Inés's
// kept shares are written. Once the refusal is gone, his delete writes both.
TEST_F(CuotasTest, ADeleteThatIsNotCommittedKeepsNothingOfTheAccount)
{
    const int ines = 6, marta = 7, jorge = 8;
    persona(ines, "Vega", "Inés");
    persona(marta, "Paz", "Marta");
    persona(jorge, "Paz", "Jorge");
    prestacion(13, "Spinning", ines);
    prestacion(14, "Crossfit", ines);
    exec("UPDATE Prestacion SET porcentaje = 30 WHERE numero IN (13, 14)");
    transaction().commitRetaining();
    NotifyClassChanged("Persona");
    fijarHoy(QDate(2026, 3, 20));
    inscribir(marta, 13, 130, 0, QDate(2026, 3, 2));
    inscribir(marta, 14, 90, jorge, QDate(2026, 3, 2));
    inscribir(jorge, 13, 130, 0, QDate(2026, 3, 2));
    aMano(jorge, 220, db::wallClock(QDate(2026, 3, 20), QTime(11, 0)));
    auto saldo = [this](int Persona) {
        return ::personas::toCents(scalar(
            QStringLiteral("SELECT SUM(COALESCE(debito, 0) - COALESCE(credito, 0)) FROM "
                           "MovimientoCuenta WHERE persona = %1 AND automatico = '2026/03/01'")
                .arg(Persona)));
    };
    auto ines15 = [&] {
        run("CalcularPagos", 3);
        return ::personas::toCents(scalar(QStringLiteral("SELECT SUM(credito) FROM "
                                                         "MovimientoCuenta WHERE persona = %1 AND "
                                                         "automatico = '2026/03/15'")
                                              .arg(ines)));
    };
    ASSERT_EQ(saldo(marta), 13000);
    ASSERT_EQ(ines15(), 15400);
    exec("CREATE EXCEPTION exSinJorge 'Jorge se queda'");
    exec(QStringLiteral("CREATE TRIGGER tgSinJorge ACTIVE ON TRANSACTION COMMIT AS BEGIN IF (NOT "
                        "EXISTS(SELECT * FROM Persona WHERE numero = %1)) THEN EXCEPTION "
                        "exSinJorge; END")
             .arg(jorge));
    transaction().commitRetaining();
    ASSERT_TRUE(personas->Query->locate("numero", jorge));
    personas->Query->deleteRecord();
    EXPECT_TRUE(personas->lastChangeFailed());
    QCoreApplication::processEvents();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM Persona WHERE numero = %1").arg(jorge)).toInt(),
        1);
    EXPECT_TRUE(questions.filter("Jorge se queda").size() == 1)
        << questions.join("\n").toStdString();
    EXPECT_EQ(saldo(marta), 13000);
    EXPECT_EQ(saldo(jorge), 22000);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CobroConservado").toInt(), 0);
    EXPECT_EQ(ines15(), 15400);
    // Marta pays her Spinning: Jorge is still there and pays for her Crossfit.
    aMano(marta, 130, db::wallClock(QDate(2026, 3, 20), QTime(12, 0)));
    EXPECT_EQ(ines15(), 24500);

    exec("ALTER TRIGGER tgSinJorge INACTIVE");
    transaction().commitRetaining();
    NotifyClassChanged("Persona");
    ASSERT_TRUE(personas->Query->locate("numero", jorge));
    personas->Query->deleteRecord();
    ASSERT_FALSE(personas->lastChangeFailed()) << personas->lastChangeError().toStdString();
    QCoreApplication::processEvents();
    // His 9000 for her Crossfit credited: she owes her 22000 less it, and paid that.
    EXPECT_EQ(saldo(marta), 13000);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CobroConservado").toInt(), 2);
    EXPECT_EQ(ines15(), 24500);
}

// A database made before the kept shares gets their table when it is first needed, as a new one
// is made with it.
TEST_F(CuotasTest, ADatabaseWithoutTheKeptSharesGetsTheirTable)
{
    exec("DROP TABLE CobroConservado");
    transaction().commitRetaining();
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_TRUE(cuentas::asegurarCobrosConservados(database())) << vez;
        transaction().commitRetaining();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                         "'COBROCONSERVADO'")
                      .toInt(),
                  8)
            << vez;
    }
}
