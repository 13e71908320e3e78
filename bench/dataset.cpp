// The dataset layer against the bare statement layer on the same data, in one run: opening a query
// over 100,000 rows of a six-column table and walking it to the end; posting 10,000 inserts, each
// applied and committed (retaining) at once; a locate over the 100,000 rows; memory per loaded row.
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

constexpr int kRows = 100000;
constexpr int kInserts = 10000;
QString g_path;
int g_table = 0;

db::ConnectionParameters parameters()
{
    db::ConnectionParameters p;
    p.user = "SYSDBA";
    return p;
}

QString tableDdl(const QString &name)
{
    return QString("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), "
                   "APELLIDO VARCHAR(60), ALTA DATE, IMPORTE FLOAT, NOTAS BLOB SUB_TYPE TEXT)")
        .arg(name);
}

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
        db::Statement st(db, tr);
        st.prepare("SELECT * FROM T");
        st.execute();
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

void BM_QueryOpenAndWalk(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    db::Transaction tr(db);
    tr.start();
    for (auto _ : state) {
        data::Query q;
        q.setDatabase(&db, &tr);
        q.setSqlText("SELECT * FROM T");
        q.open();
        data::Field *id = q.field(0);
        qint64 sum = 0;
        while (!q.eof()) {
            sum += id->asInteger();
            q.next();
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_StatementInsertCommitRetaining(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    for (auto _ : state) {
        const QString table = newTable(db);
        db::Transaction tr(db);
        tr.start();
        db::Statement ins(db, tr);
        ins.prepare(QString("INSERT INTO %1 VALUES (:ID, :NOMBRE, :APELLIDO, :ALTA, :IMPORTE, :NOTAS)").arg(table));
        for (int i = 0; i < kInserts; ++i) {
            ins.setParameter("ID", i);
            ins.setParameter("NOMBRE", QString("Nombre %1").arg(i));
            ins.setParameter("APELLIDO", QString("Apellido %1").arg(i));
            ins.setParameter("ALTA", QDate(2020, 1, 1).addDays(i % 2000));
            ins.setParameter("IMPORTE", i * 0.25);
            ins.setParameter("NOTAS", QString("Notas de la fila %1").arg(i));
            ins.execute();
            tr.commitRetaining();
        }
        tr.commit();
    }
}

void BM_QueryPostApplyCommitRetaining(benchmark::State &state)
{
    db::Database db(g_path, parameters());
    db.open();
    for (auto _ : state) {
        const QString table = newTable(db);
        db::Transaction tr(db);
        tr.start();
        data::Query q;
        data::UpdateSql update;
        update.setInsertSql({QString("INSERT INTO %1 VALUES (:ID, :NOMBRE, :APELLIDO, :ALTA, :IMPORTE, :NOTAS)").arg(table)});
        q.setDatabase(&db, &tr);
        q.setSqlText(QString("SELECT * FROM %1").arg(table));
        q.setUpdateObject(&update);
        q.open();
        data::Field *f[6];
        for (int c = 0; c < 6; ++c)
            f[c] = q.field(c);
        for (int i = 0; i < kInserts; ++i) {
            q.append();
            f[0]->setValue(i);
            f[1]->setValue(QString("Nombre %1").arg(i));
            f[2]->setValue(QString("Apellido %1").arg(i));
            f[3]->setValue(QDate(2020, 1, 1).addDays(i % 2000));
            f[4]->setValue(i * 0.25);
            f[5]->setValue(QString("Notas de la fila %1").arg(i));
            q.post();
            q.applyUpdates();
            tr.commitRetaining();
            q.commitUpdates();
        }
        tr.commit();
    }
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
    for (auto _ : state) {
        q.first();
        if (!q.locate("APELLIDO", "apellido peña 99999", data::locate::CaseInsensitive))
            state.SkipWithError("not found");
    }
}

BENCHMARK(BM_StatementWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryOpenAndWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatementInsertCommitRetaining)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QueryPostApplyCommitRetaining)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LocateLastOf100k)->Unit(benchmark::kMillisecond);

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
        while (st.fetch())
            dataBytes += 4 + 2 * (st.value(1).toString().size() + st.value(2).toString().size() +
                                  st.value(5).toString().size()) + 4 + 4;
    }
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    data::Query q;
    q.setDatabase(&db, &tr);
    q.setSqlText("SELECT * FROM T");
    q.open();
    const size_t after = mallinfo2().uordblks;
    const double perRow = double(after - before) / kRows;
    const double dataPerRow = double(dataBytes) / kRows;
    std::printf("memory per loaded row: %.0f bytes for %.0f bytes of data (%.2fx)\n", perRow, dataPerRow,
                perRow / dataPerRow);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    QCoreApplication app(argc, argv);
    g_path = folder.path() + "/bench.fdb";
    {
        db::Database db(g_path, parameters());
        db.create();
        db::Transaction tr(db);
        tr.start();
        db::Statement::executeImmediate(db, tr, tableDdl("T"));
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
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportMemory();
    return 0;
}
