// The dataset layer against the bare statement layer on the same data, in one run: opening a query
// over 100,000 rows of a six-column table and walking it to the end; posting 10,000 inserts, each
// applied and committed (retaining) at once; a locate over the 100,000 rows; memory per loaded row.
//
// A query reads its rows in batches; one that reads everything when it opens (FetchAll, blobs
// included) is what a query cost before, and the yardstick here: opening sorted on the key and
// reading the first 50 rows, over 100,000 rows against over 100; walking every row; memory.
#include "Ratios.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>

using namespace tolvana;

namespace {

// Rows in T, with IDs 0 to 99,999. The locate looks for the number 99999 as text and several
// printed labels say 100,000, so a change here has to be carried to those by hand.
constexpr int kRows = 100000;
constexpr int kSmallRows = 100;
constexpr int kInserts = 10000;
QString g_path;
// Numbers the tables newTable makes: I0, I1 and so on. The count runs for the whole process
// because the insert benchmarks and the ratio report share one database file, where a repeated
// name would make CREATE TABLE fail.
int g_table = 0;

db::ConnectionParameters parameters()
{
    db::ConnectionParameters p;
    p.user = "SYSDBA";
    return p;
}

// The column order is part of the contract. The inserts give no column list, and the readers use
// positions: 0 is the key, 1 and 2 the names, 5 the notes blob.
QString tableDdl(const QString &name)
{
    return QString("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), "
                   "APELLIDO VARCHAR(60), ALTA DATE, IMPORTE FLOAT, NOTAS BLOB SUB_TYPE TEXT)")
        .arg(name);
}

// Creates the table in a transaction of its own and commits it before returning, since Firebird
// lets statements use a new table once its creation is committed. The caller starts its
// transaction afterwards.
QString newTable(db::Database &db)
{
    const QString name = QString("I%1").arg(g_table++);
    db::Transaction ddl(db);
    ddl.start();
    db::Statement::executeImmediate(db, ddl, tableDdl(name));
    ddl.commit();
    return name;
}

void BM_StatementWalk(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    for (auto _ : state) {
        // Built and prepared inside the timed loop, because the query benchmarks also open a new
        // query on each pass.
        db::Statement st(db, tr);
        st.prepare("SELECT * FROM T");
        st.execute();
        // The rows are kept until the pass ends, so this baseline also pays for storing and
        // freeing 100,000 rows of six values, not just for fetching them.
        std::vector<std::vector<QVariant>> rows;
        while (st.fetch()) {
            std::vector<QVariant> row(6);
            for (int c = 0; c < 6; ++c)
                row[c] = st.value(c);
            rows.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(rows.size());
    }
}

// Opens the query and walks every row, reading the key or every value (the notes blob included).
void walkOnce(db::Database &db, db::Transaction &tr, int batch, bool everyValue)
{
    data::Query q;
    q.setDatabase(&db, &tr);
    q.setSqlText("SELECT * FROM T");
    q.setFetchBatch(batch);
    q.open();
    // Taken once after opening: the same field object gives the value of whichever row is current,
    // so the loop need not look it up again after next().
    data::Field *id = q.field(0);
    // Needs 64 bits: the keys 0 to 99,999 alone add up to 4,999,950,000. The sum is there to make
    // the reads count, and its value is not checked.
    qint64 sum = 0;
    while (!q.eof()) {
        sum += id->asInteger();
        // Starts at 1 because the key was read above. Asking for value() is the work being timed;
        // isValid() merely turns the result into 0 or 1 for the sum.
        if (everyValue)
            for (int c = 1; c < q.fieldCount(); ++c)
                sum += q.field(c)->value().isValid();
        q.next();
    }
    benchmark::DoNotOptimize(sum);
}

// Connecting and starting the transaction stay outside the timed loop. A pass covers building the
// query, opening it, walking it and destroying it.
void openAndWalk(benchmark::State &state, int batch, bool everyValue)
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    for (auto _ : state)
        walkOnce(db, tr, batch, everyValue);
}

void BM_QueryOpenAndWalk(benchmark::State &state)
{
    openAndWalk(state, data::Query::DefaultFetchBatch, false);
}
// Differs from the benchmark above in the batch size alone, so the gap between the two is the cost
// or gain of batching. The every-value pair below is built the same way.
void BM_QueryOpenAndWalkReadingAll(benchmark::State &state)
{
    openAndWalk(state, data::Query::FetchAll, false);
}
void BM_QueryWalkEveryValue(benchmark::State &state)
{
    openAndWalk(state, data::Query::DefaultFetchBatch, true);
}
void BM_QueryWalkEveryValueReadingAll(benchmark::State &state)
{
    openAndWalk(state, data::Query::FetchAll, true);
}

// Opens a query sorted on the key and reads its first 50 rows, as a window's first screen does.
void first50Once(db::Database &db, db::Transaction &tr, const char *table, int batch)
{
    data::Query q;
    q.setDatabase(&db, &tr);
    // ID is the primary key, so Firebird can follow its index and deliver the first rows without
    // sorting the table. Ordering by a column with no index would time a sort of 100,000 rows
    // instead.
    q.setSqlText(QString("SELECT * FROM %1 ORDER BY ID").arg(table));
    q.setFetchBatch(batch);
    q.open();
    qint64 sum = 0;
    // Makes 49 moves for 50 rows: moving before the read, except on the first pass, avoids asking
    // for a 51st row. There is no eof() test, so the table must hold at least 50 rows; T100 holds
    // 100.
    for (int i = 0; i < 50; ++i) {
        if (i > 0)
            q.next();
        for (int c = 0; c < q.fieldCount(); ++c)
            sum += q.field(c)->value().isValid();
    }
    benchmark::DoNotOptimize(sum);
}

void openSortedFirst50(benchmark::State &state, const char *table, int batch)
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    for (auto _ : state)
        first50Once(db, tr, table, batch);
}

