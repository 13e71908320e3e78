// The services module on a large generated database:
// - a service's price change, its enrolments' prices carried along, against the carrying UPDATE
//   run alone;
// - a person's enrolments walked across 1,000 persons with each service's timetable shown,
//   against the same walk with the timetable hidden.
#include "bench/PersonasData.h"
#include "bench/PrestacionesData.h"
#include "bench/Ratios.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modkit/DCPEntity.h"
#include "modules/personas/PersonasClasses.h"
#include "modules/prestaciones/PrestacionesClasses.h"
#include "platform/data/Dataset.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace tolvana;

namespace {

// Generates a database, then works on it through two entities: a service whose price is changed,
// and the persons, walked with their enrolments. Base owns the connection, the transaction and the
// broker, and its constructor leaves them filled and ready. The price part takes the carrying
// UPDATE from the enrolments entity itself, so the SQL run alone is the entity's own. Row counts
// and a character total are printed beside the ratios, to show that the measured work was really
// done. Everything shares one transaction, so the direct queries see what the entities posted.
constexpr int kWalk = 1000;

struct Base
{
    // Members are destroyed in reverse order, so the transaction, which is built on the database,
    // has to be declared after it.
    std::unique_ptr<db::Database> db;
    std::unique_ptr<db::Transaction> tr;
    std::unique_ptr<TEntityBroker> broker;

