/*
 * Checks the dates, month names and amount texts of automatic account entries, the reading of the
 * last month processed, and the settings page that edits the payment day, fee and idle months. The
 * first two tests replace the module's clock and its settings store, which are shared, and must
 * put them back before their locals go. The page test works on the widget: it sets or types text,
 * calls the exit handlers itself, then saves and reads the values back.
 */
#include "modules/cuentas/ConfigCuentas.h"

#include "modules/cuentas/GenThread.h"
#include "tests/cuentas/CuentasFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

using namespace tolvana;

TEST(CuentasCalendario, AutomaticEntriesDatesNamesAndAmounts)
{
    struct Case
    {
        QDate hoy;
        int mes;
        QDate cuota, cobro;
    };
    // A month that has begun falls in the current year, a later one in the year before. On 20
    // January 2026 month 3 is March 2025, while on 1 March 2026 it is already March 2026. The fee
    // is dated the 1st and the payment the 15th.
    const Case cases[] = {
        {QDate(2026, 1, 20), 3, QDate(2025, 3, 1), QDate(2025, 3, 15)},
        {QDate(2026, 3, 1), 3, QDate(2026, 3, 1), QDate(2026, 3, 15)},
        {QDate(2026, 12, 31), 12, QDate(2026, 12, 1), QDate(2026, 12, 15)},
        {QDate(2027, 1, 2), 12, QDate(2026, 12, 1), QDate(2026, 12, 15)},
    };
    for (const Case &c : cases) {
        cuentas::setHoy([&c] { return c.hoy; });
        EXPECT_EQ(cuentas::fechaCuota(c.mes), c.cuota) << c.hoy.toString().toStdString();
        EXPECT_EQ(cuentas::fechaCobro(c.mes), c.cobro) << c.hoy.toString().toStdString();
    }
    // Only months 1 to 12 are taken; others throw instead of wrapping into a neighbouring year.
    for (int mes : {0, 13, -1})
        EXPECT_THROW(cuentas::fechaCuota(mes), std::out_of_range) << mes;
    // The clock set above refers to an element of the local array, so it must be dropped before
    // the test returns.
    cuentas::setHoy({});

    EXPECT_EQ(cuentas::nombreMes(3), "marzo");
    EXPECT_EQ(cuentas::nombreMes(9), "septiembre");
    struct Monto
    {
        double monto;
        QString breve, dos;
    };
    // The short form drops trailing zeros and the other keeps two decimals, both with a decimal
    // comma and no thousands separator. 99.9f widens to about 99.9000015 and 70.004 is over by a
    // fraction, so both forms must round.
    const Monto montos[] = {
        {100, "100", "100,00"},           {100.5, "100,5", "100,50"},
        {double(99.9f), "99,9", "99,90"}, // as a single-precision column hands it over
        {70.004, "70", "70,00"},          {1000, "1000", "1000,00"},
    };
    for (const Monto &m : montos) {
        EXPECT_EQ(cuentas::montoBreve(m.monto), m.breve) << m.monto;
        EXPECT_EQ(cuentas::montoDosDecimales(m.monto), m.dos) << m.monto;
    }
}

TEST(CuentasAjustes, TheLastMonthRunReadsOldAndNewForms)
{
    test::MemoryPrefs prefs;
    // The module keeps a pointer to this local store, hence the setAlmacen(nullptr) at the end.
    cuentas::setAlmacen(&prefs);
    struct Case
    {
        QString stored; // empty: nothing stored
        QDate hoy;
        int mes;
    };
    // With nothing stored, or text that is no number, the answer is the month before today's. A
    // bare month gets the latest year in which it has begun: "3" in December 2026 is 202603, "12"
    // in January 2027 is 202612. Six digits are taken as year and month.
    const Case cases[] = {
        {"", QDate(2026, 12, 5), 202611},  {"", QDate(2027, 1, 5), 202612},
        {"x", QDate(2026, 6, 5), 202605},  {"3", QDate(2026, 12, 5), 202603},
        {"12", QDate(2027, 1, 5), 202612}, // a December run seen in January
        {"1", QDate(2027, 1, 5), 202701},  {"202612", QDate(2027, 1, 5), 202612},
    };
    for (const Case &c : cases) {
        // An empty case writes nothing, so a value left from the case before would be read in its
        // place.
        prefs.values.clear();
        if (!c.stored.isEmpty())
            prefs.values["Cuentas/UAP"] = c.stored;
        EXPECT_EQ(cuentas::ultimoMesCalculado(c.hoy), c.mes) << c.stored.toStdString();
    }
    // The inactivation's month is its own; a store without it reads the fee run's.
    struct Inactivacion
    {
        QString umi, uap; // empty: nothing stored
        QDate hoy;
        int mes;
    };
    // UMI wins even when UAP is later, as in the third row. With neither stored the month before
    // today's is used, and a bare "12" gets its year as above.
    const Inactivacion inactivaciones[] = {
        {"", "", QDate(2027, 1, 5), 202612},
        {"", "202701", QDate(2027, 1, 5), 202701},
        {"202612", "202701", QDate(2027, 1, 5), 202612},
        {"12", "", QDate(2027, 1, 5), 202612},
        {"202701", "202611", QDate(2027, 1, 5), 202701},
    };
    for (const Inactivacion &c : inactivaciones) {
        prefs.values.clear();
        if (!c.umi.isEmpty())
            prefs.values["Cuentas/UMI"] = c.umi;
        if (!c.uap.isEmpty())
            prefs.values["Cuentas/UAP"] = c.uap;
        // This looks at UMI alone: it stays false when the month comes from UAP.
        EXPECT_EQ(cuentas::hayUltimaInactivacion(), !c.umi.isEmpty());
        EXPECT_EQ(cuentas::ultimaInactivacion(c.hoy), c.mes)
            << c.umi.toStdString() << " " << c.uap.toStdString();
    }
    cuentas::setAlmacen(nullptr);
}

