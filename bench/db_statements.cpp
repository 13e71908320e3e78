// The statement layer against isql-fb on the same data: fetching 100,000 rows of a six-column table
// (integer, two VARCHAR(60), DATE, FLOAT, text BLOB), and inserting 10,000 rows through one
// prepared statement with a commit retaining after each.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace tolvana::db;

namespace {

constexpr int kRows = 100000;
constexpr int kInserts = 10000;
QString g_path;

ConnectionParameters parameters()
{
    ConnectionParameters p;
    p.user = "SYSDBA";
    return p;
}

// The other tables are made by replacing "TABLE T" in this text: "TABLE I0" gives "CREATE TABLE I0
// (ID ...". Those words must stay as they are and occur once, or the replacement yields the wrong
// table.
const char *kTable = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), "
                     "APELLIDO VARCHAR(60), ALTA DATE, IMPORTE FLOAT, NOTAS BLOB SUB_TYPE TEXT)";

// Inserts all rows in one transaction, committed at the end. firstId shifts the IDs alone; the
// texts, dates and amounts follow the loop counter, so with 0 the ID and the number in the names
// agree.
void populate(Database &db, const QString &table, int rows, int firstId)
{
    Transaction tr(db);
    tr.start();
    Statement ins(db, tr);
    ins.prepare(QString("INSERT INTO %1 VALUES (:id, :n, :a, :d, :f, :b)").arg(table));
    for (int i = 0; i < rows; ++i) {
        ins.setParameter("id", firstId + i);
        ins.setParameter("n", QString("Nombre %1").arg(i));
        ins.setParameter("a", QString("Apellido Peña %1").arg(i));
        ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 2000));
        ins.setParameter("f", i * 0.25);
        ins.setParameter("b", QString("Notas de la fila %1").arg(i));
        ins.execute();
    }
    tr.commit();
}

void BM_Fetch100k(benchmark::State &state)
{
    Database db(g_path, parameters());
    db.open();
    Transaction tr(db);
    tr.start();
    Statement sel(db, tr);
    // Prepared once, outside the timed loop: a pass measures executing and fetching. Each pass
    // fetches to the end before the statement is executed again.
    sel.prepare("SELECT ID, NOMBRE, APELLIDO, ALTA, IMPORTE, NOTAS FROM T");
    for (auto _ : state) {
        sel.execute();
        qint64 n = 0;
        while (sel.fetch()) {
            // Every column is asked for, the blob included, so the cost of turning it into a value
            // is counted along with the fetch.
            for (int c = 0; c < 6; ++c)
                benchmark::DoNotOptimize(sel.value(c));
            ++n;
        }
        // A fetch that stopped early would look fast; this marks the benchmark as failed instead
        // of reporting its time.
        if (n != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Insert10kCommitRetaining(benchmark::State &state)
{
    Database db(g_path, parameters());
    db.open();
    int run = 0;
    for (auto _ : state) {
        // A table for each pass, I0 and then I1, because the IDs start at 0 again and would clash
        // with the primary key of a table already filled.
        const QString table = QString("I%1").arg(run++);
        {
            Transaction ddl(db);
            ddl.start();
            Statement::executeImmediate(db, ddl,
                                        QString(kTable).replace("TABLE T", "TABLE " + table));
            ddl.commit();
        }
        Transaction tr(db);
        tr.start();
        Statement ins(db, tr);
        ins.prepare(QString("INSERT INTO %1 VALUES (:id, :n, :a, :d, :f, :b)").arg(table));
        // One commit per row, as in the isql-fb script in main: the figure is for 10,000 small
        // transactions, not for one bulk load.
        for (int i = 0; i < kInserts; ++i) {
            ins.setParameter("id", i);
            ins.setParameter("n", QString("Nombre %1").arg(i));
            ins.setParameter("a", QString("Apellido %1").arg(i));
            ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 2000));
            ins.setParameter("f", i * 0.25);
            ins.setParameter("b", QString("Notas de la fila %1").arg(i));
            ins.execute();
            tr.commitRetaining();
        }
        tr.commit();
    }
    state.SetItemsProcessed(state.iterations() * kInserts);
}

BENCHMARK(BM_Fetch100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Insert10kCommitRetaining)->Unit(benchmark::kMillisecond)->Iterations(2);

// Returns the milliseconds from launching isql-fb to its exit, so process start, connection and
// reading the script are included.
double runIsql(const QString &script)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start("isql-fb", {"-q", "-user", "SYSDBA", g_path});
    isql.write(script.toUtf8());
    // End of input is what makes isql-fb finish, as the script has no QUIT. Without it the wait
    // below, which has no time limit, would not return.
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    QCoreApplication app(argc, argv);
    g_path = folder.path() + "/bench.fdb";
    {
        Database db(g_path, parameters());
        db.create();
        Transaction tr(db);
        tr.start();
        Statement::executeImmediate(db, tr, kTable);
        tr.commit();
        // Fills T with IDs 0 to 99,999. The block then closes this connection before the
        // benchmarks and isql-fb open their own.
        populate(db, "T", kRows, 0);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The same work through isql-fb, with its output thrown away. Blob output is turned on so it
    // reads the text blobs as we do.
    const QString fetch =
        "SET BLOB ALL;\nSELECT ID, NOMBRE, APELLIDO, ALTA, IMPORTE, NOTAS FROM T;\n";
    // Starts above any real time, so the first run replaces it. The fastest of three is kept
    // because other load on the machine can only make a run slower.
    double best = 1e18;
    for (int i = 0; i < 3; ++i)
        best = qMin(best, runIsql(fetch));
    std::printf("isql-fb fetch of %d rows: %.0f ms (best of 3)\n", kRows, best);

    QString insert = QString(kTable).replace("TABLE T", "TABLE J") + ";\nCOMMIT;\n";
    // One arg(i) fills all the %1 marks, then the date and amount take %2 and %3. For i = 5: (5,
    // 'Nombre 5', 'Apellido 5', '2020-01-06', 1.25, 'Notas de la fila 5').
    for (int i = 0; i < kInserts; ++i)
        insert += QString("INSERT INTO J VALUES (%1, 'Nombre %1', 'Apellido %1', '%2', %3, "
                          "'Notas de la fila %1');\nCOMMIT RETAIN;\n")
                      .arg(i)
                      .arg(QDate(2020, 1, 1).addDays(i % 2000).toString("yyyy-MM-dd"))
                      .arg(i * 0.25);
    // Run once, since the script itself creates J and a second run would find it there. The script
    // is complete before the timer starts, so building the text is not counted.
    std::printf("isql-fb insert of %d rows, commit retaining after each: %.0f ms\n", kInserts,
                runIsql(insert));
    return 0;
}
