/*
 * Checks, over a test database, how a month's enrolments turn into fees per paying account and
 * into an instructor's share. The fixture sets up the persons and services and fixes today's date.
 * Each case then empties the enrolment table, stores its own rows, has the module compute a list
 * and compares that list in full: accounts, wording, amounts and order. Whether an account has
 * settled its month is answered by a callback the test passes in, so no payments need to be
 * stored.
 */
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/MontosInscripcion.h"
#include "tests/cuentas/CuentasFixture.h"

#include <QSet>

using namespace tolvana;

namespace {

class MontosTest : public test::CuentasFixture
{
protected:
    void SetUp() override
    {
        CuentasFixture::SetUp();
        createTables({"Persona"});
        serviciosPorSql();
        // The first test takes its month from this date, and the "diciembre" in the expected texts
        // depends on it.
        fijarHoy(QDate(2026, 12, 17));
        // Persons 1 to 4 are the only ones made. Cases that need an account belonging to nobody
        // use 9, so adding a person 9 here would break them.
        persona(1, "García", "Ana");
        persona(2, "García", "Luis");
        persona(3, "Paz", "Eva");   // instructor of Pilates and Yoga
        persona(4, "Ruiz", "Tito"); // instructor of Natación
        prestacion(10, "Pilates", 3);
        prestacion(11, "Yoga", 3);
        prestacion(12, "Natación", 4);
        transaction().commitRetaining();
    }
    // One entry of a computed list in a form that can be compared. The defaulted comparison has no
    // tolerance, so an amount must match to the last bit.
    struct Item
    {
        int cuenta;
        QString motivo;
        double monto;
        bool operator==(const Item &) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to show the entries when
        // a comparison fails.
        friend void PrintTo(const Item &i, std::ostream *os)
        {
            *os << "{" << i.cuenta << ", \"" << i.motivo.toStdString() << "\", " << i.monto << "}";
        }
    };
    // Keeps the list's own order, so a case also fails when the right entries come in another
    // order.
    static QList<Item> items(const TCuotasInscripcion &L)
    {
        QList<Item> out;
        for (int i = 0; i < L.Count(); ++i)
            out << Item{L[i]->Cuenta(), L[i]->Motivo(), L[i]->Monto()};
        return out;
    }
};

// A start well before December. Given as the end date too, it makes an enrolment that was over by
// October.
const QDate kHace2(2026, 10, 3);

} // namespace

