/*
 * Exercises the movements entity over a database filled by plain SQL: the limits on amounts typed
 * into a row, the accumulated figures, money written as text, and the debtors list. Rows are
 * inserted and committed before the entity opens, and the entity goes back to the broker at the
 * end. Figures are compared in whole cents, against literal values and against a separate sum over
 * the rows shown, so a mistake in the entity's accumulation cannot confirm itself. The money text
 * test needs no database but changes format settings shared by the process, and must put them
 * back.
 */
#include "modkit/DCPEntity.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/MemoryDataset.h"
#include "tests/personas/PersonasFixture.h"

#include <QScopeGuard>
#include <limits>

using namespace tolvana;
using personas::Cents;

namespace {

class MovimientoCuentaTest : public test::PersonasFixture
{
protected:
    // Whole cents make the defaulted equality exact, so one comparison covers all five figures.
    struct Totales
    {
        Cents debitado, acreditado, saldo, cobrado, aCobrar;
        bool operator==(const Totales &) const = default;
    };
    // Filled by position: the calls must follow the order in which the members are declared. All
    // five have the same type, so a swapped pair would still compile.
    static Totales totales(TEntidadMovimientoCuenta &M)
    {
        return {M.Debitado(), M.Acreditado(), M.Saldo(), M.Cobrado(), M.ACobrar()};
    }
    // The same five figures summed row by row over what the entity shows.
    static Totales shown(TEntidadMovimientoCuenta &M)
    {
        // Zeroed first, so an empty selection gives five zeros.
        Totales t{};
        // Reads through the entity's source, so the current filter and parent apply. The walk
        // leaves the cursor at the end.
        data::Dataset &d = *M.Source->dataset();
        for (d.first(); !d.eof(); d.next()) {
            // Each amount becomes cents before it is added: three rows of 0.1 give 30, and 0.004
            // adds nothing.
            t.debitado += personas::toCents(d.fieldByName("debito")->value());
            t.acreditado += personas::toCents(d.fieldByName("credito")->value());
            t.cobrado += personas::toCents(d.fieldByName("cobrado")->value());
        }
        // Positive when the person owes, negative when payments exceed charges.
        t.saldo = t.debitado - t.acreditado;
        // Taken once over the whole selection, and never below zero even if more was collected
        // than credited.
        t.aCobrar = std::max<Cents>(t.acreditado - t.cobrado, 0);
        return t;
    }
    // The amounts are doubles compared exactly, which suits expected values such as 40.0 or 150.0
    // that binary holds without residue.
    struct Deudor
    {
        int persona;
        QString nombre, telefono;
        double saldo, aCobrar;
        bool operator==(const Deudor &) const = default;
    };
    // Keeps the order of the list's own rows, so comparing two results checks the sorting as well
    // as the contents.
    static QList<Deudor> deudores(TEntidadMovimientoCuenta &M)
    {
        QList<Deudor> out;
        data::MemoryDataset &d = *M.CDSDeudores();
        for (d.first(); !d.eof(); d.next())
            out << Deudor{int(d.fieldByName("Persona")->asInteger()),
                          d.fieldByName("Nombre")->asString(),
                          d.fieldByName("Telefono")->asString(), d.fieldByName("Saldo")->asFloat(),
                          d.fieldByName("ACobrar")->asFloat()};
        return out;
    }
};

} // namespace