void BM_OpenSortedFirst50Of100k(benchmark::State &state)
{
    openSortedFirst50(state, "T", data::Query::DefaultFetchBatch);
}
void BM_OpenSortedFirst50Of100(benchmark::State &state)
{
    openSortedFirst50(state, "T100", data::Query::DefaultFetchBatch);
}
void BM_OpenSortedFirst50Of100kReadingAll(benchmark::State &state)
{
    openSortedFirst50(state, "T", data::Query::FetchAll);
}

// Inserts rows into a new table, each committed (retaining) at once: through a statement, or
// posted, applied and committed through a query.
void statementInserts(db::Database &db, int count)
{
    {
        // A new table for each call lets the IDs start at 0 again without breaking the primary
        // key, and keeps rows of earlier calls from slowing this one. Creating it is part of the
        // measured time on both sides.
        const QString table = newTable(db);
        db::Transaction tr(db);
        tr.start();
        db::Statement ins(db, tr);
        ins.prepare(
            QString("INSERT INTO %1 VALUES (:ID, :NOMBRE, :APELLIDO, :ALTA, :IMPORTE, :NOTAS)")
                .arg(table));
        // The same values as in queryInserts, so that the two can be compared; change both
        // together. Dates repeat after 2,000 rows: row 2000 gets 1 January 2020 again, like row 0.
        for (int i = 0; i < count; ++i) {
            ins.setParameter("ID", i);
            ins.setParameter("NOMBRE", QString("Nombre %1").arg(i));
            ins.setParameter("APELLIDO", QString("Apellido %1").arg(i));
            ins.setParameter("ALTA", QDate(2020, 1, 1).addDays(i % 2000));
            ins.setParameter("IMPORTE", i * 0.25);
            ins.setParameter("NOTAS", QString("Notas de la fila %1").arg(i));
            ins.execute();
            // Retaining keeps the transaction's context open after the commit, so the prepared
            // insert goes on being used for the next row. A plain commit would end the transaction
            // and need a new start().
            tr.commitRetaining();
        }
        tr.commit();
    }
}