TEST_F(MontosTest, TheMonthsFeesPerPayingAccount)
{
    struct Case
    {
        const char *name;
        // The values run: student, service, price, percentage, start, end, paying account. An
        // empty end means still running; without an account the student pays.
        QList<Insc> enrol;
        // The student's own entry comes first with no text and 0, then her own fees under account
        // 0, then those another person pays under that person's number. With nothing current the
        // list is empty, without even the first entry. Account 9 is nobody, so its 200 joins the
        // student's 100 under account 0: 300.
        QList<Item> expected;
    };
    const Case cases[] = {
        {"two own enrolments",
         {{1, 10, 100, 30, kHace2}, {1, 11, 150, 30, kHace2}},
         {{1, "", 0}, {0, "Pilates(diciembre) $ 100.-\n\nYoga(diciembre) $ 150.-", 250}}},
        {"ended this month counts, ended last month does not",
         {{1, 10, 99.9, 30, kHace2, QDate(2026, 12, 5)},
          {1, 11, 150, 30, kHace2, QDate(2026, 11, 30)}},
         {{1, "", 0}, {0, "Pilates(diciembre) $ 99,9.-", 99.9}}},
        {"one own, one paid by Luis",
         {{1, 10, 100, 30, kHace2}, {1, 12, 200, 30, kHace2, {}, 2}},
         {{1, "", 0},
          {0, "Pilates(diciembre) $ 100.-", 100},
          {2, "Natación(diciembre) $ 200.-", 200}}},
        {"nothing current", {{1, 10, 100, 30, kHace2, kHace2}}, {}},
        {"an account that is no person any more: the person pays",
         {{1, 10, 100, 30, kHace2}, {1, 12, 200, 30, kHace2, {}, 9}},
         {{1, "", 0}, {0, "Pilates(diciembre) $ 100.-\n\nNatación(diciembre) $ 200.-", 300}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database; rows left from the case before would be added to this
        // one's sums.
        exec("DELETE FROM Inscripcion");
        for (const Insc &i : c.enrol)
            inscripcion(i);
        transaction().commitRetaining();
        TCuotasInscripcion cuotas;
        cuentas::montoMotivoCuota(database(), transaction(), 1, cuentas::hoy().month(), cuotas);
        EXPECT_EQ(items(cuotas), c.expected);
    }
}

// The instructor's share: each current enrolment in his services whose fee is settled, at its own
// price less the gym's percentage.
TEST_F(MontosTest, TheInstructorsShareOfSettledFees)
{
    struct Case
    {
        const char *name;
        QList<Insc> enrol;
        QSet<int> paid; // accounts whose month is settled
        int instructor;
        // A single entry under the instructor's number, with a line of text per enrolment. For
        // instructor 3, 100 less 30% is 70 and 200 less 50% is 100, together 170; the 300 for
        // service 12 belongs to instructor 4.
        QList<Item> expected;
    };
    const Case cases[] = {
        {"one enrolment",
         {{1, 10, 100, 30, kHace2}},
         {1},
         3,
         {{3, "García, Ana (diciembre) $ 70,00.-", 70}}},
        {"not settled", {{1, 10, 100, 30, kHace2}}, {}, 3, {}},
        {"two enrolments of one student, another instructor's service left out",
         {{1, 10, 100, 30, kHace2}, {1, 11, 200, 50, kHace2}, {1, 12, 300, 10, kHace2}},
         {1},
         3,
         {{3, "García, Ana (diciembre) $ 70,00.-\r\nGarcía, Ana (diciembre) $ 100,00.-", 170}}},
        {"the other instructor",
         {{1, 10, 100, 30, kHace2}, {1, 12, 300, 10, kHace2}},
         {1},
         4,
         {{4, "García, Ana (diciembre) $ 270,00.-", 270}}},
        {"a student paid by another account counts when that account paid",
         {{2, 10, 100, 25, kHace2, {}, 1}, {1, 10, 80, 25, kHace2, kHace2}},
         {1},
         3,
         {{3, "García, Luis (diciembre) $ 75,00.-", 75}}},
        {"the student's own payment does not settle a fee another account carries",
         {{2, 10, 100, 25, kHace2, {}, 1}},
         {2},
         3,
         {}},
        {"an account that is no person any more: the student's own payment settles it",
         {{2, 10, 100, 25, kHace2, {}, 9}},
         {2},
         3,
         {{3, "García, Luis (diciembre) $ 75,00.-", 75}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM Inscripcion");
        for (const Insc &i : c.enrol)
            inscripcion(i);
        transaction().commitRetaining();
        TCuotasInscripcion cobros;
        cuentas::montoMotivoCobro(
            database(), transaction(), c.instructor, 12,
            [&c](int Cuenta, int) { return c.paid.contains(Cuenta) ? 1.0 : 0.0; }, cobros);
        EXPECT_EQ(items(cobros), c.expected);
    }
}

// A run asked for a month counts that month's enrolments and names that month, whenever it ends:
// a December run still going on New Year's Day charges December.
TEST_F(MontosTest, TheMonthAskedForDecidesWhichEnrolmentsCount)
{
    struct Case
    {
        const char *name;
        // Only a month number is passed, so the year must follow from today: on 1 January 2027,
        // month 12 means December 2026. An enrolment that ended on 20 December still counts, and
        // one begun on 1 January does not.
        QDate hoy;
        Insc enrol;
        QList<Item> cuotas, cobros;
    };
    const QDate nuevoAnio(2027, 1, 1);
    const Case cases[] = {
        {"ended within the month, run ends the next day",
         nuevoAnio,
         {1, 10, 100, 30, kHace2, QDate(2026, 12, 20)},
         {{1, "", 0}, {0, "Pilates(diciembre) $ 100.-", 100}},
         {{3, "García, Ana (diciembre) $ 70,00.-", 70}}},
        {"begun after the month", nuevoAnio, {1, 10, 100, 30, nuevoAnio}, {}, {}},
        {"ended before the month",
         QDate(2026, 12, 17),
         {1, 10, 100, 30, kHace2, QDate(2026, 11, 30)},
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's date and must come before the calculations, which depend on it.
        fijarHoy(c.hoy);
        exec("DELETE FROM Inscripcion");
        inscripcion(c.enrol);
        transaction().commitRetaining();
        TCuotasInscripcion cuotas, cobros;
        cuentas::montoMotivoCuota(database(), transaction(), 1, 12, cuotas);
        EXPECT_EQ(items(cuotas), c.cuotas);
        cuentas::montoMotivoCobro(
            database(), transaction(), 3, 12, [](int, int) { return 1.0; }, cobros);
        EXPECT_EQ(items(cobros), c.cobros);
    }
}