TEST_F(MovimientoCuentaTest, AmountChecksAndTheirMessages)
{
    persona(1, "García", "Ana");
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    data::Query &q = *m->Query;
    q.append();
    q.fieldByName("persona")->setValue(1);
    // A payment left uncollected is taken as collected in full.
    q.fieldByName("credito")->setValue(100.0);
    // Nothing wrote to this field: setting the credit filled it. The cases below rely on both
    // being 100.
    EXPECT_DOUBLE_EQ(q.fieldByName("cobrado")->asFloat(), 100.0);

    struct Case
    {
        const char *field;
        double value;
        QString message; // empty: accepted
    };
    // All cases act in turn on the same unsaved row, whose credit stays at 100. Collecting 120 is
    // therefore too much, while exactly 100 is accepted: the limit is inclusive. Zero passes the
    // check for negatives.
    const Case cases[] = {
        {"credito", -1.0, "El monto no puede ser negativo."},
        {"debito", -0.01, "El monto no puede ser negativo."},
        {"cobrado", -3.0, "El monto no puede ser negativo."},
        {"cobrado", 120.0, "Lo cobrado no puede ser mayor al monto de la operación."},
        {"cobrado", 100.0, ""},
        {"debito", 0.0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        data::Field *f = q.fieldByName(c.field);
        const QVariant before = f->value();
        // A rejected value leaves setValue by an Abort, so the expectation after it is reached
        // only when the value was taken.
        try {
            f->setValue(c.value);
            EXPECT_TRUE(c.message.isEmpty());
        } catch (const data::Abort &) {
            EXPECT_FALSE(c.message.isEmpty());
        }
        if (c.message.isEmpty()) {
            EXPECT_EQ(m->InvalidCount(), 0);
            EXPECT_DOUBLE_EQ(f->asFloat(), c.value);
        } else {
            // Must hold before message 0 is read.
            ASSERT_EQ(m->InvalidCount(), 1);
            EXPECT_EQ(m->GetInvalidMessage(0), c.message);
            // The rejected value was not kept: the field is back to what it held.
            EXPECT_EQ(f->value(), before);
            // The rejection stays listed until removed, and the next case must count only its own.
            m->RemoveInvalid(f);
        }
    }
    q.post();
    // A failed write is read from the entity after the post; the count below then confirms that
    // the row was stored.
    EXPECT_FALSE(m->lastChangeFailed()) << m->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 1").toInt(), 1);
    broker->releaseEntity(m);
}

TEST_F(MovimientoCuentaTest, TotalsEqualTheRowsShownInWholeCents)
{
    persona(1, "García", "Ana");
    persona(2, "López", "Juan");
    // Residues of the single-precision columns: three tenths paid and owed are no debt.
    for (int i = 0; i < 3; ++i)
        movimiento(1, 0.1, 0.1, 0.1, fecha0(), "cuota de marzo");
    // Less than half a cent: it counts as zero in the debit total.
    movimiento(1, 0.0, 0.0, 0.004, fecha0(), "Cuota de abril");
    movimiento(2, 150.25, 100.0, 0.0, fecha0(), "cuota de marzo");
    movimiento(2, 0.0, 0.0, 40.5, fecha0(), "Recargo");
    transaction().commitRetaining();

    auto *m = entity<TEntidadMovimientoCuenta>();
    int notified = 0;
    m->OnAccumsChange = [&](TDataEntity *) { ++notified; };
    m->Open();
    EXPECT_GT(notified, 0);
    // Debits 30 + 0 + 4050 = 4080, credits 30 + 15025 = 15055, balance 4080 - 15055 = -10975.
    // Collected 30 + 10000 = 10030, which leaves 15055 - 10030 = 5025 to collect.
    EXPECT_EQ(totales(*m), (Totales{4080, 15055, -10975, 10030, 5025}));
    EXPECT_EQ(totales(*m), shown(*m));

    // A text condition on the concept keeps its case: only the lower-case concepts.
    notified = 0;
    m->ApplyFilter("CONCEPTO LIKE 'cuota%'", m->Query, QString());
    EXPECT_GT(notified, 0);
    // The surcharge of 4050 drops out of the debits, leaving 30, while every credit stays: 30 -
    // 15055 = -15025.
    EXPECT_EQ(totales(*m), (Totales{30, 15055, -15025, 10030, 5025}));
    EXPECT_EQ(totales(*m), shown(*m));
    m->ClearFilter("CONCEPTO LIKE 'cuota%'", m->Query);

    // An empty selection.
    m->ApplyFilter("PERSONA = 99", m->Query, QString());
    EXPECT_EQ(totales(*m), (Totales{0, 0, 0, 0, 0}));
    m->ClearFilter("PERSONA = 99", m->Query);
    broker->releaseEntity(m);

    // A person's window: only that person's movements, with and without a filter.
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_NE(hijo, nullptr);
    // The parent must stand on the person before the child opens, since the child shows the
    // movements of the parent's current row.
    ASSERT_TRUE(p->Query->locate("numero", 2));
    hijo->Open();
    EXPECT_TRUE(hijo->UnaPersona());
    // The owner's name through the lookup; the payment method's lookup has no class and shows
    // nothing.
    EXPECT_TRUE(hijo->QLookup->isActive());
    EXPECT_EQ(hijo->QLookup->fieldByName("NombrePersona")->value().toString(), "López, Juan");
    EXPECT_TRUE(hijo->QLookup->fieldByName("FormaDePago")->displayText().isEmpty());
    // Person 2 alone: 4050 - 15025 = -10975, and 15025 - 10000 = 5025 to collect.
    EXPECT_EQ(totales(*hijo), (Totales{4050, 15025, -10975, 10000, 5025}));
    EXPECT_EQ(totales(*hijo), shown(*hijo));
    hijo->ApplyFilter("DEBITO > 0", hijo->Query, QString());
    // Only the surcharge row has a debit, so credits and collections fall to zero.
    EXPECT_EQ(totales(*hijo), (Totales{4050, 0, 4050, 0, 0}));
    EXPECT_EQ(totales(*hijo), shown(*hijo));
    hijo->ClearFilter("DEBITO > 0", hijo->Query);
    // Following the parent to another person gives that person's figures.
    ASSERT_TRUE(p->Query->locate("numero", 1));
    EXPECT_EQ(totales(*hijo), shown(*hijo));
    // Person 1 has 30 owed and 30 paid; the 0.004 row adds no cent.
    EXPECT_EQ(hijo->Saldo(), 0);
    // The child was obtained through the parent and is not released separately.
    broker->releaseEntity(p);
}

TEST_F(MovimientoCuentaTest, TotalsKeepEveryCentUpToTwelveDigits)
{
    persona(1, "García", "Ana");
    // Amounts a single-precision column holds exactly, summed past what a float can carry.
    for (int i = 0; i < 40; ++i)
        movimiento(1, 0.0, 0.0, 16777215.0);
    // One cent is the probe: near 671 million, neighbouring floats are 64 apart, so a sum kept in
    // single precision would lose it.
    movimiento(1, 0.01, 0.01, 0.0);
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    // 40 x 16777215.00 = 671088600.00. The payment of 0.01 then takes one cent off the balance.
    EXPECT_EQ(m->Debitado(), Cents(67108860000));
    EXPECT_EQ(m->Saldo(), Cents(67108859999));
    EXPECT_EQ(personas::centsText(m->Saldo()), "671088599.99");
    EXPECT_EQ(personas::centsText(Cents(99999999999999)), "999999999999.99");
    // As the program's number pictures show them, with its decimal separator, no cent lost.
    EXPECT_EQ(personas::centsPicture(m->Saldo()), "671088599,99");
    for (const Cents c : {Cents(99999999999999), Cents(-99999999999999), Cents(-5), Cents(0)})
        EXPECT_EQ(personas::centsPicture(c), personas::centsText(c).replace(u'.', u',')) << c;
    broker->releaseEntity(m);
}

// Money beside the lists reads as the lists read their amounts: the thousands grouped and the
// decimals after the program's separators, every digit kept, the sign before the digits.
TEST(CurrencyText, GroupsThousandsAsTheListsDoAndKeepsEveryDigit)
{
    using data::formatSettings;
    const data::FormatValues saved = formatSettings().values();
    // Restores the separators on every way out of the test, or later tests would format with the
    // last case's.
    const auto restore = qScopeGuard([&] { formatSettings().setValues(saved); });
    struct Case
    {
        Cents amount;
        QChar thousands, decimals;
        QString text;
    };
    // 999,99 and 1.000,00 sit on either side of the first separator. Minus five cents must keep
    // its sign although its whole part is zero. The smallest value has no positive counterpart in
    // its type, so it cannot simply be negated. A null QChar means no grouping.
    const Case cases[] = {
        {Cents(60136398380), u'.', u',', "$ 601.363.983,80"},
        {Cents(300050), u'.', u',', "$ 3.000,50"},
        {Cents(99999), u'.', u',', "$ 999,99"},
        {Cents(100000), u'.', u',', "$ 1.000,00"},
        {Cents(0), u'.', u',', "$ 0,00"},
        {Cents(5), u'.', u',', "$ 0,05"},
        {Cents(-5), u'.', u',', "$ -0,05"},
        {Cents(-123456789), u'.', u',', "$ -1.234.567,89"},
        {Cents(99999999999999), u'.', u',', "$ 999.999.999.999,99"},
        {std::numeric_limits<Cents>::max(), u'.', u',', "$ 92.233.720.368.547.758,07"},
        {std::numeric_limits<Cents>::min(), u'.', u',', "$ -92.233.720.368.547.758,08"},
        // Other separators of the program's settings, and none for the thousands.
        {Cents(60136398380), u',', u'.', "$ 601,363,983.80"},
        {Cents(-300050), u' ', u',', "$ -3 000,50"},
        {Cents(60136398380), QChar(), u',', "$ 601363983,80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        formatSettings().modify([&](data::FormatValues &v) {
            v.thousandsSeparator = c.thousands;
            v.decimalSeparator = c.decimals;
        });
        // The comparison with the double-based formatting below stops at 2^50 cents either way, so
        // only the two extremes of the type skip it.
        EXPECT_EQ(personas::currencyText(c.amount), c.text);
        // The list beside shows the same digits, for any amount a double holds to the cent.
        if (c.amount > -(Cents(1) << 50) && c.amount < (Cents(1) << 50))
            EXPECT_EQ(personas::currencyText(c.amount),
                      "$ " + formatSettings().formatNumber(personas::fromCents(c.amount), 2));
    }
}

