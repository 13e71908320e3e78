#include "entity/WorkerEntities.h"
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/GenThread.h"
#include "platform/data/Dataset.h"
#include "platform/db/DatabaseError.h"
#include "platform/text/Cp1252.h"
#include "tests/cuentas/CuentasFixture.h"

using namespace tolvana;

namespace {

class MovimientoCCTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        createTables({"Persona", "MovimientoCuenta"});
        connectBroker();
        persona(1, "García", "Ana");
        persona(2, "García", "Luis");
        persona(3, "Sosa", "");
        transaction().commitRetaining();
        m = broker->getEntity("MovimientoCuenta", etMain);
        ASSERT_TRUE(m->inherits("TEntidadMovimientoCC"));
        m->Open();
    }
    void TearDown() override
    {
        broker->releaseEntity(m);
        CuentasFixture::TearDown();
    }
    // A payment or charge entered by hand.
    void aMano(int Persona, double Credito, double Debito, const QDateTime &Fecha)
    {
        m->Query->append();
        m->Query->fieldByName("persona")->setValue(Persona);
        m->Query->fieldByName("fecha")->setValue(Fecha);
        m->Query->fieldByName("credito")->setValue(Credito);
        m->Query->fieldByName("debito")->setValue(Debito);
        m->Query->post();
        ASSERT_FALSE(m->lastChangeFailed()) << m->lastChangeError().toStdString();
    }
    void cuota(int Persona, int Cuenta, int Mes, double Monto, const QString &Detalle)
    {
        QMetaObject::invokeMethod(m, "actualizarCuota", Qt::DirectConnection, Q_ARG(int, Persona),
                                  Q_ARG(int, Cuenta), Q_ARG(int, Mes), Q_ARG(double, Monto),
                                  Q_ARG(QString, Detalle));
    }
    double paga(int Persona, int Mes)
    {
        double result = -1;
        QMetaObject::invokeMethod(m, "cuotaPaga", Qt::DirectConnection,
                                  Q_RETURN_ARG(double, result), Q_ARG(int, Persona),
                                  Q_ARG(int, Mes));
        return result;
    }
    int diff(int Persona)
    {
        int result = -2;
        QMetaObject::invokeMethod(m, "diffUltimoPago", Qt::DirectConnection,
                                  Q_RETURN_ARG(int, result), Q_ARG(int, Persona));
        return result;
    }
    struct Entrada
    {
        int persona, cuenta;
        QDate automatico;
        double debito, credito;
        QString concepto;
        bool operator==(const Entrada &) const = default;
        friend void PrintTo(const Entrada &e, std::ostream *os)
        {
            *os << "{" << e.persona << ", " << e.cuenta << ", "
                << e.automatico.toString(Qt::ISODate).toStdString() << ", " << e.debito << ", "
                << e.credito << ", \"" << e.concepto.toStdString() << "\"}";
        }
    };
    QList<Entrada> automaticas()
    {
        QList<Entrada> out;
        db::Statement st(database(), transaction());
        st.prepare("SELECT persona, cuenta, automatico, debito, credito, concepto FROM "
                   "MovimientoCuenta WHERE automatico IS NOT NULL ORDER BY persona, cuenta, "
                   "automatico");
        st.execute();
        while (st.fetch())
            out << Entrada{st.value(0).toInt(),
                           st.value(1).toInt(),
                           st.value(2).toDateTime().date(),
                           st.value(3).toDouble(),
                           st.value(4).toDouble(),
                           text::fromCp1252(st.value(5).toByteArray())};
        return out;
    }

    TDataEntity *m = nullptr;
};

} // namespace

