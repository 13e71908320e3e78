// The ledger's reports, prepared over a real database: what each one prints.
#include "entity/Dialogo.h"
#include "modkit/DCPEntity.h"
#include "modkit/ZerboExports.h"
#include "modules/personas/FMovimientoCuenta.h"
#include "modules/personas/FormOpcionesDeudores.h"
#include "modules/personas/RDeudores.h"
#include "modules/personas/REstadoDeCuenta.h"
#include "modules/personas/RMovimientoCuenta.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"
#include "platform/report/RichDocument.h"
#include "platform/sys/Error.h"
#include "tests/personas/MapStore.h"
#include "tests/personas/PersonasFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/report/ReportBroker.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <memory>

using namespace tolvana;

namespace {

// What a page shows between its header and its footer, in reading order; rich text as its plain
// text.
QStringList bodyTexts(const report::PreparedReport &Prepared)
{
    QStringList out;
    for (const report::PreparedPage &page : Prepared.pages) {
        // Collects pointers into the prepared pages, which the caller keeps alive during the call.
        // The bounds on the top edge, 76 and 1000, leave out the header and the footer.
        QList<const report::PreparedItem *> items;
        for (const report::PreparedItem &item : page.items)
            if ((item.kind == report::ItemKind::Text || item.kind == report::ItemKind::Rich) &&
                item.rect.top() > 76 && item.rect.top() < 1000)
                items << &item;
        // Tops are compared as whole units first: items at 100.2 and 100.4 share a line and are
        // read from left to right. With unrounded tops, tiny offsets would shuffle the cells of a
        // row. Items at the same place keep the order in which they were prepared.
        std::stable_sort(items.begin(), items.end(), [](const auto *a, const auto *b) {
            return qRound(a->rect.top()) != qRound(b->rect.top()) ? a->rect.top() < b->rect.top()
                                                                  : a->rect.left() < b->rect.left();
        });
        // A rich item carries its document in the image member, so its text has to be extracted
        // from there.
        for (const auto *item : items)
            out << (item->kind == report::ItemKind::Text
                        ? item->text
                        : report::richDocument(item->image)->toPlainText());
    }
    return out;
}

// The title the page header prints.
QString titulo(const report::PreparedReport &Prepared)
{
    // A report without pages yields an empty default page, and so an empty title. The loop binds
    // to a member of that temporary page, which keeps the page alive until the loop ends.
    for (const report::PreparedItem &item : Prepared.pages.value(0).items)
        if (item.kind == report::ItemKind::Text && qRound(item.rect.top()) == 36)
            return item.text;
    return {};
}

// The module's extension as the host leaves it once attached: only its kept store matters here.
class StoreExtension : public TZerboExtension
{
public:
    explicit StoreExtension(IPrefStore *Store) { configMan = Store; }
    void RegisterClasses(bool) override {}
};

// Runs the steps answering each modal window as it opens: the debtors' options through Options
// (accepted when it answers true), a report's preview by keeping what it shows and closing it.
struct ModalAnswers
{
    // Left empty, it counts as a refusal: the options window is rejected.
    std::function<bool(TFormOpcionesDeudores &)> Options;
    QList<report::PreparedReport> shown;

    // A modal window runs its own event loop inside Steps, which does not return until the window
    // closes. The timer keeps firing in that inner loop and answers from there. Only two kinds of
    // window are known; a step that opens another kind needs its own branch, or it will wait for
    // ever.
    void run(const std::function<void()> &Steps)
    {
        QTimer answerer;
        answerer.setInterval(1);
        QObject::connect(&answerer, &QTimer::timeout, [this] {
            // Null while no modal window is open; both casts then give null and the tick does
            // nothing.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *options = qobject_cast<TFormOpcionesDeudores *>(modal)) {
                // The options are filled in before the dialog is closed, so the report reads them
                // as if a user had typed them.
                const bool accept = Options && Options(*options);
                options->done(accept ? QDialog::Accepted : QDialog::Rejected);
            } else if (auto *r = qobject_cast<TFRBaseReport *>(modal)) {
                // Copied before closing, so that the caller can examine the pages once the window
                // has gone.
                shown << r->Reporte()->prepared();
                r->accept();
            }
        });
        // Must start before the steps, which block as soon as a window opens.
        answerer.start();
        Steps();
        answerer.stop();
    }
};