TEST_F(MovimientoCuentaTest, DebtorsListLimitsDatesAndOwnerZero)
{
    const QString largo = QString(40, QChar(u'Á'));
    persona(1, "García", "Ana", "4444-1111");
    persona(2, "López", "Juan", "4444-2222");
    persona(3, "Sosa", "Eva");
    persona(4, largo, largo);
    persona(5, "Díaz", "Luz");
    const QDateTime viejo(QDate(2023, 1, 10), QTime(9, 0));
    // The two dates lie on either side of 1 March 2024, the date limit used below.
    const QDateTime nuevo(QDate(2024, 3, 10), QTime(9, 0));
    movimiento(1, 0.0, 0.0, 40.0, nuevo);     // owes 40
    movimiento(1, 150.0, 0.0, 150.0, viejo);  // and 150 to collect
    movimiento(2, 0.0, 0.0, 250.0, viejo);    // owes 250
    movimiento(3, 100.0, 100.0, 20.0, nuevo); // in credit: never a debtor
    movimiento(3, 0.0, 0.0, 0.0, nuevo);
    movimiento(4, 0.0, 0.0, 10.0, nuevo); // a name longer than the list's column
    movimiento(5, 0.1, 0.1, 0.1, nuevo);  // settled, but for binary residues
    movimiento(5, 0.1, 0.1, 0.1, nuevo);
    movimiento(5, 0.1, 0.1, 0.1, nuevo);
    movimiento(0, 0.0, 0.0, 75.0, viejo); // a deleted person's movements
    transaction().commitRetaining();

    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    // Owes 40 + 150 - 150 = 40, and nothing of the 150 credited has been collected.
    const Deudor ana{1, "García, Ana", "4444-1111", 40.0, 150.0};
    const Deudor juan{2, "López, Juan", "4444-2222", 250.0, 0.0};
    // The full name takes 40 + 2 + 40 = 82 characters; the first 60 are the surname, the separator
    // and 18 letters more.
    const Deudor largoD{4, (largo + ", " + largo).left(60), "", 10.0, 0.0};
    // Movements with person 0 match no stored person, yet they are listed under a fixed name.
    const Deudor nadie{0, "(sin titular)", "", 75.0, 0.0};
    struct Case
    {
        const char *name;
        Cents minimo, maximo;
        QDateTime desde;
        QList<Deudor> expected; // by balance, then amount to collect
    };
    // Limits are in cents and 0 means none. Ana passes the minimum of 100 with only 40 owed,
    // because 150 is to collect, and that same 150 puts her over the maximum. The date selects
    // persons by their latest movement, not the movements added up: from March on, Ana keeps the
    // 150 credited in 2023. A movement exactly at the limit counts.
    const Case cases[] = {
        {"sin límites", 0, 0, {}, {largoD, ana, nadie, juan}},
        {"mínimo 100", 10000, 0, {}, {ana, juan}},
        {"mínimo y máximo 100", 10000, 10000, {}, {}},
        {"máximo 100", 0, 10000, {}, {largoD, nadie}},
        {"desde marzo", 0, 0, QDateTime(QDate(2024, 3, 1), QTime()), {largoD, ana}},
        {"desde el último instante", 0, 0, nuevo, {largoD, ana}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each call makes the list anew; an invalid date sets no date limit.
        m->calcularDeudores(c.minimo, c.maximo, c.desde);
        EXPECT_EQ(deudores(*m), c.expected);
    }
    broker->releaseEntity(m);
}