void queryInserts(db::Database &db, int count)
{
    {
        const QString table = newTable(db);
        db::Transaction tr(db);
        tr.start();
        data::Query q;
        data::UpdateSql update;
        // Nothing here binds these parameters: they carry the column names, and their values come
        // from the row posted through the fields.
        update.setInsertSql(
            {QString("INSERT INTO %1 VALUES (:ID, :NOMBRE, :APELLIDO, :ALTA, :IMPORTE, :NOTAS)")
                 .arg(table)});
        q.setDatabase(&db, &tr);
        q.setSqlText(QString("SELECT * FROM %1").arg(table));
        q.setUpdateObject(&update);
        // The table is still empty. Opening it gives the query its six fields, which are then
        // collected once and reused for each appended row.
        q.open();
        data::Field *f[6];
        for (int c = 0; c < 6; ++c)
            f[c] = q.field(c);
        for (int i = 0; i < count; ++i) {
            q.append();
            f[0]->setValue(i);
            f[1]->setValue(QString("Nombre %1").arg(i));
            f[2]->setValue(QString("Apellido %1").arg(i));
            f[3]->setValue(QDate(2020, 1, 1).addDays(i % 2000));
            f[4]->setValue(i * 0.25);
            f[5]->setValue(QString("Notas de la fila %1").arg(i));
            // The order matters: post() ends the edit, applyUpdates() sends the row to the
            // database, commitRetaining() commits it, and commitUpdates() settles the query's
            // pending changes after the database has accepted them.
            q.post();
            q.applyUpdates();
            tr.commitRetaining();
            q.commitUpdates();
        }
        tr.commit();
    }
}

void BM_StatementInsertCommitRetaining(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    for (auto _ : state)
        statementInserts(db, kInserts);
}

void BM_QueryPostApplyCommitRetaining(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    for (auto _ : state)
        queryInserts(db, kInserts);
}

void BM_LocateLastOf100k(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    data::Query q;
    q.setDatabase(&db, &tr);
    q.setSqlText("SELECT * FROM T");
    q.open();
    q.last(); // the rows are read: the search alone is measured
    for (auto _ : state) {
        // Puts the cursor back on the first row, so that each pass begins from the same position
        // and not from the match of the previous one.
        q.first();
        // The rows hold "Apellido Peña 99999" with capitals, so the match depends on
        // CaseInsensitive. It is the last row inserted, which makes the search go through the
        // others first.
        if (!q.locate("APELLIDO", "apellido peña 99999", data::locate::CaseInsensitive))
            state.SkipWithError("not found");
    }
}

// Benchmarks without Iterations() run as often as the library finds necessary for a steady figure;
// the slow ones get a fixed count. One pass of an insert benchmark does 10,000 commits and leaves
// its table behind in the file.
BENCHMARK(BM_OpenSortedFirst50Of100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSortedFirst50Of100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSortedFirst50Of100kReadingAll)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StatementWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOpenAndWalkReadingAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryWalkEveryValue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryWalkEveryValueReadingAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatementInsertCommitRetaining)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QueryPostApplyCommitRetaining)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocateLastOf100k)->Unit(benchmark::kMillisecond);

// The bytes a query holds per row once every row is read, and once every value is read too.
struct RowMemory
{
    double loaded = 0;
    double everyValue = 0;
};

RowMemory measureMemory(db::Database &db, db::Transaction &tr, int batch)
{
    RowMemory m;
    // Gives free heap memory back before the starting figure is taken. That figure precedes the
    // query's construction, so the query's own fixed cost is included and spread over the 100,000
    // rows.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    data::Query q;
    q.setDatabase(&db, &tr);
    q.setSqlText("SELECT * FROM T");
    q.setFetchBatch(batch);
    q.open();
    q.last();
    m.loaded = double(mallinfo2().uordblks - before) / kRows;
    // The second pass over rows already read: what the heap grows by here is what the query keeps
    // for having its values asked for. Both figures are taken while q is alive, since its
    // destruction frees them.
    for (q.first(); !q.eof(); q.next())
        for (int c = 0; c < q.fieldCount(); ++c)
            benchmark::DoNotOptimize(q.field(c)->value());
    m.everyValue = double(mallinfo2().uordblks - before) / kRows;
    return m;
}

