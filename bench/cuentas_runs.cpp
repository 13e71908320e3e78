// The month's full fee run on the accounts worker, over generated databases of 1,000 and 10,000
// persons (bench::personas::fill, bench::prestaciones::fill, then bench::cuentas::fill):
// - the time per person at 10,000 against 1,000: no run reloads whole tables per post;
// - the run with a person's movements window open, timed until that window has caught up,
//   against the run with no window;
// - a post of an automatic entry with the automatic entries' unique key against one without it;
// and the commits per person.
#include "bench/CuentasData.h"
#include "bench/PersonasData.h"
#include "bench/PrestacionesData.h"
#include "bench/Ratios.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modkit/DCPEntity.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CuentasClasses.h"
#include "modules/cuentas/CuotasInscripcion.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/GenThread.h"
#include "modules/personas/PersonasClasses.h"
#include "modules/prestaciones/PrestacionesClasses.h"
#include "modules/usuarios/UsuariosClasses.h"
#include "platform/data/Dataset.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace tolvana;

namespace {

struct Base
{
    std::unique_ptr<db::Database> db;
    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<TEntityBroker> broker;
    int persons;

    Base(const QString &Path, int Persons) : persons(Persons)
    {
        db::ConnectionParameters p;
        p.user = "SYSDBA";
        db = std::make_unique<db::Database>(Path, p);
        db->create();
        tr = std::make_unique<db::Transaction>(*db);
        tr->start();
        std::printf("generando %d personas...\n", Persons);
        std::fflush(stdout);
        bench::personas::fill(*db, *tr, {Persons, 0});
        bench::prestaciones::fill(*db, *tr,
                                  {std::max(15, Persons / 100), Persons / 20, Persons * 2});
        bench::cuentas::fill(*db, *tr);
        tr->commitRetaining();
        // The indexes the automatic entries need, checked by what exists.
        std::printf("  índices de movimientos tras generar: %d de 3\n", indices());
        tr->commit();
        const bool hechos = TEntidadMovimientoCC::asegurarIndices(*db);
        tr->start();
        std::printf("  índices de movimientos tras revisarlos: %d de 3 (%s)\n", indices(),
                    hechos ? "todos" : "faltan");
        broker = std::make_unique<TEntityBroker>();
        use();
        personas::registerClasses(true);
        prestaciones::registerClasses(true);
        usuarios::registerClasses(true);
        cuentas::registerClasses(true);
        broker->SetDataBase(db.get(), tr.get());
    }
    void use() { SetEntityBroker(broker.get()); }
    int indices()
    {
        db::Transaction t(*db);
        t.setReadOnly(true);
        t.start();
        db::Statement st(*db, t);
        st.prepare("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'MOVIMIENTOCUENTA' "
                   "AND RDB$INDEX_NAME IN ('IXMOVIMIENTOCUENTA_AUTOMATICO', "
                   "'IXMOVIMIENTOCUENTA_CUENTA', 'UXMOVIMIENTOCUENTA_CLAVE')");
        st.execute();
        st.fetch();
        const int n = st.value(0).toInt();
        st.closeCursor();
        t.commit();
        return n;
    }
    // Posts of automatic entries of persons without any (numbers from Desde on): one fee each
    // for this month, inserted and then updated. Nothing is deleted between measures, so no
    // measure pays for the garbage of another.
    void postear(int Desde, int Posts)
    {
        use();
        std::unique_ptr<TDataEntity> movs =
            broker->newUnpooledEntity(QStringLiteral("MovimientoCuenta"), db.get(), tr.get());
        for (double monto : {10.0, 20.0})
            for (int p = Desde; p < Desde + Posts; ++p) {
                TCuotasInscripcion cuotas;
                cuotas.Add(0, QStringLiteral("Prueba"), monto);
                QMetaObject::invokeMethod(movs.get(), "actualizarCuotas", Qt::DirectConnection,
                                          Q_ARG(int, p), Q_ARG(int, QDate::currentDate().month()),
                                          Q_ARG(TCuotasInscripcion *, &cuotas));
            }
    }
    void ddl(const QString &Sql)
    {
        tr->commit();
        {
            db::Transaction t(*db);
            db::Statement::executeImmediate(*db, t, Sql);
            t.commit();
        }
        tr->start();
    }
    ~Base()
    {
        use();
        broker.reset();
        SetEntityBroker(nullptr);
    }
    qint64 nextTransaction()
    {
        // A transaction of its own: the monitoring tables are read once per transaction.
        db::Transaction t(*db);
        t.setReadOnly(true);
        t.start();
        db::Statement st(*db, t);
        st.prepare("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE");
        st.execute();
        st.fetch();
        const qint64 next = st.value(0).toLongLong();
        st.closeCursor();
        t.commit();
        return next;
    }
    // The month not yet computed for anyone.
    void reset()
    {
        const QDate today = QDate::currentDate();
        const QDate mes(today.year(), today.month(), 1);
        db::Statement::executeImmediate(
            *db, *tr,
            QStringLiteral("DELETE FROM MovimientoCuenta WHERE automatico = '%1'")
                .arg(mes.toString("yyyy/MM/dd")));
        db::Statement::executeImmediate(*db, *tr,
                                        QStringLiteral("UPDATE Calculo SET fecha = '%1'")
                                            .arg(mes.addMonths(-1).toString("yyyy/MM/dd")));
        tr->commitRetaining();
    }
    // The full run of the current month on the worker, until every window caught up.
    void run()
    {
        use();
        cuentas::trabajador()->PostThreadMessage(TGenThread::WM_CUOTAS,
                                                 QDate::currentDate().month());
        cuentas::trabajador()->esperarInactivo(3600 * 1000);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetModoSilencioso(true);
    // What the accounts module logs (an index it could not make, a failed run) is shown.
    sys::setLogHook([](const QString &Context, const QString &Message) {
        if (Context.startsWith(QLatin1String("Cuentas")) ||
            Context.startsWith(QLatin1String("MovimientoCuenta")))
            std::fprintf(stderr, "%s: %s\n", qPrintable(Context), qPrintable(Message));
    });
    const bool quick = app.arguments().contains(QStringLiteral("--rapido"));
    Base small(folder.path() + "/mil.fdb", quick ? 300 : 1000);
    Base large(folder.path() + "/diezmil.fdb", quick ? 3000 : 10000);
    cuentas::iniciarTrabajador();

    // Per person, 10,000 against 1,000: each side's fastest of its runs.
    auto runSmall = [&] { small.run(); };
    auto runLarge = [&] { large.run(); };
    bench::Cost costSmall, costLarge;
    qint64 commits = 0;
    for (int i = 0; i < 2; ++i) {
        small.reset();
        const qint64 before = small.nextTransaction();
        bench::measure(costSmall, runSmall);
        commits = small.nextTransaction() - before;
    }
    for (int i = 0; i < 2; ++i) {
        large.reset();
        bench::measure(costLarge, runLarge);
    }
    const double perSmall = costSmall.real / small.persons;
    const double perLarge = costLarge.real / large.persons;
    const double growth = perLarge / perSmall;
    const QByteArray etiqueta = QStringLiteral("cuotas del mes por persona: %L1 / %L2")
                                    .arg(large.persons)
                                    .arg(small.persons)
                                    .toUtf8();
    std::printf("%-64s %7.3f ms / %7.3f ms = %5.2fx (at most 1.3x): %s\n", etiqueta.constData(),
                perLarge * 1e3, perSmall * 1e3, growth, growth <= 1.3 ? "met" : "NOT MET");
    std::printf("  transacciones confirmadas por persona: %.2f\n", double(commits) / small.persons);

    // A post of an automatic entry with the unique key of the automatic entries against one
    // without it (the key dropped for the measure and made again).
    {
        constexpr int kPosts = 500;
        bench::Cost conClave, sinClave;
        int desde = 1000000;
        auto postear = [&] { small.postear(desde, kPosts); };
        for (int i = 0; i < 3; ++i) {
            bench::measure(conClave, postear);
            desde += kPosts;
            small.ddl(QStringLiteral("DROP INDEX uxMovimientoCuenta_clave"));
            small.ddl(QStringLiteral("DROP TRIGGER tgMovimientoCuenta_clave"));
            bench::measure(sinClave, postear);
            desde += kPosts;
            small.tr->commit();
            TEntidadMovimientoCC::asegurarIndices(*small.db);
            small.tr->start();
        }
        db::Statement::executeImmediate(*small.db, *small.tr,
                                        "DELETE FROM MovimientoCuenta WHERE persona >= 1000000");
        small.tr->commitRetaining();
        const double clave = conClave.real / sinClave.real;
        std::printf("%-64s %7.3f ms / %7.3f ms = %5.2fx (at most 1.1x): %s\n",
                    "un asiento automático: con clave única / sin ella",
                    conClave.real * 1e3 / (2 * kPosts), sinClave.real * 1e3 / (2 * kPosts), clave,
                    clave <= 1.1 ? "met" : "NOT MET");
        std::fflush(stdout);
    }

    // A person's movements window open while the run goes, against none.
    small.use();
    TDataEntity *persona = small.broker->getEntity("Persona", etMain);
    persona->Open();
    bench::Cost none, window;
    for (int i = 0; i < 2; ++i) {
        small.reset();
        bench::measure(none, runSmall);
    }
    TDataEntity *movimientos = getChildEntityWithLookups(
        static_cast<TValidatedDataEntity *>(persona), QStringLiteral("MovimientoCuenta"));
    movimientos->Open();
    for (int i = 0; i < 2; ++i) {
        small.reset();
        bench::measure(window, runSmall);
    }
    const double ratio = window.real / none.real;
    std::printf("%-64s %7.2f ms / %7.2f ms = %5.2fx (at most 1.5x): %s\n",
                "cuotas del mes: ventana de movimientos abierta / ninguna", window.real * 1e3,
                none.real * 1e3, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    small.broker->releaseEntity(persona);
    cuentas::detenerTrabajador();
    return 0;
}
