// Posting one change while five other pooled instances of the same class are open over 100,000
// rows with a rich-text column, each on a row of its first screen: the post with the reload of the
// other copies, and without it (the copies in background mode, which skips the reload). Each copy
// reads its result again only as far as its row (one batch). For comparison, the same with copies
// that read their whole result when they open, as every query did before it read in batches.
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

constexpr int kRows = 100000;
constexpr int kCopies = 5;

class TEntidadBanco : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadBanco)
public:
    explicit TEntidadBanco(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText(
            "SELECT NUMERO, NOMBRE, APELLIDO, ALTA, CONCEPTO FROM BANCO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        ABMObject->setModifySql({"UPDATE BANCO SET NOMBRE = :NOMBRE WHERE NUMERO = :OLD_NUMERO"});
    }
    static QString Clase() { return "Banco"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadBanco)

db::Database *g_db = nullptr;
db::Transaction *g_tr = nullptr;

// A writer and five other copies, each copy on a row of its first screen.
class Pool
{
public:
    explicit Pool(int batch)
    {
        SetEntityBroker(&m_broker);
        m_broker.addClass(TEntidadBanco::classRef());
        m_broker.SetDataBase(g_db, g_tr);
        for (int i = 0; i < kCopies; ++i) {
            TDataEntity *e = m_broker.getEntity("Banco", etMain);
            e->Query->setFetchBatch(batch);
            e->Open();
            e->Query->locate("NUMERO", 20 + i);
            m_copies << e;
        }
        m_writer = m_broker.getEntity("Banco", etMain);
        m_writer->Open();
    }
    ~Pool() { SetEntityBroker(nullptr); }

    void setReloading(bool on)
    {
        for (TDataEntity *e : m_copies)
            e->setSegundoPlano(!on);
    }
    void post()
    {
        m_writer->Query->edit();
        m_writer->Query->fieldByName("NOMBRE")->setValue(QString("Cambio %1").arg(++m_posts));
        m_writer->Query->post();
    }
    bool positionsKept() const
    {
        for (int i = 0; i < kCopies; ++i)
            if (m_copies[i]->Query->fieldByName("NUMERO")->asInteger() != 20 + i)
                return false;
        return true;
    }

private:
    TEntityBroker m_broker;
    QList<TDataEntity *> m_copies;
    TDataEntity *m_writer = nullptr;
    int m_posts = 0;
};

void postWithCopies(benchmark::State &state, bool reload, int batch)
{
    Pool pool(batch);
    pool.setReloading(reload);
    for (auto _ : state)
        pool.post();
    if (!pool.positionsKept())
        state.SkipWithError("a copy lost its position");
}

void BM_PostReloadingFiveCopies(benchmark::State &state)
{
    postWithCopies(state, true, data::Query::DefaultFetchBatch);
}
void BM_PostWithoutReloads(benchmark::State &state)
{
    postWithCopies(state, false, data::Query::DefaultFetchBatch);
}
void BM_PostReloadingFiveCopiesReadingAll(benchmark::State &state)
{
    postWithCopies(state, true, data::Query::FetchAll);
}
BENCHMARK(BM_PostReloadingFiveCopies)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PostWithoutReloads)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PostReloadingFiveCopiesReadingAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same copies alternately reloading and in background mode, twenty posts at a time.
void reportRatio()
{
    Pool pool(data::Query::DefaultFetchBatch);
    const auto posts = [&pool](bool reload) {
        return [&pool, reload] {
            pool.setReloading(reload);
            for (int i = 0; i < 20; ++i)
                pool.post();
        };
    };
    bench::printRatio("post with five copies open over 100,000 rows / with none reloading", 10,
                      posts(true), posts(false), 4.0);
    if (!pool.positionsKept())
        std::printf("a copy lost its position\n");
}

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
                                    "CREATE TABLE BANCO (NUMERO INTEGER NOT NULL PRIMARY KEY, "
                                    "NOMBRE VARCHAR(60), APELLIDO VARCHAR(60), ALTA DATE, "
                                    "CONCEPTO BLOB SUB_TYPE TEXT)");
    tr.commitRetaining();
    db::Statement ins(db, tr);
    ins.prepare("INSERT INTO BANCO VALUES (:n, :a, :b, :d, :c)");
    for (int i = 0; i < kRows; ++i) {
        ins.setParameter("n", i);
        ins.setParameter("a", QString("Nombre %1").arg(i));
        ins.setParameter("b", QString("Apellido %1").arg(i));
        ins.setParameter("d", QDate(2020, 1, 1).addDays(i % 1000));
        ins.setParameter(
            "c", QString("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Cuota del mes "
                         "%1, pagada en efectivo.\\par}")
                     .arg(i));
        ins.execute();
    }
    tr.commitRetaining();
    g_db = &db;
    g_tr = &tr;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportRatio();
    return 0;
}

#include "entity_reload.moc"
