// The generic listing of a 2,000-row entity (text, date, amount and rich-text columns): preparing
// it against walking the same rows through the entity and reading each field's text, with and
// without the rich-text column, and exporting the prepared report to PDF against preparing it.
// Also the time and the memory each page costs: a prepared page is a display list, never a
// picture of the page.
#include "Ratios.h"
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"
#include "visual/report/FRBaseReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tolvana;

namespace {

// The labels that reportRatios prints spell out 2,000 rows, so a change here has to be made in
// those texts too.
constexpr int kRows = 2000;

class TEntidadListado : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadListado)
public:
    explicit TEntidadListado(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText(
            "SELECT NUMERO, NOMBRE, ALTA, IMPORTE, CONCEPTO FROM LISTADO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
    }
    static QString Clase() { return "Listado"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TEntidadListado)

// The same rows without the rich-text column.
class TEntidadListadoPlano : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadListadoPlano)
public:
    explicit TEntidadListadoPlano(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, NOMBRE, ALTA, IMPORTE FROM LISTADO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
    }
    static QString Clase() { return "ListadoPlano"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TEntidadListadoPlano)

db::Database *g_db = nullptr;
// Both pointers refer to locals of main, set once the rows are committed. openEntity reads them,
// so no entity can be opened before that point or outlive main's database and transaction.
db::Transaction *g_tr = nullptr;
QString g_folder;

// Makes the entity through its class reference with no owner, so the returned pointer is the only
// one to delete it. The rows are fetched here, which keeps the reading from the database out of
// what the callers time.
template <typename T> std::unique_ptr<TDataEntity> openEntity()
{
    std::unique_ptr<TDataEntity> e(T::classRef().Create(nullptr));
    e->SetDataBase(g_db, g_tr);
    e->Open();
    e->Query->last(); // every row read, as the listing will need them
    return e;
}

// Every row through the entity, each field's text read as a listing shows it.
void walk(TDataEntity &e)
{
    // The sum exists only to be handed to DoNotOptimize: with no visible use of the result, the
    // compiler could drop work the timing is meant to include.
    qsizetype characters = 0;
    data::Dataset *ds = e.Source->dataset();
    for (ds->first(); !ds->eof(); ds->next())
        for (data::Field *f : ds->fields())
            characters += f->displayText().size();
    benchmark::DoNotOptimize(characters);
}

// Reads one figure of the process from Linux's status file. The key carries its colon: for
// "VmRSS:" and the line "VmRSS:     5124 kB", six characters are cut, the rest is trimmed to "5124
// kB" and the first word gives 5124. An unreadable file or a missing key gives 0.
long kilobytes(const char *key)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return 0;
}