    Base(const QString &Path, const bench::personas::Size &Persons,
         const bench::prestaciones::Size &Services)
    {
        db::ConnectionParameters p;
        p.user = "SYSDBA";
        db = std::make_unique<db::Database>(Path, p);
        db->create();
        tr = std::make_unique<db::Transaction>(*db);
        tr->start();
        std::printf("generando %d personas, %d prestaciones, %d horarios y %d inscripciones...\n",
                    Persons.persons, Services.services, Services.schedules, Services.enrolments);
        std::fflush(stdout);
        bench::personas::fill(*db, *tr, Persons);
        bench::prestaciones::fill(*db, *tr, Services);
        broker = std::make_unique<TEntityBroker>();
        // The registerClasses calls below are given no broker, so the current one has to be set
        // before them.
        SetEntityBroker(broker.get());
        // Every class before the database: the instances the broker makes know their children.
        personas::registerClasses(true);
        prestaciones::registerClasses(true);
        broker->SetDataBase(db.get(), tr.get());
    }
    // The broker goes while the database and the transaction still exist, and the global pointer
    // is then cleared so that it does not point at a destroyed object.
    ~Base()
    {
        broker.reset();
        SetEntityBroker(nullptr);
    }
    // Gives the first column of the first row, or a null QVariant when there is no row, which the
    // callers' toInt() turns into 0.
    QVariant scalar(const QString &Sql)
    {
        db::Statement st(*db, *tr);
        st.prepare(Sql);
        st.execute();
        return st.fetch() ? st.value(0) : QVariant();
    }
};

// Looks among the children the parent already has and creates none; the result is null if the
// class is not there. The cast is unchecked, so ask only for classes derived from
// TValidatedDataEntity.
TValidatedDataEntity *child(TRelatedDataEntity *Parent, const QString &Clase)
{
    for (int i = 0; i < Parent->GetChildCount(etChild); ++i)
        if (TRelatedDataEntity *c = Parent->GetChild(etChild, i); c && c->clase() == Clase)
            return static_cast<TValidatedDataEntity *>(c);
    return nullptr;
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
    // The persons without their account movements: these measures read none.
    const bench::personas::Size persons{quick ? 6000 : bench::personas::kLarge.persons, 0};
    Base big(folder.path() + "/grande.fdb", persons,
             quick ? bench::prestaciones::kTypical : bench::prestaciones::kLarge);

    // The service with the most current enrolments.
    const int numero = big.scalar("SELECT FIRST 1 prestacion FROM Inscripcion WHERE hasta IS NULL "
                                  "GROUP BY prestacion ORDER BY COUNT(*) DESC")
                           .toInt();
    auto *p = static_cast<TRelatedDataEntity *>(big.broker->getEntity("Prestacion", etMain));
    p->Open();
    p->Query->locate("numero", numero);
    TValidatedDataEntity *inscripciones = child(p, QStringLiteral("Inscripcion"));
    if (!inscripciones) {
        std::puts("las prestaciones no tienen sus inscripciones");
        return 1;
    }
    // The SQL the enrolments entity supplies for a modified Prestacion, its lines joined into a
    // single statement text.
    const QString cascade =
        inscripciones->prePosABM(QStringLiteral("Prestacion"), data::UpdateKind::Modify, true)
            .join(QLatin1Char('\n'));
    std::printf("  inscripciones vigentes de la prestación %d: %d\n", numero,
                big.scalar(QStringLiteral("SELECT COUNT(*) FROM Inscripcion WHERE prestacion = "
                                          "%1 AND hasta IS NULL")
                               .arg(numero))
                    .toInt());
    // Each change moves the price to the other value; the UPDATE alone rewrites the same rows
    // with the price they hold, so both sides touch the same enrolments.
    const double precio = p->Query->fieldByName("precio")->asFloat();
    // With a price of 1,500, the first call posts 1,600, the second 1,500 again, and so on.
    // Posting the same price twice would leave no change to carry along.
    auto change = [&] {
        data::Field *f = p->Query->fieldByName("precio");
        const double now = f->asFloat();
        p->Query->edit();
        f->setValue(now == precio ? precio + 100.0 : precio);
        p->Query->post();
    };
    auto alone = [&] {
        db::Statement st(*big.db, *big.tr);
        st.prepare(cascade);
        // The new and the Old_ parameter get the same current value, which makes the UPDATE
        // rewrite the enrolments without altering their price.
        for (const char *name : {"precio", "porcentaje"}) {
            const QVariant v = p->Query->fieldByName(name)->value();
            st.setParameter(name, v);
            st.setParameter(QStringLiteral("Old_") + name, v);
        }
        st.setParameter("Old_numero", numero);
        st.execute();
        // Retaining keeps the transaction open for the entities, which go on using it after this
        // commit.
        big.tr->commitRetaining();
    };
    bench::printRatio("cambio de precio de una prestación / UPDATE de sus inscripciones solo", 7,
                      change, alone, 3.0);
    // Prices are compared as whole cents, 12.50 as 1250, so that floating-point noise does not
    // hide a match. The count can be set against the number of current enrolments printed earlier.
    std::printf("  inscripciones vigentes al precio de la prestación: %d\n",
                big.scalar(QStringLiteral("SELECT COUNT(*) FROM Inscripcion I JOIN Prestacion P "
                                          "ON P.numero = I.prestacion WHERE P.numero = %1 AND "
                                          "I.hasta IS NULL AND CAST(ROUND(I.precio * 100, 0) AS "
                                          "BIGINT) = CAST(ROUND(P.precio * 100, 0) AS BIGINT)")
                               .arg(numero))
                    .toInt());

    // A person's enrolments window over the persons, the timetable shown and hidden.
    auto *personas = static_cast<TValidatedDataEntity *>(big.broker->getEntity("Persona", etMain));
    personas->Open();
    TDataEntity *deLaPersona = getChildEntityWithLookups(personas, QStringLiteral("Inscripcion"));
    deLaPersona->Open();
    data::Field *horarios = deLaPersona->Query->fieldByName("Horarios");
    qint64 seen = 0;
    // Moves through up to kWalk persons and reads the enrolments of each, relying on the child
    // entity to follow the current person. The timetable text is asked for in both cases, so the
    // field's visibility is the one difference between the two sides.
    auto walk = [&](bool Shown) {
        horarios->setVisible(Shown);
        data::Dataset &ps = *personas->Query;
        ps.first();
        for (int i = 0; i < kWalk && !ps.eof(); ++i, ps.next()) {
            data::Dataset &is = *deLaPersona->Query;
            for (is.first(); !is.eof(); is.next())
                seen += horarios->asString().size();
        }
    };
    bench::printRatio(
        "inscripciones de 1.000 personas: con horarios / sin horarios", 5, [&] { walk(true); },
        [&] { walk(false); }, 2.0);
    // The total covers both sides and all their rounds, since seen is not reset between walks.
    std::printf("  caracteres de horarios leídos: %lld\n", static_cast<long long>(seen));
    // The entities go back before the end of main, where Base destroys the broker.
    big.broker->releaseEntity(personas);
    big.broker->releaseEntity(p);
    return 0;
}