TEST_F(MovimientoCCTest, FeeEntriesAreDatedByMonthAndUpdatedInPlace)
{
    struct Case
    {
        QDate hoy;
        int mes;
        QDate fecha;
    };
    const Case cases[] = {
        {QDate(2026, 1, 20), 3, QDate(2025, 3, 1)}, // a month still to come: last year's
        {QDate(2026, 3, 31), 3, QDate(2026, 3, 1)},
        {QDate(2026, 12, 1), 1, QDate(2026, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hoy.toString(Qt::ISODate).toStdString());
        exec("DELETE FROM MovimientoCuenta");
        transaction().commitRetaining();
        fijarHoy(c.hoy);
        cuota(1, 0, c.mes, 100, "Pilates(marzo) $ 100.-");
        cuota(1, 1, c.mes, 150, "Pilates(marzo) $ 150.-");
        EXPECT_EQ(automaticas(),
                  (QList<Entrada>{{1, 1, c.fecha, 150, 0, "Pilates(marzo) $ 150.-"}}));
    }
}

TEST_F(MovimientoCCTest, AFeePaidByAnotherAccountGoesToBothAccounts)
{
    fijarHoy(QDate(2026, 5, 10));
    const QDate mayo(2026, 5, 1);
    // The parent's own fee is there before and stays his.
    cuota(1, 0, 5, 80, "Yoga(mayo) $ 80.-");
    cuota(2, 1, 5, 200, "Natación(mayo) $ 200.-");
    cuota(2, 1, 5, 200, "Natación(mayo) $ 200.-");
    cuota(3, 1, 5, 50, "Yoga(mayo) $ 50.-");
    EXPECT_EQ(
        automaticas(),
        (QList<Entrada>{
            {1, 1, mayo, 80, 0, "Yoga(mayo) $ 80.-"},
            {1, 2, mayo, 200, 0,
             "[Débito desde cuenta asociada García, Luis]\r\nNatación(mayo) $ 200.-"},
            {1, 3, mayo, 50, 0, "[Débito desde cuenta asociada Sosa]\r\nYoga(mayo) $ 50.-"},
            {2, 2, mayo, 200, 200,
             "[Débito en cuenta asociada García, Ana]\r\nNatación(mayo) $ 200.-"},
            {3, 3, mayo, 50, 50, "[Débito en cuenta asociada García, Ana]\r\nYoga(mayo) $ 50.-"},
        }));
    // The parent's own fee recomputed finds his own entry, not one he carries.
    cuota(1, 0, 5, 90, "Yoga(mayo) $ 90.-");
    EXPECT_EQ(automaticas().first(), (Entrada{1, 1, mayo, 90, 0, "Yoga(mayo) $ 90.-"}));
    EXPECT_EQ(automaticas()[1].debito, 200);
    // The child pays himself again: he owes his fee.
    cuota(3, 0, 5, 50, "Yoga(mayo) $ 50.-");
    EXPECT_EQ(automaticas().last(), (Entrada{3, 3, mayo, 50, 0, "Yoga(mayo) $ 50.-"}));
}

// A fee is paid once the payments entered by hand this month cover what the account owes for
// the month, counted in cents.
TEST_F(MovimientoCCTest, AFeeIsPaidWhenThisMonthsPaymentsCoverIt)
{
    fijarHoy(QDate(2026, 5, 10));
    const QDateTime hoy(QDate(2026, 5, 10), QTime(11, 0));
    struct Case
    {
        const char *name;
        double fee;
        QList<double> payments;
        double paid;
    };
    const Case cases[] = {
        {"nothing paid", 100, {}, 0},
        {"60 of 100", 100, {60}, 0},
        {"60 and 40 of 100", 100, {60, 40}, 100},
        {"60.10 and 40.00 of 100.10", 100.10, {60.10, 40.00}, 100.10},
        {"a fee of 0", 0, {10}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM MovimientoCuenta");
        transaction().commitRetaining();
        cuota(1, 0, 5, c.fee, "Yoga");
        for (double p : c.payments)
            aMano(1, p, 0, hoy);
        // A payment of last month and an automatic credit do not count.
        aMano(1, 500, 0, hoy.addMonths(-1));
        QMetaObject::invokeMethod(m, "actualizarCobro", Qt::DirectConnection, Q_ARG(int, 1),
                                  Q_ARG(int, 5), Q_ARG(double, 300.0), Q_ARG(QString, "x"));
        EXPECT_DOUBLE_EQ(paga(1, 5), c.paid);
    }
    // What a parent owes includes the fee he carries for his child.
    exec("DELETE FROM MovimientoCuenta");
    transaction().commitRetaining();
    cuota(1, 0, 5, 100, "Yoga");
    cuota(2, 1, 5, 50, "Yoga");
    aMano(1, 100, 0, hoy);
    EXPECT_DOUBLE_EQ(paga(1, 5), 0);
    aMano(1, 50, 0, hoy);
    EXPECT_DOUBLE_EQ(paga(1, 5), 150);
    EXPECT_DOUBLE_EQ(paga(2, 5), 0);
}

TEST_F(MovimientoCCTest, MonthsSinceTheLastPaymentByHand)
{
    fijarHoy(QDate(2026, 5, 10));
    const QDateTime hace13(QDate(2025, 4, 28), QTime(9, 0));
    const QDateTime hace2(QDate(2026, 3, 2), QTime(9, 0));
    aMano(1, 100, 0, hace13);
    aMano(1, 0, 40, hace2); // a charge is no payment
    aMano(2, 10, 0, hace2);
    // Luis's fees go to Ana's account: her payments are his.
    cuota(2, 1, 5, 50, "Yoga");
    struct Case
    {
        int persona, meses;
    };
    for (const Case &c : {Case{1, 13}, Case{2, 13}, Case{3, -1}})
        EXPECT_EQ(diff(c.persona), c.meses) << c.persona;
    aMano(1, 100, 0, hace2);
    EXPECT_EQ(diff(2), 2);
}

TEST_F(MovimientoCCTest, TheAccountsNameOrItsNumber)
{
    struct Case
    {
        int numero;
        QString nombre;
    };
    for (const Case &c : {Case{1, "García, Ana"}, Case{3, "Sosa"}, Case{9, "9"}}) {
        QString nombre;
        QMetaObject::invokeMethod(m, "NombreDeCuenta", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, nombre), Q_ARG(int, c.numero));
        EXPECT_EQ(nombre, c.nombre);
    }
}

// The key of an automatic entry (owner, date, account) is unique in the database; movements
// entered by hand stay free, two of one person on one day included.
TEST_F(MovimientoCCTest, TheAutomaticEntrysKeyIsUniqueAndHandEnteredMovementsStayFree)
{
    fijarHoy(QDate(2026, 5, 10));
    const QDateTime hoy(QDate(2026, 5, 10), QTime(11, 0));
    aMano(1, 50, 0, hoy);
    aMano(1, 50, 0, hoy);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE automatico IS NULL").toInt(), 2);
    cuota(1, 0, 5, 80, "Yoga(mayo) $ 80.-");
    cuota(2, 1, 5, 200, "Natación(mayo) $ 200.-");
    struct Case
    {
        int persona, cuenta;
        bool refused;
    };
    for (const Case &c :
         {Case{1, 1, true}, Case{1, 2, true}, Case{2, 2, true}, Case{1, 3, false}}) {
        const QString sql =
            QStringLiteral("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, "
                           "automatico, cuenta) VALUES (NEXT VALUE FOR scMovimientoCuenta, %1, "
                           "'2026-05-10', 1, '2026-05-01', %2)")
                .arg(c.persona)
                .arg(c.cuenta);
        if (c.refused)
            EXPECT_THROW(exec(sql), db::DatabaseError) << c.persona << " " << c.cuenta;
        else
            EXPECT_NO_THROW(exec(sql)) << c.persona << " " << c.cuenta;
    }
}

// A stored database of an earlier version, with doubled automatic entries and without the key:
// the month check merges them into one and makes the key (its column, filled for the entries
// stored before, the trigger that keeps it and its index); a key that cannot be made is logged
// and made at a later check, never taken as made.
TEST_F(MovimientoCCTest, AStoredDatabaseGetsTheKeyAfterItsDoubledEntriesAreMerged)
{
    m->Close();
    exec("DROP INDEX uxMovimientoCuenta_clave");
    exec("DROP TRIGGER tgMovimientoCuenta_clave");
    transaction().commitRetaining();
    exec("ALTER TABLE MovimientoCuenta DROP clave");
    transaction().commitRetaining();
    for (int i = 0; i < 3; ++i)
        exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, automatico, cuenta) "
             "VALUES (NEXT VALUE FOR scMovimientoCuenta, 1, '2026-05-01', 80, '2026-05-01', 1)");
    exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, credito) VALUES (NEXT VALUE FOR "
         "scMovimientoCuenta, 1, '2026-05-01', 80)");
    // Something else holds the key's name: making it fails.
    exec("CREATE INDEX uxMovimientoCuenta_clave ON Persona (dni)");
    transaction().commitRetaining();
    auto clave = [this] {
        transaction().commitRetaining();
        return scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                      "'UXMOVIMIENTOCUENTA_CLAVE' AND RDB$RELATION_NAME = "
                      "'MOVIMIENTOCUENTA' AND RDB$UNIQUE_FLAG = 1")
            .toInt();
    };
    {
        TConfigCuentas page;
        page.setPrefs(&prefs);
    }
    EXPECT_EQ(clave(), 0);
    EXPECT_EQ(log().filter("MovimientoCuenta: índice uxmovimientocuenta_clave").size(), 1)
        << log().join("\n").toStdString();
    EXPECT_EQ(log().filter("2 entradas repetidas unidas").size(), 1)
        << log().join("\n").toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta").toInt(), 2);

    exec("DROP INDEX uxMovimientoCuenta_clave");
    // Firebird makes an index only while nobody else uses its table: the next start, before
    // the movements are opened.
    cuentas::detenerTrabajador();
    transaction().commit();
    transaction().start();
    {
        TConfigCuentas page;
        page.setPrefs(&prefs);
    }
    EXPECT_EQ(clave(), 1);
    EXPECT_EQ(log().size(), 2) << log().join("\n").toStdString();
    // The entry stored before has its key; the one entered by hand none.
    EXPECT_EQ(scalar("SELECT clave FROM MovimientoCuenta WHERE automatico IS NOT NULL").toString(),
              "1/1/2026-05-01 00:00:00.0000");
    EXPECT_TRUE(scalar("SELECT clave FROM MovimientoCuenta WHERE automatico IS NULL").isNull());
    EXPECT_THROW(
        exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, automatico, cuenta) "
             "VALUES (NEXT VALUE FOR scMovimientoCuenta, 1, '2026-05-02', 5, '2026-05-01', 1)"),
        db::DatabaseError);
    cuentas::detenerTrabajador();
}

