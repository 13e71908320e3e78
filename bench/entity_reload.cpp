// Posting one change while five other pooled instances of the same class are open, each holding
// 10,000 rows: the post with the reload of the other copies, and without it (the copies in
// background mode, which skips the reload).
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

constexpr int kRows = 10000;
constexpr int kCopies = 5;

class TEntidadBanco : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadBanco)
public:
    explicit TEntidadBanco(QObject *owner = nullptr)
        : TDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, NOMBRE, APELLIDO, ALTA FROM BANCO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        ABMObject->setModifySql({"UPDATE BANCO SET NOMBRE = :NOMBRE WHERE NUMERO = :OLD_NUMERO"});
    }
    static QString Clase() { return "Banco"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadBanco)

db::Database *g_db = nullptr;
db::Transaction *g_tr = nullptr;

void postWithCopies(benchmark::State &state, bool reload)
{
    TEntityBroker broker;
    SetEntityBroker(&broker);
    broker.addClass(TEntidadBanco::classRef());
    broker.SetDataBase(g_db, g_tr);
    QList<TDataEntity *> copies;
    for (int i = 0; i < kCopies; ++i) {
        TDataEntity *e = broker.getEntity("Banco", etMain);
        e->Open();
        e->Query->locate("NUMERO", kRows / 2 + i);
        e->setSegundoPlano(!reload);
        copies << e;
    }
    TDataEntity *writer = broker.getEntity("Banco", etMain);
    writer->Open();
    int n = 0;
    for (auto _ : state) {
        writer->Query->edit();
        writer->Query->fieldByName("NOMBRE")->setValue(QString("Cambio %1").arg(++n));
        writer->Query->post();
    }
    for (TDataEntity *e : copies)
        if (e->Query->fieldByName("NUMERO")->asInteger() < kRows / 2)
            state.SkipWithError("a copy lost its position");
    SetEntityBroker(nullptr);
}

void BM_PostReloadingFiveCopies(benchmark::State &state)
{
    postWithCopies(state, true);
}
void BM_PostWithoutReloads(benchmark::State &state)
{
    postWithCopies(state, false);
}
BENCHMARK(BM_PostReloadingFiveCopies)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PostWithoutReloads)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    db::Statement::executeImmediate(db, tr, "CREATE TABLE BANCO (NUMERO INTEGER NOT NULL PRIMARY KEY, "
                                            "NOMBRE VARCHAR(60), APELLIDO VARCHAR(60), ALTA DATE)");
    tr.commitRetaining();
    db::Statement ins(db, tr);
    ins.prepare("INSERT INTO BANCO VALUES (:n, :a, :b, :d)");
    for (int i = 0; i < kRows; ++i) {
        ins.setParameter("n", i);
        ins.setParameter("a", QString("Nombre %1").arg(i));
        ins.setParameter("b", QString("Apellido %1").arg(i));
        ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 1000));
        ins.execute();
    }
    tr.commitRetaining();
    g_db = &db;
    g_tr = &tr;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "entity_reload.moc"
