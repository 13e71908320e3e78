// An entity sorting and filtering a 100,000-row table by a text column and locating a value, beside
// the same queries run directly through the statement layer (fetching every row).
#include "Ratios.h"
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tolvana;

namespace {

// Fills a CLIENTE table, opens one entity over it and times sorting, filtering and locating. The
// SQL side goes through drain, the entity side through the shared g_entity, whose sort and filter
// carry over from one benchmark to the next, so each entity benchmark puts it in the state it
// needs before its loop. main must set g_db, g_tr and g_entity before the benchmarks run, and it
// ends with a ratio of the two ways of sorting.
constexpr int kRows = 100000;

class TEntidadCliente : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadCliente)
public:
    explicit TEntidadCliente(QObject *owner = nullptr) : TDataEntity(owner)
    {
        // There is no ORDER BY here because the sort benchmark has the entity put the order in.
        Query->setSql({"SELECT NUMERO, APELLIDO, NOMBRE, ALTA FROM CLIENTE"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", db::FieldType::Integer);
        Query->addField("APELLIDO", db::FieldType::VarChar, data::FieldKind::Data, 60);
        Query->addField("NOMBRE", db::FieldType::VarChar, data::FieldKind::Data, 60);
        Query->addField("ALTA", db::FieldType::Date);
        FForceInSort = false;
    }
    static QString Clase() { return "Cliente"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadCliente)

db::Database *g_db = nullptr;
db::Transaction *g_tr = nullptr;

// The SQL must return at least four columns. The values and the count go to DoNotOptimize so that
// the compiler cannot drop the reads.
void drain(const QString &sql)
{
    db::Statement st(*g_db, *g_tr);
    st.prepare(sql);
    st.execute();
    qint64 n = 0;
    while (st.fetch()) {
        for (int c = 0; c < 4; ++c)
            benchmark::DoNotOptimize(st.value(c));
        ++n;
    }
    benchmark::DoNotOptimize(n);
}

void statementSort()
{
    drain("SELECT NUMERO, APELLIDO, NOMBRE, ALTA FROM CLIENTE ORDER BY APELLIDO DESC,NOMBRE");
}

void BM_StatementSortByText(benchmark::State &state)
{
    for (auto _ : state)
        statementSort();
}

void BM_StatementFilterByText(benchmark::State &state)
{
    for (auto _ : state)
        drain("SELECT NUMERO, APELLIDO, NOMBRE, ALTA FROM CLIENTE WHERE APELLIDO LIKE 'Apellido "
              "1%' ORDER BY NUMERO");
}

TDataEntity *g_entity = nullptr;

// Turns the APELLIDO order around, so the callers first make it the sort field with SortWithField.
// Two calls in a row bring the first order back.
void entitySort()
{
    data::Field *apellido = g_entity->Query->fieldByName("APELLIDO");
    g_entity->ChangeFieldSort(apellido);
    g_entity->UpdateSort(); // closes, rewrites and reopens: one full read
}

void BM_EntitySortByText(benchmark::State &state)
{
    g_entity->SortWithField(g_entity->Query->fieldByName("APELLIDO"));
    for (auto _ : state)
        entitySort();
}

void BM_EntityFilterByText(benchmark::State &state)
{
    g_entity->setSortGroup(0);
    for (auto _ : state) {
        TFieldMatchList m;
        // The surnames are numbered 0 to 99999, once each, so the pattern keeps 1, 10 to 19, 100
        // to 199 and so on: 1 + 10 + 100 + 1,000 + 10,000 = 11,111 rows.
        m.Add(g_entity->Query->fieldByName("APELLIDO"), "Apellido 1%");
        g_entity->Filter(m, false);
        // Clearing the filter is not timed, but it has to happen so that the next pass filters the
        // full table again.
        state.PauseTiming();
        g_entity->ClearFilter();
        state.ResumeTiming();
    }
}

void BM_EntityLocate(benchmark::State &state)
{
    g_entity->ClearFilter();
    for (auto _ : state) {
        // Without this, later passes would begin on the row already found.
        g_entity->Query->first();
        TFieldMatchList m;
        // The row with NUMERO 64642 holds this surname as "Apellido 99998", so finding it relies
        // on a match that ignores case.
        m.Add(g_entity->Query->fieldByName("APELLIDO"), "apellido 99998");
        if (!g_entity->Locate(m))
            state.SkipWithError("not found");
    }
}

BENCHMARK(BM_StatementSortByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EntitySortByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StatementFilterByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EntityFilterByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EntityLocate)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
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
                                    "CREATE TABLE CLIENTE (NUMERO INTEGER NOT NULL PRIMARY KEY, "
                                    "APELLIDO VARCHAR(60), NOMBRE VARCHAR(60), ALTA DATE)");
    // The table has to be committed before the insert is prepared against it.
    tr.commitRetaining();
    db::Statement ins(db, tr);
    ins.prepare("INSERT INTO CLIENTE VALUES (:n, :a, :b, :d)");
    for (int i = 0; i < kRows; ++i) {
        ins.setParameter("n", i);
        // 7919 shares no factor with 100,000, so the surnames come out of order and without
        // duplicates: 0, 7919, 15838, with row 13 wrapping round to 2947. The largest product,
        // 791,892,081, still fits an int.
        ins.setParameter("a", QString("Apellido %1").arg((i * 7919) % kRows));
        ins.setParameter("b", QString("Nombre %1").arg(i));
        ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 1000));
        ins.execute();
    }
    tr.commitRetaining();
    g_db = &db;
    g_tr = &tr;
    TEntityBroker broker;
    SetEntityBroker(&broker);
    broker.addClass(TEntidadCliente::classRef());
    broker.SetDataBase(&db, &tr);
    g_entity = broker.getEntity("Cliente", etMain);
    g_entity->Open();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks leave their own sort behind, and entitySort needs APELLIDO as the sort field.
    g_entity->ClearFilter();
    g_entity->SortWithField(g_entity->Query->fieldByName("APELLIDO"));
    // Each side sorts twice, one way and back: the row the entity was on is at the end of one
    // order and at the start of the other, so it reads every row once in two.
    bench::printRatio(
        "sort 100,000 rows by a text column, both ways: entity / the same SQL", 5,
        [] {
            entitySort();
            entitySort();
        },
        [] {
            statementSort();
            statementSort();
        },
        1.1);
    SetEntityBroker(nullptr);
    return 0;
}

#include "entity_sort_filter.moc"
