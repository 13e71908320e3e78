// The balance warnings of a person's account, set in the preferences.
#include "modules/personas/AvisosSaldo.h"

#include "modkit/DCPEntity.h"
#include "modules/personas/FMovimientoCuenta.h"
#include "platform/data/Dataset.h"
#include "tests/personas/MapStore.h"
#include "tests/personas/PersonasFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QMap>
#include <vector>

using namespace tolvana;
using personas::Cents;

namespace {

// Compared as a standard vector: an emptied list and an empty one hold no data alike.
std::vector<Cents> asVector(const QList<Cents> &values)
{
    return {values.cbegin(), values.cend()};
}

// The movements as the program makes them, with the warnings they give written down.
class TMovimientosAvisados : public TEntidadMovimientoCuenta
{
    Q_OBJECT
    TOLVANA_ENTITY(TMovimientosAvisados)
public:
    using TEntidadMovimientoCuenta::TEntidadMovimientoCuenta;
    static double Version() { return TEntidadMovimientoCuenta::Version() + 0.1; }
    QList<Cents> avisos;

protected:
    void AvisoSaldo(Cents Saldo) override { avisos << Saldo; }
};

TOLVANA_ENTITY_CLASS(TMovimientosAvisados)

class AvisosSaldoTest : public test::PersonasFixture
{
protected:
    void registerClasses() override
    {
        PersonasFixture::registerClasses();
        broker->addClass(TMovimientosAvisados::classRef());
    }
};

} // namespace

// Each person's movements, opened in their window under the persons, warn once per threshold
// their balance crosses: above a positive one, below a negative one.
TEST_F(AvisosSaldoTest, APersonsMovementsWarnOncePerThresholdTheBalanceCrosses)
{
    const QList<std::pair<int, Cents>> saldos{{1, 25000}, {2, 15000}, {3, -6000}, {4, 10000}};
    for (const auto &[numero, saldo] : saldos) {
        persona(numero, QStringLiteral("Persona%1").arg(numero), "Ana");
        if (saldo > 0)
            movimiento(numero, 0.0, 0.0, personas::fromCents(saldo));
        else
            movimiento(numero, personas::fromCents(-saldo), 0.0, 0.0);
    }
    transaction().commitRetaining();
    test::MapStore store{{"MovimientoCuenta/Avisos/activo", "-1"},
                         {"MovimientoCuenta/Avisos/saldo", "3"},
                         {"MovimientoCuenta/Avisos/Saldo/1", "100"},
                         {"MovimientoCuenta/Avisos/Saldo/2", "-50.5"},
                         {"MovimientoCuenta/Avisos/Saldo/3", "200"}};

    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TMovimientosAvisados *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_TRUE(hijo->inherits("TMovimientosAvisados"));
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    form->SetPrefSave(&store);
    form->SetDataEntity(hijo);
    ASSERT_EQ(hijo->PrefStore(), &store);

    // Balance 250 crosses 100 and 200; 150 crosses 100; -60 crosses -50.5; 100 crosses none.
    const QList<QList<Cents>> expected{{25000, 25000}, {15000}, {-6000}, {}};
    for (qsizetype i = 0; i < saldos.size(); ++i) {
        ASSERT_TRUE(p->Query->locate("numero", saldos[i].first));
        hijo->avisos.clear();
        hijo->Close();
        hijo->Open();
        EXPECT_EQ(asVector(hijo->avisos), asVector(expected[i])) << "person " << saldos[i].first;
    }
    EXPECT_TRUE(form->grab().save(test::screenshotPath("personas-avisos-de-saldo.png")));

    // Switched off, nothing is read further.
    store.values["MovimientoCuenta/Avisos/activo"] = "0";
    ASSERT_TRUE(p->Query->locate("numero", 1));
    hijo->avisos.clear();
    hijo->Close();
    hijo->Open();
    EXPECT_TRUE(hijo->avisos.isEmpty());
    store.values["MovimientoCuenta/Avisos/activo"] = "-1";

    // Without a store, or shown without a parent (every person's movements), none are given.
    form->SetPrefSave(nullptr);
    hijo->Close();
    hijo->Open();
    EXPECT_TRUE(hijo->avisos.isEmpty());
    auto *todos = entity<TMovimientosAvisados>(etOther);
    todos->SetPrefSave(&store);
    todos->Open();
    EXPECT_TRUE(todos->avisos.isEmpty());
    todos->SetPrefSave(nullptr);
    broker->releaseEntity(todos);
    delete form;
    broker->releaseEntity(p);
}

// Settings missing or written wrong read as off, as no thresholds, as a threshold of 0 (crossed
// by no balance).
TEST_F(AvisosSaldoTest, BadOrMissingSettingsReadAsTheDefaults)
{
    const QString a = "MovimientoCuenta/Avisos/", s = "MovimientoCuenta/Avisos/Saldo/";
    struct Case
    {
        const char *name;
        QMap<QString, QString> values;
        QList<Cents> umbrales;
    };
    const Case cases[] = {
        {"nothing stored", {}, {}},
        {"no switch", {{a + "saldo", "1"}, {s + "1", "10"}}, {}},
        {"a switch that is no boolean",
         {{a + "activo", "sí"}, {a + "saldo", "1"}, {s + "1", "10"}},
         {}},
        {"switched on with no count", {{a + "activo", "true"}, {s + "1", "10"}}, {}},
        {"a count that is no number",
         {{a + "activo", "1"}, {a + "saldo", "dos"}, {s + "1", "10"}},
         {}},
        {"a negative count", {{a + "activo", "1"}, {a + "saldo", "-2"}, {s + "1", "10"}}, {}},
        {"missing and unreadable thresholds read 0",
         {{a + "activo", "1"},
          {a + "saldo", "4"},
          {s + "1", "x"},
          {s + "3", "-20.25"},
          {s + "4", "1,5"}},
         {0, 0, -2025, 150}},
    };
    for (const Case &c : cases) {
        test::MapStore store{};
        store.values = c.values;
        EXPECT_EQ(personas::umbralesAviso(store), c.umbrales) << c.name;
    }
    // A threshold of 0 is crossed by no balance, whatever its sign.
    for (const Cents saldo : {Cents(-100), Cents(0), Cents(100)})
        EXPECT_EQ(personas::umbralesCruzados({0, 0, -2025, 150}, saldo), QList<Cents>()) << saldo;
    EXPECT_EQ(personas::umbralesCruzados({0, 0, -2025, 150}, 151), QList<Cents>{150});
    EXPECT_EQ(personas::umbralesCruzados({0, 0, -2025, 150}, -2026), QList<Cents>{-2025});
}

#include "AvisosSaldoTest.moc"