// Every test starts from the same four groups of movements. García balances to zero, López owes
// 90.25 with 50.25 to collect, the movements without owner owe 35.10, and Paz is 80 in credit. The
// expected texts and totals of the tests below all derive from these rows, so a change here alters
// most of them.
class ReportesTest : public test::PersonasFixture
{
protected:
    void SetUp() override
    {
        // The base creates the tables and connects the broker, so it has to run before any row is
        // written.
        PersonasFixture::SetUp();
        persona(1, "García", "Ana", "4444-1111");
        persona(2, "López", "Juan", "4444-2222");
        persona(3, "Paz", "Eva");
        // Three tenths paid and owed: no debt, whatever the single-precision columns keep.
        for (int i = 0; i < 3; ++i)
            movimiento(1, 0.1, 0.1, 0.1, QDateTime(QDate(2024, 3, 2), QTime(8, 5)), "Ajuste");
        // This concept is stored as rich text and the others as plain text; the reports must print
        // its words without the markup.
        movimiento(2, 150.25, 100.0, 0.0, QDateTime(QDate(2024, 3, 1), QTime(10, 0)),
                   "{\\rtf1 Cuota de {\\b marzo}}");
        // López owes 240.50 - 150.25 = 90.25, and 150.25 - 100.00 = 50.25 is still to collect.
        movimiento(2, 0.0, 0.0, 240.5, QDateTime(QDate(2024, 3, 5), QTime(18, 30)), "Recargo");
        // A deleted person's movements and a person who paid in advance.
        movimiento(0, 0.0, 0.0, 35.1, QDateTime(QDate(2024, 2, 10), QTime(9, 0)), "Cuota");
        // The balance is -80.00 although 60.00 is still to collect: an amount to collect does not
        // by itself make a debtor.
        movimiento(3, 80.0, 20.0, 0.0, QDateTime(QDate(2024, 3, 3), QTime(12, 0)), "Adelanto");
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        // The chooser and the extension refer to locals of a single test. Both are cleared here,
        // even after a failed assertion, so that no later test calls into them.
        ReportBroker()->setChooser({});
        setZerboExtension(nullptr);
        PersonasFixture::TearDown();
    }
    // A failed assertion leaves only this helper; the calling test goes on with its own checks.
    static void prepare(TFRBaseReport &R)
    {
        ASSERT_TRUE(R.prepareReport()) << R.Reporte()->lastError().toStdString();
    }
    // The first page of the report's PDF, as a picture.
    static void pdfPicture(const report::PreparedReport &Prepared, const QString &Name)
    {
        const QString pdf = test::screenshotPath(Name + ".pdf");
        QString error;
        ASSERT_TRUE(report::exportPdf(Prepared, pdf, &error)) << error.toStdString();
        // Without the tool the skip marks the test and returns from this helper only, so the
        // caller goes on with its remaining reports.
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            GTEST_SKIP() << "pdftoppm is not installed: the PDF's first page is not pictured";
        const QString prefix = test::screenshotPath(Name);
        QProcess run;
        // With -singlefile the tool adds no page number to the name, so the picture is exactly the
        // prefix plus .png, as checked below.
        run.start(pdftoppm, {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(prefix + ".png"));
    }
};

// Four headings stand over five texts per movement: the date and the time are separate items under
// the first one.
const QStringList kCabeceraListado{"Fecha", "Concepto", "Crédito", "Débito"};
// The statement names the same two amount columns from the person's side: credit is a payment and
// debit a debt.
const QStringList kCabeceraEstado{"Fecha", "Concepto", "Pago", "Deuda"};

// The rows of person 2 in the order printed, each as date, time, concept, credit and debit.
QStringList movimientosDe2()
{
    return {"01/03/2024", "10:00", "Cuota de marzo", "$ 150,25", "$ 0,00",
            "05/03/2024", "18:30", "Recargo",        "$ 0,00",   "$ 240,50"};
}

TEST_F(ReportesTest, TheLedgerReportsPrintTheFiguresOfWhatTheyAreGiven)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_NE(hijo, nullptr);
    // The parent is placed on López before the child opens, so the child holds only those
    // movements.
    ASSERT_TRUE(p->Query->locate("numero", 2));
    hijo->Open();
    // A second entity with no parent, open at the same time, holds everyone's movements.
    auto *todos = entity<TEntidadMovimientoCuenta>();
    todos->Open();