// A database made by the version whose key was an index over an expression: the check drops
// that index and makes the key of its own column.
TEST_F(MovimientoCCTest, TheKeyOverAnExpressionIsReplacedByTheKeyColumn)
{
    m->Close();
    exec("DROP INDEX uxMovimientoCuenta_clave");
    transaction().commitRetaining();
    exec("CREATE UNIQUE INDEX uxMovimientoCuenta_automatica ON MovimientoCuenta COMPUTED BY "
         "(CASE WHEN automatico IS NULL THEN NULL ELSE persona || '/' || COALESCE(cuenta, "
         "persona) || '/' || automatico END)");
    transaction().commit();
    transaction().start();
    EXPECT_TRUE(TEntidadMovimientoCC::asegurarIndices(database()))
        << log().join("\n").toStdString();
    transaction().commitRetaining();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = "
                     "'MOVIMIENTOCUENTA' AND RDB$EXPRESSION_BLR IS NOT NULL")
                  .toInt(),
              0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                     "'UXMOVIMIENTOCUENTA_CLAVE' AND RDB$UNIQUE_FLAG = 1")
                  .toInt(),
              1);
    // The key's column is the database's own: the movements never show it.
    m->Open();
    EXPECT_EQ(m->Query->findField(QStringLiteral("clave")), nullptr);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}