void BM_PrepareListing(benchmark::State &state)
{
    // Opened outside the timed loop, and declared before the report so that the report, which is
    // given a bare pointer to it, is destroyed first.
    auto e = openEntity<TEntidadListado>();
    TFRBaseReport r;
    r.SetEntity(e.get());
    for (auto _ : state)
        r.prepareReport();
    // Read after the loop, when the last iteration's pages are there to count.
    state.counters["pages"] = double(r.Reporte()->prepared().pages.size());
}
BENCHMARK(BM_PrepareListing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportPdf(benchmark::State &state)
{
    auto e = openEntity<TEntidadListado>();
    TFRBaseReport r;
    r.SetEntity(e.get());
    // Prepared once before the loop, so that the iterations time only the writing of these same
    // pages, each to the same path.
    r.prepareReport();
    const QString path = g_folder + "/listado.pdf";
    for (auto _ : state)
        report::exportPdf(r.Reporte()->prepared(), path);
}
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void reportRatios()
{
    auto rich = openEntity<TEntidadListado>();
    auto plain = openEntity<TEntidadListadoPlano>();
    TFRBaseReport richReport, plainReport;
    richReport.SetEntity(rich.get());
    plainReport.SetEntity(plain.get());
    // Each closure holds a reference to the report or entity passed in, not a copy, so those
    // declared above must live until the last ratio is printed.
    const auto prepare = [](TFRBaseReport &r) { return [&r] { r.prepareReport(); }; };
    const auto walking = [](TDataEntity &e) { return [&e] { walk(e); }; };

    bench::printRatio("prepare the listing of 2,000 rows / walk them through the entity", 5,
                      prepare(richReport), walking(*rich), 10.0);
    bench::printRatio("the same without the rich-text column", 5, prepare(plainReport),
                      walking(*plain), 5.0);
    const QString path = g_folder + "/listado.pdf";
    // The first closure exports what richReport already holds, so the ratio above that prepares it
    // has to run earlier.
    bench::printRatio(
        "export the prepared listing to PDF / prepare it", 3,
        [&] { report::exportPdf(richReport.Reporte()->prepared(), path); }, prepare(richReport),
        2.0);

    std::fflush(stdout);
}

// Run first, in a process that has prepared nothing yet: what the prepared pages hold and the
// highest the process grew to while preparing them, a page at a time; then the time a page takes
// to prepare and to write as PDF.
void reportPerPage()
{
    auto rich = openEntity<TEntidadListado>();
    TFRBaseReport r;
    r.SetEntity(rich.get());
    // Both figures are taken with the entity already open, so its fetched rows are not charged to
    // the pages.
    const long before = kilobytes("VmRSS:");
    // The starting peak is never taken below the current resident size, as it would be if the peak
    // line were missing and read as 0.
    const long peakBefore = std::max(kilobytes("VmHWM:"), before);
    r.prepareReport();
    const long after = kilobytes("VmRSS:");
    const long peakAfter = kilobytes("VmHWM:");
    const int pages = int(r.Reporte()->prepared().pages.size());
    // An estimate of the display list: text and font are strings at two bytes a character, the
    // image counts its own size, and the item's structure is added. A text of 10 characters with a
    // font description of 40 and no image gives 20 + 80 bytes plus the structure. Spare capacity
    // and the page objects are not counted.
    qsizetype bytes = 0;
    for (const auto &page : r.Reporte()->prepared().pages)
        for (const auto &item : page.items)
            bytes += item.text.size() * 2 + item.font.size() * 2 + item.image.size() +
                     qsizetype(sizeof(item));
    bench::Cost prepared, written;
    auto prepare = [&r] { r.prepareReport(); };
    const QString path = g_folder + "/listado.pdf";
    auto write = [&] { report::exportPdf(r.Reporte()->prepared(), path); };
    // Preparing and writing alternate, so each export works on the pages just prepared.
    for (int i = 0; i < 3; ++i) {
        bench::measure(prepared, prepare);
        bench::measure(written, write);
    }
    // The display list is in bytes and the process figures already in kilobytes, hence the single
    // division by 1024: 204,800 bytes over 40 pages print as 5.0 KB a page. Peak growth is held at
    // 0 or more, while resident growth may print negative.
    std::printf("%d pages: prepare %.2f ms a page, PDF %.2f ms a page; memory a page: %.1f KB of "
                "display list, %.1f KB resident, peak growth %.1f KB\n",
                pages, prepared.real * 1e3 / pages, written.real * 1e3 / pages,
                double(bytes) / 1024 / pages, double(after - before) / pages,
                double(std::max(0L, peakAfter - peakBefore)) / pages);
    std::fflush(stdout);
}

} // namespace

// Builds the table in a temporary folder, then measures in a fixed order: memory first, while
// nothing has been prepared, then the registered benchmarks, then the ratios.
int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last, after the transaction and the database whose
    // file lies in it.
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    g_folder = folder.path();
    // The environment has to be set before the Firebird client and the QApplication start, since
    // they read it as they do.
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetModoSilencioso(true);
    db::ConnectionParameters p;
    p.user = "SYSDBA";
    db::Database db(folder.path() + "/bench.fdb", p);
    db.create();
    db::Transaction tr(db);
    tr.start();
    db::Statement::executeImmediate(db, tr,
                                    "CREATE TABLE LISTADO (NUMERO INTEGER NOT NULL PRIMARY KEY, "
                                    "NOMBRE VARCHAR(60), ALTA DATE, IMPORTE DOUBLE PRECISION, "
                                    "CONCEPTO BLOB SUB_TYPE TEXT)");
    // Firebird creates the table for other statements only on commit, so the insert below cannot
    // be prepared before this. Retaining keeps the same transaction usable afterwards.
    tr.commitRetaining();
    db::Statement ins(db, tr);
    ins.prepare("INSERT INTO LISTADO VALUES (:n, :a, :d, :i, :c)");
    for (int i = 0; i < kRows; ++i) {
        ins.setParameter("n", i);
        ins.setParameter("a", QString("Socio número %1").arg(i));
        // Dates repeat every 1,000 rows: row 999 gets 26 September 2022 and row 1000 is back at 1
        // January 2020. Amounts do not repeat, rising from 1000.00 to 1499.75.
        ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 1000));
        ins.setParameter("i", 1000.0 + i * 0.25);
        ins.setParameter("c", QString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                                      "Cuota del mes %1, pagada en efectivo.\\par}")
                                  .arg(i));
        ins.execute();
    }
    tr.commitRetaining();
    g_db = &db;
    g_tr = &tr;
    reportPerPage();
    // QApplication has already taken its own arguments out of argc and argv; the benchmark library
    // parses what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatios();
    return 0;
}

#include "report_listing.moc"
