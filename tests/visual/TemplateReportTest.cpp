/*
 * Checks how a template report finds the entities its bands are named after. TRMovimientos builds
 * a design whose bands and memos carry class names; SetEntity gives the entity to start from, and
 * beginning the document binds the bands by name, points the memos at the running entities and
 * hides data bands that match none. Other tests call FindEntity directly, follow a custom header
 * from its packed form into the report, and check that the packed form survives a preference
 * store.
 */
#include "entity/EntityLookup.h"
#include "platform/config/PreferenceStore.h"
#include "platform/report/RichDocument.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/ReportFixture.h"
#include "visual/report/FRTemplateReport.h"

#include <QTemporaryDir>
#include <QTimer>
#include <string>

using namespace tolvana;
using report::BandType;

namespace {

// A movements report as the modules design them: the holder above, the movements under it.
class TRMovimientos : public TFRTemplateReport
{
public:
    explicit TRMovimientos(QWidget *owner = nullptr) : TFRTemplateReport(owner)
    {
        report::ReportTemplate t = templateReportTemplate();
        // A reference into the local template t: what is changed through it reaches the report
        // only with setReportTemplate below.
        auto &objects = t.pages[0].objects;
        objects.removeIf([](const report::ReportObject &o) {
            return o.name == u"MasterData1" || o.name == u"Memo5";
        });
        // Adds a band and a memo that starts two below its top and is 16 high: Persona at 100 gets
        // PersonaMemo from 102 to 118.
        const auto band = [&](const QString &name, BandType type, double top, const QString &memo) {
            objects << report::makeBand(name, type, top, 20);
            // last() is the band only until the memo is appended, so the dataset must be set
            // between the two.
            objects.last().datasetName = "[None]";
            objects << report::makeMemo(name + "Memo", QRectF(20, top + 2, 400, 16), memo);
        };
        band("Persona", BandType::MasterData, 100, "Titular: [Persona.Query.NOMBRE]");
        band("MovimientoCuenta_2", BandType::DetailData, 130,
             "[MovimientoCuenta.Query.NUMERO] [MovimientoCuenta.Query.IMPORTE]");
        // No entity here answers to Otra, and its memo spells the class in lower case; the binding
        // test relies on both.
        band("Otra", BandType::MasterData, 160, "[movimientocuenta.Query.NUMERO]");
        band("Resumen", BandType::Summary, 190, "Fin");
        report()->setReportTemplate(t);
    }
    QString CabeceraPersonalizada() override { return header; }
    using TFRTemplateReport::FindEntity;
    // Must be set before the report is prepared. Left empty, it keeps the header of the design.
    QString header;
};

class TemplateReport : public test::EntityReportFixture
{
};

TEST(TemplateReportNames, BandNamesMatchAClassOrAClassAndAnUnderscore)
{
    // A name matches if it equals the class or continues with an underscore right after it.
    // Persona_ passes with nothing behind the underscore, PersonaDatos fails because a D follows,
    // and persona fails on letter case.
    struct Case
    {
        QString clase, name;
        bool matches;
    } cases[] = {
        {"Persona", "Persona", true},       {"Persona", "Persona_Datos", true},
        {"Persona", "PersonaDatos", false}, {"MovimientoCuenta", "MovimientoCuenta_2", true},
        {"Persona", "persona", false},      {"Persona", "Persona_", true},
        {"Persona", "Person", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFRTemplateReport::NameMatches(c.clase, c.name), c.matches) << qPrintable(c.name);
}

TEST(TemplateReportNames, EsTellsClassMembershipByName)
{
    // A class counts as itself and as its ancestors, but not as its descendants. QObject gives
    // false although it is an ancestor, and so does a null first class.
    struct Case
    {
        const QMetaObject *a, *b;
        bool is;
    } cases[] = {
        {&TFRTemplateReport::staticMetaObject, &TFRBaseReport::staticMetaObject, true},
        {&TFRTemplateReport::staticMetaObject, &TFRTemplateReport::staticMetaObject, true},
        {&TFRBaseReport::staticMetaObject, &TFRTemplateReport::staticMetaObject, false},
        {&TFRBaseReport::staticMetaObject, &QObject::staticMetaObject, false},
        {nullptr, &TFRBaseReport::staticMetaObject, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(es(c.a, c.b), c.is) << (c.a ? c.a->className() : "none");
}

TEST_F(TemplateReport, BandsBindToTheEntitiesAroundTheOneGiven)
{
    openBoth();
    TRMovimientos r;
    // The movements are given, not the holders: the Persona band has to be reached through their
    // parent.
    r.SetEntity(movimientos.get());
    ASSERT_TRUE(r.prepareReport()) << qPrintable(r.Reporte()->lastError());
    // A holder without movements is left out: the band does not print with an empty detail.
    EXPECT_EQ(
        bodyTexts(r.Reporte()->prepared()),
        (QStringList{"Titular: García", "10 12,5", "11 -3", "Titular: Gómez", "20 7", "Fin"}));
    EXPECT_EQ(r.Reporte()->variable("Titulo").toString(), "Movimientos");
    // The texts now name the running entities; a name in another letter case is left alone.
    const auto &page = r.Reporte()->page();
    // Class and Query both give way to the running entity's name: MovimientoCuenta.Query.NUMERO
    // becomes RpMovimiento.RpMovimiento.NUMERO.
    EXPECT_EQ(page.find("MovimientoCuenta_2Memo")->text(),
              "[RpMovimiento.RpMovimiento.NUMERO] [RpMovimiento.RpMovimiento.IMPORTE]");
    EXPECT_EQ(page.find("PersonaMemo")->text(), "Titular: [RpPersona.RpPersona.NOMBRE]");
    EXPECT_EQ(page.find("OtraMemo")->text(), "[movimientocuenta.Query.NUMERO]");
    // Otra is a data band without an entity, so it is hidden and keeps its dataset. Resumen
    // matches no entity either but stays, being a summary.
    EXPECT_FALSE(page.find("Otra")->visible);
    EXPECT_EQ(page.find("Otra")->datasetName, "[None]");
    EXPECT_TRUE(page.find("Resumen")->visible);
    EXPECT_EQ(page.find("Persona")->datasetName, "Persona");

    // A second print with the same entity gives the same report.
    const report::PreparedReport first = r.Reporte()->prepared();
    ASSERT_TRUE(r.prepareReport());
    // first is an object of its own, so the second preparation does not change what it is compared
    // with.
    EXPECT_EQ(bodyTexts(r.Reporte()->prepared()), bodyTexts(first));
}

TEST_F(TemplateReport, TheBandsOfEveryPageAreBound)
{
    openBoth();
    TRMovimientos r;
    report::ReportTemplate t = r.Reporte()->reportTemplate();
    t.pages << report::ReportPage();
    // Refers into t.pages, so no further page may be appended while it is in use.
    auto &second = t.pages.last().objects;
    second << report::makeBand("Persona_Anexo", BandType::MasterData, 100, 20);
    second.last().datasetName = "[None]";
    second << report::makeMemo("AnexoMemo", QRectF(20, 102, 400, 16), "[Persona.Query.NOMBRE]");
    second << report::makeBand("Nadie", BandType::MasterData, 130, 20);
    r.Reporte()->setReportTemplate(t);
    r.SetEntity(movimientos.get());
    // Called directly, this binds the bands without preparing the report, so the template can be
    // examined by itself.
    r.ReporteBeginDoc();
    const report::ReportPage &page = r.Reporte()->reportTemplate().pages[1];
    EXPECT_EQ(page.find("Persona_Anexo")->datasetName, "Persona");
    EXPECT_TRUE(page.find("Persona_Anexo")->visible);
    EXPECT_EQ(page.find("AnexoMemo")->text(), "[RpPersona.RpPersona.NOMBRE]");
    EXPECT_FALSE(page.find("Nadie")->visible);
    // Another entity: every page binds again by name.
    r.SetEntity(personas.get());
    // SetEntity alone undoes the earlier binding; the band waits at [None] for the next document
    // to begin. The page is fetched anew because the reference above was taken before the change.
    EXPECT_EQ(r.Reporte()->reportTemplate().pages[1].find("Persona_Anexo")->datasetName, "[None]");
}

TEST_F(TemplateReport, FindEntityWalksParentsChildrenAndTheFirstEntitysLookups)
{
    openBoth();
    auto alone = make<TRpMovimiento>(); // no parent: persons only through its lookup
    alone->Open();
    TRMovimientos r;
    struct Case
    {
        const char *what;
        TDataEntity *from;
        QString name;
        TDataEntity *found;
    } cases[] = {
        {"itself", movimientos.get(), "MovimientoCuenta_2", movimientos.get()},
        {"the parent", movimientos.get(), "Persona", personas.get()},
        {"a child", personas.get(), "MovimientoCuenta", movimientos.get()},
        {"nowhere", personas.get(), "Otra", nullptr},
        {"a lookup", alone.get(), "Persona", alone->getLData(0)->getEntity(lmChild)},
        {"no name", personas.get(), "", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.FindEntity(c.from, c.name, nullptr, true, nullptr), c.found) << c.what;
    // Guards the lookup case: if this entity were null, a search that found nothing would pass as
    // well.
    EXPECT_NE(alone->getLData(0)->getEntity(lmChild), nullptr);
}

TEST_F(TemplateReport, ASearchAroundACycleOfEntitiesEnds)
{
    // Persons -> movements -> other movements -> the same persons again, through the children.
    openBoth();
    auto others = make<TRpMovimiento>();
    movimientos->AddChild(others.get(), etMain);
    others->AddChild(personas.get(), etMain);
    TRMovimientos r;
    // A name that no entity has forces the walk through the whole circle, so returning at all is
    // the main result.
    EXPECT_EQ(r.FindEntity(personas.get(), "Nadie", nullptr, true, nullptr), nullptr);
    // movimientos and others are of the same class; the one met first from personas is the answer.
    EXPECT_EQ(r.FindEntity(personas.get(), "MovimientoCuenta", nullptr, true, nullptr),
              movimientos.get());
    // others is local and is destroyed when the test ends, so movimientos must let go of it first.
    movimientos->RemoveChild(others.get());
}

TEST_F(TemplateReport, CustomHeaderIsLoadedIntoRichCabecera)
{
    openBoth();
    struct Case
    {
        QByteArray rtf;
        QString shown; // plain text of the header; "-" when the view keeps its design
    } cases[] = {
        {"{\\rtf1 Cabecera {\\b propia}}", "Cabecera propia"},
        {"{\\rtf1 Par}", "Par"},
        {"{\\rtf1}", ""},
        {"", "-"},
    };
    for (const Case &c : cases) {
        TRMovimientos r;
        // An empty header is passed unpacked, because packing no bytes still gives one zero unit
        // and the text would not be empty.
        r.header = c.rtf.isEmpty() ? QString() : packCustomHeader(c.rtf);
        r.SetEntity(movimientos.get());
        ASSERT_TRUE(r.prepareReport()) << qPrintable(r.Reporte()->lastError());
        const report::ReportObject *view = r.Reporte()->page().find("RichCabecera");
        if (c.shown == "-") {
            EXPECT_TRUE(view->richData.isEmpty());
            continue;
        }
        // The zeros that packing adds are gone again: the first document has 28 bytes, is packed
        // into 15 units and unpacks to 30 bytes, yet the view holds just the 28.
        EXPECT_EQ(view->richData, c.rtf);
        // The printed header is recognised by its left edge; the flag makes the test fail if no
        // such item was printed.
        bool found = false;
        for (const auto &item : r.Reporte()->prepared().pages[0].items)
            if (item.kind == report::ItemKind::Rich && item.rect.left() == 460) {
                EXPECT_EQ(report::richDocument(item.image)->toPlainText(), c.shown);
                found = true;
            }
        EXPECT_TRUE(found) << c.rtf.constData();
    }
}

TEST(CustomHeaderPacking, TwoBytesToAUnitLowFirst)
{
    // The bytes 7B 5C become the unit 5C7B. The seventh byte, 7D, has no partner and gets a zero
    // as its high half.
    EXPECT_EQ(packCustomHeader("{\\rtf1}"),
              QString::fromUtf16(std::u16string(u"\x5C7B\x7472\x3166\x007D").data(), 4));
    struct Case
    {
        QByteArray rtf;
        int units;
    } cases[] = {{"{\\rtf1}", 4}, {"{\\rtf1 x}", 5}, {"{\\rtf1 \xe9}", 5}, {"", 1}};
    // A document of n bytes takes n / 2 + 1 units, rounded down: 7 bytes give 4, 9 give 5 and none
    // give 1. There is thus at least one zero byte at the end.
    for (const Case &c : cases) {
        const QString packed = packCustomHeader(c.rtf);
        EXPECT_EQ(packed.size(), c.units) << c.rtf.constData();
        QByteArray back = unpackCustomHeader(packed);
        // Unpacking gives back every byte of the units, padding included; the document's own
        // length is not kept.
        EXPECT_EQ(back.size(), 2 * c.units);
        EXPECT_TRUE(back.startsWith(c.rtf));
        EXPECT_EQ(back.mid(c.rtf.size()), QByteArray(back.size() - c.rtf.size(), '\0'));
    }
}

TEST(CustomHeaderPacking, KeptWholeByThePreferenceStore)
{
    // Every byte value, in documents of odd and even length: the packed text holds a final zero
    // unit and units of every range, which the store must give back as written.
    QByteArray even("{\\rtf1 ");
    // Zero is left out because it serves as padding, and the braces and the backslash because they
    // are RTF syntax. The 252 bytes left, with the 7 before and the brace after, make 260.
    for (int b = 1; b < 256; ++b)
        if (b != '{' && b != '}' && b != '\\')
            even += char(b);
    even += '}';
    const QByteArray odd = even + ' ';
    QTemporaryDir dir;
    const QString file = dir.filePath("preferencias.json");
    for (const QByteArray &rtf : {even, odd}) {
        {
            // This store is flushed and destroyed before the next one opens the file, so the value
            // read below comes from disk.
            config::PreferenceStore store(file);
            store.setValue("General/Informes/Personalizada", packCustomHeader(rtf));
            store.flush();
        }
        config::PreferenceStore again(file);
        const QByteArray back = unpackCustomHeader(again.value("General/Informes/Personalizada"));
        EXPECT_TRUE(back.startsWith(rtf)) << rtf.size();
        // Both lengths give 262: 260 / 2 * 2 + 2, and 261 / 2 * 2 + 2 with the division rounded
        // down.
        EXPECT_EQ(back.size(), rtf.size() / 2 * 2 + 2) << rtf.size();
    }
}

TEST_F(TemplateReport, ThePreviewCaptionNamesTheEntity)
{
    openBoth();
    TRMovimientos r;
    EXPECT_EQ(r.windowTitle(), "FRTemplateReport");
    r.SetEntity(movimientos.get());
    // Mostrar does not return until the preview is closed, so the checks are queued beforehand and
    // run inside it. accept closes the window and makes Mostrar return true; without it the test
    // would hang.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(r.windowTitle(), "Presentación preliminar - Movimientos");
        r.grab().save(test::screenshotPath("report-template-movements.png"));
        r.accept();
    });
    EXPECT_TRUE(r.Mostrar());
}

} // namespace