    // The three ways to feed a report: a person's child entity, the entity with all movements, and
    // that same entity filtered down to one person.
    enum Source { Hijo, Todos, Filtro };
    struct Case
    {
        const char *what;
        bool estado;
        Source source;
        QStringList body;
    };
    // The balance is 240.50 - 150.25 = 90.25. The credited 150.25 splits into 100.00 collected and
    // 50.25 pending.
    const QStringList listadoHijo = QStringList{"Propietario:", "2 - López, Juan"} +
                                    kCabeceraListado + movimientosDe2() +
                                    QStringList{"Créditos: $ 150,25\nDébitos: $ 240,50\nSaldo: "
                                                "$ 90,25",
                                                "--> $ 100,00: Cobrado\n\n--> $ 50,25: "
                                                "Pendiente de cobro"};
    // Everyone's rows come in the order they were stored, not by date: the one of 10 February
    // follows that of 5 March. Their credits are 0.30 + 150.25 + 80.00 = 230.55 and their debits
    // 0.30 + 240.50 + 35.10 = 275.90, which leaves 45.35. Collected is 0.30 + 100.00 + 20.00 =
    // 120.30, so 110.25 is pending.
    const Case cases[] = {
        {"a person's listing says whose it is", false, Hijo, listadoHijo},
        {"a person's statement", true, Hijo,
         QStringList{"Propietario:", "2 - López, Juan"} + kCabeceraEstado + movimientosDe2() +
             QStringList{"Total Deuda: $ 240,50\nTotal Pagos: $ 150,25\nSaldo a Pagar: $ 90,25"}},
        {"a statement of a person chosen by the filter", true, Filtro,
         QStringList{"Propietario:", "1 - García, Ana"} + kCabeceraEstado +
             QStringList{"02/03/2024", "08:05", "Ajuste", "$ 0,10", "$ 0,10", "02/03/2024", "08:05",
                         "Ajuste", "$ 0,10", "$ 0,10", "02/03/2024", "08:05", "Ajuste", "$ 0,10",
                         "$ 0,10",
                         "Total Deuda: $ 0,30\nTotal Pagos: $ 0,30\nSaldo a Pagar: $ 0,00"}},
        {"everyone's movements, in whole cents, with no owner line", false, Todos,
         kCabeceraListado +
             QStringList{"02/03/2024",
                         "08:05",
                         "Ajuste",
                         "$ 0,10",
                         "$ 0,10",
                         "02/03/2024",
                         "08:05",
                         "Ajuste",
                         "$ 0,10",
                         "$ 0,10",
                         "02/03/2024",
                         "08:05",
                         "Ajuste",
                         "$ 0,10",
                         "$ 0,10",
                         "01/03/2024",
                         "10:00",
                         "Cuota de marzo",
                         "$ 150,25",
                         "$ 0,00",
                         "05/03/2024",
                         "18:30",
                         "Recargo",
                         "$ 0,00",
                         "$ 240,50",
                         "10/02/2024",
                         "09:00",
                         "Cuota",
                         "$ 0,00",
                         "$ 35,10",
                         "03/03/2024",
                         "12:00",
                         "Adelanto",
                         "$ 80,00",
                         "$ 0,00",
                         "Créditos: $ 230,55\nDébitos: $ 275,90\nSaldo: $ 45,35",
                         "--> $ 120,30: Cobrado\n\n--> $ 110,25: Pendiente de cobro"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEntidadMovimientoCuenta *m = c.source == Hijo ? hijo : todos;
        // The filter must be in place before the report gets the entity, because a statement
        // refuses movements that are not limited to one person.
        if (c.source == Filtro) {
            TFieldMatchList uno;
            uno.Add(m->Query->fieldByName("persona"), "=", 1);
            m->Filter(uno, false);
        }
        std::unique_ptr<TRMovimientoCuenta> r(c.estado ? new TREstadoDeCuenta
                                                       : new TRMovimientoCuenta);
        r->SetEntity(m);
        prepare(*r);
        EXPECT_EQ(bodyTexts(r->Reporte()->prepared()), c.body);
        // Printed again, the same figures.
        prepare(*r);
        // Preparing the same report twice must not add the second run's amounts to the first's.
        EXPECT_EQ(bodyTexts(r->Reporte()->prepared()), c.body);
        // The next case prints from the same entity and expects all the movements again.
        if (c.source == Filtro)
            m->ClearFilter();
    }
    broker->releaseEntity(todos);
    // Releasing the parent is enough for the child taken from it.
    broker->releaseEntity(p);
}

TEST_F(ReportesTest, AReportRefusesWhatItCannotPrint)
{
    auto *todos = entity<TEntidadMovimientoCuenta>();
    todos->Open();
    auto *p = entity<TEntidadPersona>();
    p->Open();
    const QString unaPersona = "El informe puede generarse únicamente para una persona. "
                               "Seleccione una persona antes de imprimir.";
    struct Case
    {
        const char *what;
        // A function rather than a report, so that each case builds its own inside the loop.
        std::function<TFRBaseReport *()> make;
        TDataEntity *entity;
        QString error;
        // Messages shown to the user. The statement both shows its reason and throws it; an entity
        // of the wrong class only throws.
        QStringList boxes;
    };
    const Case cases[] = {
        {"a statement of everyone",
         [] { return new TREstadoDeCuenta; },
         todos,
         unaPersona,
         {unaPersona}},
        {"persons to the statement",
         [] { return new TREstadoDeCuenta; },
         p,
         "Clase equivocada",
         {}},
        {"persons to the listing",
         [] { return new TRMovimientoCuenta; },
         p,
         "Clase equivocada",
         {}},
        {"persons to the debtors", [] { return new TRDeudores; }, p, "Clase equivocada", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TFRBaseReport> r(c.make());
        QString error;
        QStringList boxes;
        // Answers message boxes without opening them and records their text. The handler refers to
        // locals of this pass, so it is removed below before they go; catching the error first
        // makes sure that line is reached.
        SetRespuestaSilenciosa([&](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            boxes << msg;
            return int(mrOk);
        });
        try {
            r->SetEntity(c.entity);
        } catch (const sys::Error &e) {
            error = e.message();
        }
        SetRespuestaSilenciosa({});
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(boxes, c.boxes);
        // A refused entity is not kept by the report.
        EXPECT_EQ(r->GetEntity(), nullptr);
    }
    broker->releaseEntity(p);
    broker->releaseEntity(todos);
}

TEST_F(ReportesTest, TheDebtorsListPrintsItsRowsAndTheirTotals)
{
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    // Each debtor takes three lines of two items, read from left to right: name and last movement,
    // phone and amount to collect, mail and balance.
    const QStringList lopez{
        "López, Juan",       "Último movimiento: 05/03/2024 18:30:00", "Teléfono: 4444-2222",
        "A Cobrar: $ 50,25", "Correo electrónico: lópez@correo.ar",    "Saldo: $ 90,25"};
    // With no stored person behind the row, phone and mail are empty, but their labels are still
    // printed with the trailing space.
    const QStringList sinTitular{"(sin titular)",        "Último movimiento: 10/02/2024 09:00:00",
                                 "Teléfono: ",           "A Cobrar: $ 0,00",
                                 "Correo electrónico: ", "Saldo: $ 35,10"};
    struct Case
    {
        const char *what;
        // In cents, with 0 for no limit: 4000 stands for 40.00. López has 90.25 owed and 50.25 to
        // collect, so a maximum of 50.00 leaves that row out.
        personas::Cents minimo, maximo;
        // Field names separated by semicolons, the first one deciding; parentheses around the
        // whole list turn the order to descending.
        QString orden;
        QDateTime desde;
        QStringList body;
    };
    // The totals close the list even when no row passes the limits, and then read 0,00. With both
    // debtors the balance is 90.25 + 35.10 = 125.35.
    const auto totales = [](const char *saldo, const char *aCobrar) {
        return QStringList{QString("Total Saldo: $ ") + saldo,
                           QString("Total A Cobrar: $ ") + aCobrar};
    };
    // Paz paid in advance and García owes nothing: neither is a debtor.
    const Case cases[] = {
        {"no limits, smaller balances first",
         0,
         0,
         "Saldo;ACobrar;UltimoMovimiento",
         {},
         sinTitular + lopez + totales("125,35", "50,25")},
        {"greater balances first",
         0,
         0,
         "(Saldo;ACobrar;UltimoMovimiento)",
         {},
         lopez + sinTitular + totales("125,35", "50,25")},
        {"most recent first",
         0,
         0,
         "(UltimoMovimiento;Saldo;ACobrar)",
         {},
         lopez + sinTitular + totales("125,35", "50,25")},
        {"at least 40",
         4000,
         0,
         "Saldo;ACobrar;UltimoMovimiento",
         {},
         lopez + totales("90,25", "50,25")},
        {"at most 50",
         0,
         5000,
         "Saldo;ACobrar;UltimoMovimiento",
         {},
         sinTitular + totales("35,10", "0,00")},
        {"moved since March", 0, 0, "Saldo;ACobrar;UltimoMovimiento",
         QDateTime(QDate(2024, 3, 1), QTime()), lopez + totales("90,25", "50,25")},
        {"nobody", 100000, 0, "Saldo;ACobrar;UltimoMovimiento", {}, totales("0,00", "0,00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new report for each case, so no option carries over from the one before.
        TRDeudores r;
        r.SetEntity(m);
        // The options are given directly, before preparing, so no options window opens.
        r.setOpciones(c.minimo, c.maximo, c.orden, c.desde);
        prepare(r);
        EXPECT_EQ(titulo(r.Reporte()->prepared()), "Deudores");
        EXPECT_EQ(bodyTexts(r.Reporte()->prepared()), c.body);
        // The totals start again with every report made.
        prepare(r);
        // A total carried over from the first run would print doubled here.
        EXPECT_EQ(bodyTexts(r.Reporte()->prepared()), c.body);
    }
    broker->releaseEntity(m);
}

// The ledger reports write large amounts as the lists show them: thousands grouped, every digit.
TEST_F(ReportesTest, LargeAmountsPrintWithTheirThousandsGrouped)
{
    persona(4, "Paz", "Eva", "4444-4444");
    for (int i = 0; i < 40; ++i)
        movimiento(4, 0.0, 0.0, 16777215.0, QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    // One hour after the charges, which makes it the last movement the list reports.
    movimiento(4, 0.01, 0.01, 0.0, QDateTime(QDate(2024, 3, 20), QTime(11, 0)), "Pago");
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    TRDeudores r;
    r.SetEntity(m);
    // A minimum of 1,000,000.00 leaves out the debtors written by the setup, so the totals are
    // those of this person alone.
    r.setOpciones(personas::Cents(100000000), 0, "Saldo;ACobrar;UltimoMovimiento", {});
    prepare(r);
    EXPECT_EQ(bodyTexts(r.Reporte()->prepared()),
              (QStringList{"Paz, Eva", "Último movimiento: 20/03/2024 11:00:00",
                           "Teléfono: 4444-4444", "A Cobrar: $ 0,00",
                           "Correo electrónico: paz@correo.ar", "Saldo: $ 671.088.599,99",
                           "Total Saldo: $ 671.088.599,99", "Total A Cobrar: $ 0,00"}));

    TFieldMatchList una;
    // The statement accepts only one person's movements, and this entity holds everyone's.
    una.Add(m->Query->fieldByName("persona"), "=", 4);
    m->Filter(una, false);
    TREstadoDeCuenta estado;
    estado.SetEntity(m);
    prepare(estado);
    const QStringList body = bodyTexts(estado.Reporte()->prepared());
    // Every charge is printed in full on its own row, without rounding or shortening.
    EXPECT_EQ(body.count("$ 16.777.215,00"), 40);
    // The totals are the last text: 40 x 16,777,215.00 = 671,088,600.00, less the payment of 0.01.
    EXPECT_EQ(body.value(body.size() - 1),
              "Total Deuda: $ 671.088.600,00\nTotal Pagos: $ 0,01\nSaldo a Pagar: $ "
              "671.088.599,99");
    m->ClearFilter();
    broker->releaseEntity(m);
}

TEST_F(ReportesTest, TheDebtorsListAsksForItsOptionsAndPrintsEvenWhenTheyAreCancelled)
{
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    struct Case
    {
        const char *what;
        std::function<bool(TFormOpcionesDeudores &)> options;
        // The first text of the body, which is the name of the first debtor listed.
        QString first;
    };
    const Case cases[] = {
        {"cancelled after asking for a limit: every debtor",
         [](TFormOpcionesDeudores &o) {
             // The limit is typed and then refused. It must have no effect, so the movements
             // without owner, at 35.10, still come first.
             o.Edit1->setText("40");
             return false;
         },
         "(sin titular)"},
        {"at least 40",
         [](TFormOpcionesDeudores &o) {
             // Typed in whole units, not cents: 40 leaves out the balance of 35.10 and López moves
             // up to the first place.
             o.Edit1->setText("40");
             return true;
         },
         "López, Juan"},
        {"greater balances first",
         [](TFormOpcionesDeudores &o) {
             // The second button sorts downwards, which puts 90.25 before 35.10.
             o.RadioGroup2->button(1)->setChecked(true);
             return true;
         },
         "López, Juan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TRDeudores r;
        r.SetEntity(m);
        ModalAnswers answers{c.options, {}};
        // Showing succeeds even when the options are cancelled: that drops the options, not the
        // report.
        answers.run([&] { EXPECT_TRUE(r.Mostrar()); });
        // Needed before the first element is read.
        ASSERT_FALSE(answers.shown.isEmpty()) << "no report was shown";
        EXPECT_EQ(bodyTexts(answers.shown[0]).value(0), c.first);
    }
    broker->releaseEntity(m);
}

// A list that cannot be made is not shown, and the user who asked for it is told why.
TEST_F(ReportesTest, ADebtorsListThatCannotBeMadeSaysWhy)
{
    // The debtors list needs this column, so its query fails while the movements themselves can
    // still be opened.
    exec("ALTER TABLE Persona DROP correo");
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    TRDeudores r;
    r.SetEntity(m);
    ModalAnswers answers{[](TFormOpcionesDeudores &) { return true; }, {}};
    // Only messages raised by showing the report may be counted.
    questions.clear();
    // Nothing is previewed, so the failure must come back as the return value as well as in the
    // message.
    answers.run([&] { EXPECT_FALSE(r.Mostrar()); });
    EXPECT_TRUE(answers.shown.isEmpty());
    ASSERT_EQ(questions.size(), 1) << qPrintable(questions.join("|"));
    EXPECT_TRUE(questions[0].startsWith("No se pudo preparar el informe.\n"))
        << qPrintable(questions[0]);
    // The text carries the cause and not just the general notice: it names the dropped column, in
    // whatever case the database writes it.
    EXPECT_TRUE(questions[0].contains("CORREO", Qt::CaseInsensitive)) << qPrintable(questions[0]);
    broker->releaseEntity(m);
}

TEST_F(ReportesTest, TheStatementCarriesTheHeaderTheConfigurationKeeps)
{
    test::MapStore store;
    // The header is read from the store under this key, in the packed form that packCustomHeader
    // produces.
    store.values["General/Informes/Personalizada"] =
        packCustomHeader("{\\rtf1 Gimnasio {\\b Tolvana}}");
    // Declared after the store it points to, so the store is destroyed last.
    StoreExtension extension(&store);
    // Installed before the reports are made; the teardown removes it.
    setZerboExtension(&extension);
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_TRUE(p->Query->locate("numero", 2));
    hijo->Open();
    struct Case
    {
        const char *what;
        std::function<TFRBaseReport *()> make;
        QString header; // "-": the report has no such view
    };
    const Case cases[] = {
        {"the statement", [] { return new TREstadoDeCuenta; }, "Gimnasio Tolvana"},
        {"the listing", [] { return new TRMovimientoCuenta; }, "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TFRBaseReport> r(c.make());
        r->SetEntity(hijo);
        prepare(*r);
        // Stays as a dash when no matching item is found, so a report without the header differs
        // from one whose header is empty.
        QString shown = "-";
        // A movement's concept can be a rich item too, so the left edge at 460 is what tells the
        // header apart.
        for (const auto &item : r->Reporte()->prepared().pages[0].items)
            if (item.kind == report::ItemKind::Rich && item.rect.left() == 460)
                shown = report::richDocument(item.image)->toPlainText();
        EXPECT_EQ(shown, c.header);
    }
    broker->releaseEntity(p);
}

TEST_F(ReportesTest, TheMovementsWindowPrintsTheReportChosenForItsRows)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_TRUE(p->Query->locate("numero", 2));
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    // The window gets its entity before the entity opens.
    form->SetDataEntity(hijo);
    hijo->Open();
    // These names are what the chooser matches below; the order of the list is checked too.
    EXPECT_EQ(ReportBroker()->reportNames("MovimientoCuenta"),
              (QStringList{"Movimientos Cuenta", "Estado de Cuenta", "Listado de Deudores"}));
    struct Case
    {
        QString report, picture;
        QStringList firstLines;
    };
    const Case cases[] = {
        {"Movimientos Cuenta", "personas-informe-movimientos",
         QStringList{"Propietario:", "2 - López, Juan", "Fecha"}},
        {"Estado de Cuenta", "personas-informe-estado-de-cuenta",
         QStringList{"Propietario:", "2 - López, Juan", "Fecha"}},
        {"Listado de Deudores", "personas-informe-deudores",
         QStringList{"(sin titular)", "Último movimiento: 10/02/2024 09:00:00", "Teléfono: "}},
    };
    // The debtors list starts with the movements without owner although the window shows only
    // López: it covers every person, while the other two reports print just the window's rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report.toStdString());
        // Takes the place of the selection window: it looks for the case's report among those
        // offered and returns its class. An unknown name gives null. It refers to the current
        // case, so each pass installs a new one.
        ReportBroker()->setChooser([&](const TReportNames &Names) -> TDEReportClass {
            for (const auto &[name, cls] : Names)
                if (name == c.report)
                    return cls;
            return nullptr;
        });
        // Only the debtors list asks for options; they are accepted as they stand.
        ModalAnswers answers{[](TFormOpcionesDeudores &) { return true; }, {}};
        // The assertion leaves only the inner function, so the check below still guards the
        // reading of the first report.
        answers.run([&] { ASSERT_TRUE(hijo->AImprimir->execute()); });
        ASSERT_FALSE(answers.shown.isEmpty()) << "no report was shown";
        EXPECT_EQ(bodyTexts(answers.shown[0]).mid(0, 3), c.firstLines);
        pdfPicture(answers.shown[0], c.picture);
    }
    // The window uses the child entity, so it goes before the parent is released.
    delete form;
    broker->releaseEntity(p);
}

} // namespace