namespace {

class ConfigCuentasTest : public test::CuentasFixture
{
protected:
    // The worker is stopped first, so that it is not running while the base fixture is taken down.
    void TearDown() override
    {
        cuentas::detenerTrabajador();
        CuentasFixture::TearDown();
    }
};

} // namespace

TEST_F(ConfigCuentasTest, EachEditKeepsItsRangeWhenLeft)
{
    TConfigCuentas page;
    EXPECT_EQ(page.windowTitle(), "Cuentas");
    page.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        page.grab().save(tolvana::test::screenshotPath("cuentas-pagina-configuracion.png")));
    struct Case
    {
        QLineEdit *edit;
        void (TConfigCuentas::*exit)();
        QString typed, kept;
    };
    // The day is held between 1 and 30, and an empty one becomes 15. For the idle months 13 clears
    // the field, -1 becomes 0 and 12 stays. The fee is not corrected: -5 stays in the field and
    // adds a message to questions, which is checked further down.
    const Case cases[] = {
        {page.Edit1, &TConfigCuentas::Edit1Exit, "45", "30"},
        {page.Edit1, &TConfigCuentas::Edit1Exit, "0", "1"},
        {page.Edit1, &TConfigCuentas::Edit1Exit, "", "15"},
        {page.Edit1, &TConfigCuentas::Edit1Exit, "10", "10"},
        {page.Edit2, &TConfigCuentas::Edit2Exit, "500", "500"},
        {page.Edit2, &TConfigCuentas::Edit2Exit, "-5", "-5"}, // refused, as typed
        {page.Edit3, &TConfigCuentas::Edit3Exit, "13", ""},
        {page.Edit3, &TConfigCuentas::Edit3Exit, "12", "12"},
        {page.Edit3, &TConfigCuentas::Edit3Exit, "-1", "0"},
    };
    for (const Case &c : cases) {
        // setText goes past the filtering of typed keys, so the handler meets values that could
        // not be typed. It does not move the focus either, so the handler is called directly.
        c.edit->setText(c.typed);
        (page.*c.exit)();
        EXPECT_EQ(c.edit->text(), c.kept)
            << c.edit->objectName().toStdString() << " " << c.typed.toStdString();
    }
    // The deadline and the months take digits only; the fee keeps what was typed and refuses
    // anything but digits with a message, never storing another number.
    page.Edit1->clear();
    // Real key events pass through the field's filter, which drops the "a" and the comma and
    // leaves 15.
    QTest::keyClicks(page.Edit1, "1a,5");
    EXPECT_EQ(page.Edit1->text(), "15");
    // Exactly one message is expected from the whole table: correcting the other two fields asks
    // nothing.
    EXPECT_EQ(questions, QStringList{TConfigCuentas::RS_MONTO_SOLO_DIGITOS}) << "the -5";
    questions.clear();
    struct Fee
    {
        QString typed;
        bool refused;
    };
    // Comma and point are refused alike, so 12,5 can't end up stored as 125. An empty fee is
    // allowed.
    for (const Fee &f :
         {Fee{"12,5", true}, Fee{"12.5", true}, Fee{"1250", false}, Fee{"", false}}) {
        page.Edit2->clear();
        QTest::keyClicks(page.Edit2, f.typed);
        page.Edit2Exit();
        EXPECT_EQ(page.Edit2->text(), f.typed);
        EXPECT_EQ(questions.size(), f.refused ? 1 : 0) << f.typed.toStdString();
        questions.clear();
    }

    // These values are there to be overwritten: setPrefs reloads the fields from a store with no
    // day in it, so Edit1 must come back empty.
    page.Edit1->setText("20");
    page.Edit2->setText("500");
    page.Edit3->setText("3");
    page.setPrefs(&prefs);
    EXPECT_EQ(page.Edit1->text(), "") << "loading shows what is stored";
    page.Edit1->setText("20");
    page.Edit2->setText("500");
    page.Edit3->setText("3");
    page.SaveConfig();
    EXPECT_EQ(page.DiaPago(), 20);
    EXPECT_DOUBLE_EQ(page.MontoInscripcion(), 500);
    EXPECT_EQ(page.MesesInactivo(), 3);
    // A refused fee is not saved: the one stored stays.
    page.Edit2->setText("12,5");
    // Edit2Exit is not called here, so SaveConfig has to refuse the fee by itself.
    page.SaveConfig();
    EXPECT_DOUBLE_EQ(page.MontoInscripcion(), 500);
}