// The key's trigger lost (the index still there): entries written meanwhile have no key and may
// double; the check merges them, gives them their key and makes the trigger again.
TEST_F(MovimientoCCTest, EntriesWrittenWithoutTheKeysTriggerGetTheirKey)
{
    m->Close();
    exec("DROP TRIGGER tgMovimientoCuenta_clave");
    transaction().commitRetaining();
    for (int i = 0; i < 2; ++i)
        exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, automatico, cuenta) "
             "VALUES (NEXT VALUE FOR scMovimientoCuenta, 2, '2026-05-01', 80, '2026-05-01', 1)");
    transaction().commit();
    transaction().start();
    EXPECT_TRUE(TEntidadMovimientoCC::asegurarIndices(database()));
    transaction().commitRetaining();
    EXPECT_EQ(scalar("SELECT LIST(clave) FROM MovimientoCuenta").toString(),
              "2/1/2026-05-01 00:00:00.0000");
    EXPECT_EQ(log().filter("1 entradas repetidas unidas").size(), 1)
        << log().join("\n").toStdString();
    EXPECT_THROW(
        exec("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, automatico, cuenta) "
             "VALUES (NEXT VALUE FOR scMovimientoCuenta, 2, '2026-05-02', 5, '2026-05-01', 1)"),
        db::DatabaseError);
}