void reportMemory()
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    // The data itself: what the columns hold, text counted at two bytes a character as Qt keeps it.
    qint64 dataBytes = 0;
    {
        db::Statement st(db, tr);
        st.prepare("SELECT * FROM T");
        st.execute();
        // Four bytes each for the key, the date and the float, plus the text. Row 7 has texts of
        // 8, 15 and 18 characters: 12 + 2 * 41 = 94 bytes.
        while (st.fetch())
            dataBytes += 4 +
                         2 * (st.value(1).toString().size() + st.value(2).toString().size() +
                              st.value(5).toString().size()) +
                         4 + 4;
    }
    const double dataPerRow = double(dataBytes) / kRows;
    // Read at open comes first as the yardstick for the batches. Each call destroys its query on
    // return, so the second measurement does not include the rows of the first.
    const RowMemory all = measureMemory(db, tr, data::Query::FetchAll);
    const RowMemory batches = measureMemory(db, tr, data::Query::DefaultFetchBatch);
    std::printf("memory per loaded row, read at open: %.0f bytes for %.0f bytes of data (%.2fx)\n",
                all.loaded, dataPerRow, all.loaded / dataPerRow);
    // The figure after loading must not exceed the yardstick at all, while the one after reading
    // every value may pass it by a thousandth: against 500 bytes a row, up to 500.5 is still
    // "met".
    std::printf("memory per loaded row, read in batches: %.0f bytes, %.0f once every value is read "
                "(%.2fx and %.2fx of read at open, at most 1.0x): %s\n",
                batches.loaded, batches.everyValue, batches.loaded / all.loaded,
                batches.everyValue / all.loaded,
                batches.loaded <= all.loaded && batches.everyValue <= all.loaded * 1.001
                    ? "met"
                    : "NOT MET");
}

void reportRatios()
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    const int batches = data::Query::DefaultFetchBatch, all = data::Query::FetchAll;
    // In these calls the first lambda is the work named before the slash and the second the work
    // named after it; the last number is the limit printed with the ratio. Swapping the lambdas
    // would invert the result.
    bench::printRatio(
        "open sorted, first 50 rows: over 100,000 rows / over 100", 50,
        [&] { first50Once(db, tr, "T", batches); }, [&] { first50Once(db, tr, "T100", batches); },
        2.0);
    bench::printRatio(
        "walking 100,000 rows, the key: in batches / all at open", 5,
        [&] { walkOnce(db, tr, batches, false); }, [&] { walkOnce(db, tr, all, false); }, 1.1);
    bench::printRatio(
        "walking 100,000 rows, every value: in batches / all at open", 5,
        [&] { walkOnce(db, tr, batches, true); }, [&] { walkOnce(db, tr, all, true); }, 1.1);
    bench::printCpuRatio(
        "10,000 inserts: post+apply+commit / statement insert+commit", 3,
        [&] { queryInserts(db, kInserts); }, [&] { statementInserts(db, kInserts); }, 1.2);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    // Has to be set before the first connection, as Firebird takes its lock directory from it. The
    // lock files then live in the temporary folder and go with it when main ends.
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    QCoreApplication app(argc, argv);
    g_path = folder.path() + "/bench.fdb";
    {
        db::Database db(g_path, parameters());
        db.create();
        db::Transaction tr(db);
        tr.start();
        db::Statement::executeImmediate(db, tr, tableDdl("T"));
        // The table must be committed before the insert below can be prepared against it.
        tr.commit();
        tr.start();
        db::Statement ins(db, tr);
        ins.prepare("INSERT INTO T VALUES (:id, :n, :a, :d, :f, :b)");
        for (int i = 0; i < kRows; ++i) {
            ins.setParameter("id", i);
            ins.setParameter("n", QString("Nombre %1").arg(i));
            ins.setParameter("a", QString("Apellido Peña %1").arg(i));
            ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 2000));
            ins.setParameter("f", i * 0.25);
            ins.setParameter("b", QString("Notas de la fila %1").arg(i));
            ins.execute();
        }
        tr.commit();
        tr.start();
        db::Statement::executeImmediate(db, tr, tableDdl("T100"));
        tr.commit();
        tr.start();
        // Copies the rows with IDs 0 to 99, so the sorted reads of T and T100 return the same
        // first 50 rows and differ in table size alone.
        db::Statement::executeImmediate(
            db, tr, QString("INSERT INTO T100 SELECT * FROM T WHERE ID < %1").arg(kSmallRows));
        tr.commit();
    }
    // The library takes its own options out of the arguments. A filter given there limits the
    // registered benchmarks, but the two reports after them still run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatios();
    reportMemory();
    return 0;
}
