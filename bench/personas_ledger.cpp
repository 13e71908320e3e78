// The account ledger on a typical and a large generated database:
// - the debtors list against the aggregate query it is built on, on the large database;
// - the movements window's entity opened to its first screen of rows, in each sort order, on the
//   large database against the typical one;
// - a movement posted while two of a person's movements windows (child entities) are open, against
//   one posted with none.
#include "bench/PersonasData.h"
#include "bench/Ratios.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modkit/DCPEntity.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"
#include "modules/personas/PersonasClasses.h"
#include "platform/data/MemoryDataset.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace tolvana;

namespace {

constexpr int kScreenRows = 40;

struct Base
{
    std::unique_ptr<db::Database> db;
    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<TEntityBroker> broker;

    Base(const QString &Path, const bench::personas::Size &Size)
    {
        db::ConnectionParameters p;
        p.user = "SYSDBA";
        db = std::make_unique<db::Database>(Path, p);
        db->create();
        tr = std::make_unique<db::Transaction>(*db);
        tr->start();
        std::printf("generando %d personas y %d movimientos...\n", Size.persons, Size.movements);
        std::fflush(stdout);
        bench::personas::fill(*db, *tr, Size);
        broker = std::make_unique<TEntityBroker>();
        use();
        personas::registerClasses(true);
        broker->SetDataBase(db.get(), tr.get());
    }
    void use() { SetEntityBroker(broker.get()); }
    ~Base()
    {
        use();
        broker.reset();
        SetEntityBroker(nullptr);
    }
};

void drainAggregate(Base &B)
{
    db::Statement st(*B.db, *B.tr);
    st.prepare("SELECT persona, SUM(CAST(ROUND(credito * 100, 0) AS BIGINT)), "
               "SUM(CAST(ROUND(cobrado * 100, 0) AS BIGINT)), "
               "SUM(CAST(ROUND(debito * 100, 0) AS BIGINT)), MAX(fecha) FROM MovimientoCuenta "
               "GROUP BY persona");
    st.execute();
    qint64 n = 0;
    while (st.fetch())
        n += st.value(0).toLongLong();
    if (n < 0)
        std::puts("");
}

// Opens the movements entity in the sort order and reads its first screen of rows (the order is
// put in place once, outside what is timed: choosing it reopens the entity).
void firstScreen(Base &B, int Sort)
{
    B.use();
    auto *m = static_cast<TEntidadMovimientoCuenta *>(
        B.broker->getEntity(TEntidadMovimientoCuenta::Clase(), etOther));
    if (!m->Active())
        m->Open();
    if (m->SortGroup() != Sort)
        m->setSortGroup(Sort);
    m->Close();
    m->Open();
    data::Dataset &d = *m->Query;
    for (int i = 0; i < kScreenRows && !d.eof(); ++i)
        d.next();
    B.broker->releaseEntity(m);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetModoSilencioso(true);
    const bool quick = app.arguments().contains(QStringLiteral("--rapido"));
    const bench::personas::Size large =
        quick ? bench::personas::Size{6000, 300000} : bench::personas::kLarge;
    Base typical(folder.path() + "/tipico.fdb", bench::personas::kTypical);
    Base big(folder.path() + "/grande.fdb", large);

    // The debtors list: one pass over the aggregate, never a search per debtor.
    big.use();
    auto *m = static_cast<TEntidadMovimientoCuenta *>(
        big.broker->getEntity(TEntidadMovimientoCuenta::Clase(), etOther));
    m->Open();
    bench::printRatio(
        "lista de deudores / consulta agregada (grande)", 3,
        [&] { m->calcularDeudores(0, 0, QDateTime()); }, [&] { drainAggregate(big); }, 3.0);
    std::printf("  deudores: %d\n", m->CDSDeudores()->recordCount());
    big.broker->releaseEntity(m);

    // The window's first screen in each order, large against typical.
    for (int sort = 0; sort < 2; ++sort) {
        const QByteArray what =
            QStringLiteral("Cuentas, primera pantalla, orden %1: grande / típica")
                .arg(sort)
                .toUtf8();
        bench::printRatio(
            what.constData(), 3, [&] { firstScreen(big, sort); },
            [&] { firstScreen(typical, sort); }, 2.0);
    }

    // A post with two of a person's movements windows open.
    typical.use();
    auto *p = static_cast<TEntidadPersona *>(typical.broker->getEntity("Persona", etMain));
    p->Open();
    auto *own = static_cast<TEntidadMovimientoCuenta *>(
        typical.broker->getEntity(TEntidadMovimientoCuenta::Clase(), etOther));
    own->Open();
    auto post = [&] {
        data::Dataset &d = *own->Query;
        d.append();
        d.fieldByName("persona")->setValue(p->Query->fieldByName("numero")->value());
        d.fieldByName("debito")->setValue(10.0);
        d.post();
    };
    // The two sides cannot alternate (the windows are open or not), so each is the fastest of
    // several posts, taken one after the other.
    constexpr int kPosts = 7;
    bench::Cost none, two;
    for (int i = 0; i < kPosts; ++i)
        bench::measure(none, post);
    auto *c1 = static_cast<TEntidadMovimientoCuenta *>(
        getChildEntityWithLookups(p, TEntidadMovimientoCuenta::Clase()));
    c1->Open();
    auto *c2 = static_cast<TEntidadMovimientoCuenta *>(
        typical.broker->getEntity(TEntidadMovimientoCuenta::Clase(), etChild, p, nullptr));
    c2->Open();
    for (int i = 0; i < kPosts; ++i)
        bench::measure(two, post);
    const double ratio = two.real / none.real;
    std::printf("%-64s %7.2f ms / %7.2f ms = %5.2fx real, %5.2fx CPU (at most 3.0x): %s\n",
                "alta de un movimiento: dos ventanas hijas / ninguna", two.real * 1e3,
                none.real * 1e3, ratio, two.cpu / none.cpu, ratio <= 3.0 ? "met" : "NOT MET");
    return 0;
}