// The movements without owner (deleted persons' history) have no key: in a database whose key
// was never made they are not taken for doubles, and in one whose trigger also keyed them their
// keys are cleared and the trigger made anew, so two of them for one account and month fit.
TEST_F(MovimientoCCTest, MovementsWithoutOwnerAreNeitherKeyedNorMerged)
{
    // The trigger as the version before kept the key.
    const QString anterior =
        "CREATE OR ALTER TRIGGER tgMovimientoCuenta_clave FOR MovimientoCuenta ACTIVE BEFORE "
        "INSERT OR UPDATE POSITION 0 AS BEGIN NEW.clave = CASE WHEN NEW.automatico IS NULL THEN "
        "NULL ELSE CAST(NEW.persona AS VARCHAR(11)) || '/' || CAST(COALESCE(NEW.cuenta, "
        "NEW.persona) AS VARCHAR(11)) || '/' || CAST(NEW.automatico AS VARCHAR(24)) END; END";
    auto entrada = [this](int Persona, int Cuenta, double Debito) {
        exec(QStringLiteral("INSERT INTO MovimientoCuenta (numero, persona, fecha, debito, "
                            "automatico, cuenta) VALUES (NEXT VALUE FOR scMovimientoCuenta, %1, "
                            "'2026-05-01', %2, '2026-05-01', %3)")
                 .arg(Persona)
                 .arg(Debito)
                 .arg(Cuenta));
    };
    struct Case
    {
        const char *name;
        bool sinClave; // no key index, no trigger; else the earlier trigger
        int unidas;
    };
    for (const Case &c : {Case{"key never made", true, 1}, Case{"earlier trigger", false, 0}}) {
        SCOPED_TRACE(c.name);
        m->Close();
        exec("DELETE FROM MovimientoCuenta");
        if (c.sinClave) {
            exec("DROP INDEX uxMovimientoCuenta_clave");
            exec("DROP TRIGGER tgMovimientoCuenta_clave");
        } else {
            exec(anterior);
        }
        transaction().commit();
        transaction().start();
        // Ana's own entry and the one Luis carried for her, both left by their deletes.
        entrada(0, 1, 220);
        entrada(2, 1, 80);
        if (c.sinClave) {
            entrada(0, 1, 90);
            entrada(2, 1, 80);
        }
        entrada(2, 2, 50);
        transaction().commit();
        transaction().start();
        logged.clear();
        EXPECT_TRUE(TEntidadMovimientoCC::asegurarIndices(database()))
            << log().join("\n").toStdString();
        transaction().commitRetaining();
        EXPECT_EQ(log().filter("1 entradas repetidas unidas").size(), c.unidas)
            << log().join("\n").toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 0 AND clave IS "
                         "NOT NULL")
                      .toInt(),
                  0);
        EXPECT_EQ(scalar("SELECT LIST(clave, ' ') FROM (SELECT clave FROM MovimientoCuenta WHERE "
                         "persona <> 0 ORDER BY clave)")
                      .toString(),
                  "2/1/2026-05-01 00:00:00.0000 2/2/2026-05-01 00:00:00.0000");
        // Another account's history for the same person and month fits beside it.
        EXPECT_NO_THROW(entrada(0, 1, 90));
        EXPECT_EQ(scalar("SELECT SUM(debito) FROM MovimientoCuenta WHERE persona = 0").toDouble(),
                  c.sinClave ? 400 : 310);
        EXPECT_THROW(entrada(2, 2, 5), db::DatabaseError);
        transaction().commitRetaining();
    }
}

