// What the debtors report takes from its options dialog and from the debtors list.
#include "modules/personas/Deudores.h"

#include "modules/personas/FormOpcionesDeudores.h"
#include "platform/data/MemoryDataset.h"
#include "tests/personas/PersonasFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

using namespace tolvana;
using personas::Cents;

// Drives the debtors options dialog through its widgets and reads back what the report would get:
// limits in cents, an ordering string, the index chosen from it and an optional start date. The
// second test builds the debtors list from stored movements and checks the totals summed over it.
// The two meet only in the kind of values passed: limits and a start date go into the list's
// calculation, here as 0, 0 and a null date for no filter.
TEST(OpcionesDeudores, LimitsOrderAndEarliestMovement)
{
    TFormOpcionesDeudores form;
    EXPECT_EQ(form.windowTitle(), "Opciones Reporte de Deudores");
    EXPECT_EQ(form.DateTimePicker1->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(form.DateTimePicker1->minimumDate(), QDate::currentDate().addDays(-3650));
    struct Case
    {
        QString minimo, maximo;
        int orden, direccion;
        bool desde;
        Cents cMinimo, cMaximo;
        QString ordenamiento, index;
    };
    // Limits are typed in whole units and read in cents, so "100" gives 10000, and an empty box
    // gives 0 just as "0" does. Direction 1 wraps the same field list in parentheses, which moves
    // the index from 1-3 to 4-6.
    const Case cases[] = {
        {"0", "0", 0, 0, false, 0, 0, "Saldo;ACobrar;UltimoMovimiento", "Index1"},
        {"100", "", 1, 0, false, 10000, 0, "UltimoMovimiento;Saldo;ACobrar", "Index2"},
        {"", "250", 2, 0, true, 0, 25000, "ACobrar;Saldo;UltimoMovimiento", "Index3"},
        {"0", "0", 0, 1, false, 0, 0, "(Saldo;ACobrar;UltimoMovimiento)", "Index4"},
        {"0", "0", 1, 1, false, 0, 0, "(UltimoMovimiento;Saldo;ACobrar)", "Index5"},
        {"0", "0", 2, 1, false, 0, 0, "(ACobrar;Saldo;UltimoMovimiento)", "Index6"},
        // Twelve digits are a limit like any other, to the cent.
        {"999999999999", "0", 0, 0, false, Cents(99999999999900), 0,
         "Saldo;ACobrar;UltimoMovimiento", "Index1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ordenamiento.toStdString() + " " + c.minimo.toStdString());
        // One form serves all the cases, so each sets every control; a value left out would carry
        // over from the case before.
        form.Edit1->setText(c.minimo);
        form.Edit2->setText(c.maximo);
        form.RadioGroup1->button(c.orden)->setChecked(true);
        form.RadioGroup2->button(c.direccion)->setChecked(true);
        form.CheckBox1->setChecked(c.desde);
        EXPECT_EQ(form.Minimo(), c.cMinimo);
        EXPECT_EQ(form.Maximo(), c.cMaximo);
        EXPECT_EQ(form.Ordenamiento(), c.ordenamiento);
        EXPECT_EQ(personas::deudoresIndex(form.Ordenamiento()), c.index);
        // An invalid QTime beside a valid date means midnight, so the start covers that whole day.
        // Unchecked, the result is a null QDateTime.
        EXPECT_EQ(form.Desde(),
                  c.desde ? QDateTime(QDate::currentDate().addDays(-30), QTime()) : QDateTime());
    }
    // Only digits, at most twelve.
    form.Edit1->clear();
    QTest::keyClicks(form.Edit1, "12a3");
    EXPECT_EQ(form.Edit1->text(), "123");
    // setText bypasses validators, unlike the typed keys above, so this checks the length limit by
    // itself.
    form.Edit1->setText(QString(15, '9'));
    EXPECT_EQ(form.Edit1->text().size(), 12);
    form.show();
    EXPECT_TRUE(form.grab().save(test::screenshotPath("personas-opciones-deudores.png")));
}

class DeudoresTotalesTest : public test::PersonasFixture
{
};

// The report's totals come from the list as built, before anything is printed: the same for
// every report made, in cents.
TEST_F(DeudoresTotalesTest, TotalsAreTheListsOwnSums)
{
    persona(1, "García", "Ana");
    persona(2, "López", "Juan");
    movimiento(1, 0.1, 0.0, 40.2);
    movimiento(2, 0.0, 0.0, 250.35);
    // Person 0 has no row in the persons table, yet this movement's 10 cents must count in the
    // balance.
    movimiento(0, 0.0, 0.0, 0.1);
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    // The second run rebuilds the list on the same entity; rows left from the first would double
    // the sums.
    for (int run = 0; run < 2; ++run) {
        m->calcularDeudores(0, 0, QDateTime());
        // Parked on the last row, so a summing pass that failed to restore the cursor would show
        // below.
        m->CDSDeudores()->last();
        const qint64 current = m->CDSDeudores()->fieldByName("Persona")->asInteger();
        const personas::TotalesDeudores t = personas::totalesDeudores(*m->CDSDeudores());
        // In cents, 4020 - 10 = 4010 for the first person; with 25035 and 10 the total is 29055.
        EXPECT_EQ(t.saldo, Cents(4010 + 25035 + 10));
        EXPECT_EQ(t.aCobrar, Cents(10));
        EXPECT_EQ(m->CDSDeudores()->fieldByName("Persona")->asInteger(), current);
    }
    broker->releaseEntity(m);
}