namespace {

// The three modules' classes over one database, the entities the persons window's deletes reach
// open, as the program has them.
class PagadorBorradoTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        createTables({"Persona", "MovimientoCuenta", "Usuario"});
        serviciosPorSql();
        connectBroker();
        persona(4, "Luna", "Inés");
        prestacion(13, "Spinning", 4);
        prestacion(14, "Crossfit", 4);
        transaction().commitRetaining();
        for (const char *clase : {"Inscripcion", "MovimientoCuenta", "Persona"}) {
            abiertas << broker->getEntity(clase, etMain);
            abiertas.last()->Open();
        }
    }
    void TearDown() override
    {
        for (TDataEntity *e : abiertas)
            broker->releaseEntity(e);
        CuentasFixture::TearDown();
    }
    TDataEntity *inscripciones() const { return abiertas[0]; }
    TDataEntity *movimientos() const { return abiertas[1]; }
    TDataEntity *personas() const { return abiertas[2]; }
    void inscribir(int Persona, int Prestacion, double Precio, int Cuenta = 0)
    {
        data::Query &q = *inscripciones()->Query;
        q.append();
        q.fieldByName("persona")->setValue(Persona);
        q.fieldByName("prestacion")->setValue(Prestacion);
        q.fieldByName("precio")->setValue(Precio);
        q.fieldByName("desde")->setValue(db::wallClock(QDate(2026, 3, 2), QTime(9, 0)));
        if (Cuenta > 0)
            q.fieldByName("cuenta")->setValue(Cuenta);
        q.post();
        ASSERT_FALSE(inscripciones()->lastChangeFailed())
            << inscripciones()->lastChangeError().toStdString();
    }
    void pagar(int Persona, double Credito, QDate Fecha)
    {
        data::Query &q = *movimientos()->Query;
        q.append();
        q.fieldByName("persona")->setValue(Persona);
        q.fieldByName("fecha")->setValue(db::wallClock(Fecha, QTime(11, 0)));
        q.fieldByName("credito")->setValue(Credito);
        q.post();
        ASSERT_FALSE(movimientos()->lastChangeFailed())
            << movimientos()->lastChangeError().toStdString();
    }
    void borrar(int Persona)
    {
        ASSERT_TRUE(personas()->Query->locate("numero", Persona));
        personas()->Query->deleteRecord();
        ASSERT_FALSE(personas()->lastChangeFailed()) << personas()->lastChangeError().toStdString();
        QCoreApplication::processEvents();
    }
    int diff(int Persona)
    {
        int result = -2;
        QMetaObject::invokeMethod(movimientos(), "diffUltimoPago", Qt::DirectConnection,
                                  Q_RETURN_ARG(int, result), Q_ARG(int, Persona));
        return result;
    }

    QList<TDataEntity *> abiertas;
};

} // namespace

// Marta takes Spinning (130) herself and Crossfit (90) paid by Jorge, who last paid in October
// and is deleted in March. What his account leaves behind belongs to nobody: it says nothing of
// when Marta last paid, nor does any other deleted person's payment.
TEST_F(PagadorBorradoTest, ADeletedPayersEntriesAreNobodysPayments)
{
    struct Case
    {
        const char *name;
        bool otroBorrado; // another person paid in March and was deleted
        bool martaPaga;   // Marta pays all of March herself after the delete
        int meses;
    };
    const Case cases[] = {
        {"she never paid herself", true, false, -1},
        {"she pays March herself", false, true, 0},
    };
    int marta = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on its own movements: the history a previous case left is not there.
        exec("DELETE FROM MovimientoCuenta");
        exec("DELETE FROM Calculo");
        transaction().commitRetaining();
        marta += 10;
        const int jorge = marta + 1, otro = marta + 2;
        fijarHoy(QDate(2026, 3, 20));
        persona(marta, "Paz", "Marta");
        persona(jorge, "Paz", "Jorge");
        persona(otro, "Sosa", "Luis");
        transaction().commitRetaining();
        NotifyClassChanged("Persona");
        inscribir(marta, 13, 130);
        inscribir(marta, 14, 90, jorge);
        inscribir(jorge, 13, 130);
        pagar(jorge, 220, QDate(2025, 10, 10));
        if (c.otroBorrado) {
            pagar(otro, 50, QDate(2026, 3, 5));
            borrar(otro);
        }
        borrar(jorge);
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 0 "
                                        "AND cuenta = %1 AND automatico = '2026/03/01'")
                             .arg(marta))
                      .toInt(),
                  1)
            << "Jorge's entry of her Crossfit stays, without owner";
        if (c.martaPaga)
            pagar(marta, 220, QDate(2026, 3, 20));
        EXPECT_EQ(diff(marta), c.meses);
        ASSERT_TRUE(QMetaObject::invokeMethod(personas(), "Inactivar", Qt::DirectConnection,
                                              Q_ARG(int, 3)));
        EXPECT_EQ(scalar(QStringLiteral("SELECT activa FROM Persona WHERE numero = %1").arg(marta))
                      .toInt(),
                  1);
    }
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
}
