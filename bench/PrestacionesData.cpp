/*
 * Fills the services, their weekly slots and the persons' enrolments, in that order, because slots
 * and enrolments refer to services by number. While the services are inserted, their numbers,
 * prices and percentages are kept in lists that share one index, and the later steps draw a
 * position in them instead of querying the table again. Sets of packed keys keep out duplicate
 * slots and duplicate enrolments before they reach the database. The persons must already be
 * there, since only the range of their numbers is read.
 */
#include "bench/PrestacionesData.h"

#include "entity/TableDefinition.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "modules/prestaciones/EntidadPrestacion.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"

#include <QSet>
#include <QStringList>
#include <random>

using namespace tolvana;

namespace bench::prestaciones {

namespace {

const QStringList kActividades = {"Natación", "Yoga",       "Pilates",   "Spinning", "Funcional",
                                  "Crossfit", "Boxeo",      "Aeróbica",  "Zumba",    "Musculación",
                                  "Karate",   "Stretching", "Taekwondo", "Aquagym",  "Localizada"};
const QStringList kNiveles = {"inicial", "intermedio", "avanzado", "adultos", "niños"};

void createTables(db::Database &Db, db::Transaction &Tr)
{
    for (const TDataEntityClass *c :
         {&TEntidadPrestacion::classRef(), &TEntidadHorarioPrestacion::classRef(),
          &TEntidadInscripcion::classRef()}) {
        QStringList lines;
        c->getCreateSQL(lines);
        TableDefinition::runSection(Db, Tr, lines, 0, [](const std::exception &) {
            return true; // already there
        });
        // Committed here so that the inserts prepared in fill find the tables.
        Tr.commitRetaining();
    }
}

} // namespace

void fill(db::Database &Db, db::Transaction &Tr, const Size &Size, unsigned Seed)
{
    createTables(Db, Tr);
    std::mt19937 rng(Seed);
    // Yields 0 to N - 1, so N must be at least 1.
    auto below = [&rng](int N) { return std::uniform_int_distribution<int>(0, N - 1)(rng); };
    auto chance = [&rng](double P) { return std::uniform_real_distribution<>(0, 1)(rng) < P; };

    db::Statement range(Db, Tr);
    // Only the two ends are read, and every number between them is taken for an existing person.
    // That fits persons numbered in one unbroken run from the sequence.
    range.prepare("SELECT MIN(numero), MAX(numero) FROM Persona");
    range.execute();
    range.fetch();
    const int firstPersona = range.value(0).toInt(), lastPersona = range.value(1).toInt();
    range.closeCursor();
    const int persons = lastPersona - firstPersona + 1;

    // The services, numbered from the sequence; each price a whole hundred or with cents.
    db::Statement servicio(Db, Tr);
    servicio.prepare("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) "
                     "VALUES (:numero, :nombre, :precio, :porcentaje, :instructor)");
    QList<int> numeros;
    QList<double> precios, porcentajes;
    for (int i = 0; i < Size.services; ++i) {
        // Prices run from 2000 to 6750 in steps of 250, about one in five with 50 cents more;
        // percentages from 30 to 70 in steps of 5.
        const double precio = 2000.0 + 250.0 * below(20) + (chance(0.2) ? 0.5 : 0.0);
        const double porcentaje = 30.0 + 5.0 * below(9);
        // Drawn before the insert, not inside it, because the slots and enrolments need the number
        // later.
        const int numero =
            int(db::Statement::generatorValue(Db, Tr, QStringLiteral("scPrestacion"), 1));
        servicio.setParameter("numero", numero);
        // The activity changes fastest, then the level, then the final number, so no name repeats:
        // service 0 is "Natación inicial 1", 15 is "Natación intermedio 1" and 75 is "Natación
        // inicial 2".
        servicio.setParameter("nombre",
                              QStringLiteral("%1 %2 %3")
                                  .arg(kActividades[i % kActividades.size()],
                                       kNiveles[(i / kActividades.size()) % kNiveles.size()])
                                  .arg(i / (kActividades.size() * kNiveles.size()) + 1));
        servicio.setParameter("precio", precio);
        servicio.setParameter("porcentaje", porcentaje);
        servicio.setParameter("instructor",
                              chance(0.9) ? QVariant(firstPersona + below(persons)) : QVariant());
        servicio.execute();
        // The three lists grow together, so position s means the same service in each of them.
        numeros << numero;
        precios << precio;
        porcentajes << porcentaje;
    }
    Tr.commitRetaining();

    // The slots: spread over the services, never two at one day and hour of a service.
    db::Statement horario(Db, Tr);
    horario.prepare("INSERT INTO HorarioPrestacion (prestacion, diasemana, inicio, fin) VALUES "
                    "(:prestacion, :dia, :inicio, :fin)");
    const QDate alta = QDate::currentDate().addYears(-2);
    QSet<qint64> tomados;
    // Counts only the slots written, as a taken one is drawn again. A service has 6 days by 15
    // hours, 90 possible slots, so Size.schedules must not exceed 90 times the services or the
    // loop cannot end.
    for (int written = 0; written < Size.schedules;) {
        // The first round gives each service one slot, provided there are at least as many slots
        // as services; the rest fall at random.
        const int s = written < Size.services ? written : below(Size.services);
        const int dia = 2 + below(6), hora = 7 + below(15);
        // Service 3 on day 4 at 18 gives 3418. Day and hour together reach at most 721, below
        // 1000, so different slots cannot share a key.
        const qint64 key = qint64(s) * 1000 + dia * 100 + hora;
        if (tomados.contains(key))
            continue;
        tomados.insert(key);
        const QDateTime inicio = db::wallClock(alta.addDays(below(700)), QTime(hora, 0));
        horario.setParameter("prestacion", numeros[s]);
        horario.setParameter("dia", dia);
        horario.setParameter("inicio", inicio);
        // An hour, or an hour and a half for about three in ten. The latest start is 21:00, so a
        // slot ends by 22:30 on the same day.
        horario.setParameter("fin", inicio.addSecs(chance(0.3) ? 5400 : 3600));
        horario.execute();
        ++written;
    }
    Tr.commitRetaining();

    // The enrolments: a person in one to three services, some ended, a few at a price of their
    // own; a person is enrolled once in a service, so no two periods overlap.
    db::Statement inscripcion(Db, Tr);
    inscripcion.prepare("INSERT INTO Inscripcion (persona, prestacion, desde, hasta, precio, "
                        "porcentaje) VALUES (:persona, :prestacion, :desde, :hasta, :precio, "
                        ":porcentaje)");
    const QDate today = QDate::currentDate();
    QSet<qint64> inscriptos;
    int written = 0;
    // Goes round the persons again until enough enrolments are written, so Size.enrolments must
    // not exceed persons times services.
    for (int p = 0; written < Size.enrolments; p = (p + 1) % persons) {
        const int services = 1 + below(3);
        for (int k = 0; k < services && written < Size.enrolments; ++k) {
            const int s = below(Size.services);
            // A repeated service uses up one of the person's tries, so he may get fewer than
            // drawn. The key is 64 bits wide because person 29999 times 100000 already exceeds an
            // int.
            if (inscriptos.contains(qint64(p) * 100000 + s))
                continue;
            inscriptos.insert(qint64(p) * 100000 + s);
            const QDate desde = today.addDays(-1 - below(700));
            const bool ended = chance(0.3);
            // Counted from the start, 30 to 229 days on, so an enrolment begun recently can have
            // an end still ahead of today.
            const QDate hasta = ended ? desde.addDays(30 + below(200)) : QDate();
            inscripcion.setParameter("persona", firstPersona + p);
            inscripcion.setParameter("prestacion", numeros[s]);
            // The hour follows k, so enrolments made in the same round start at 9, 10 or 11.
            inscripcion.setParameter("desde", db::wallClock(desde, QTime(9 + k, 0)));
            inscripcion.setParameter("hasta", ended ? QVariant(db::wallClock(hasta)) : QVariant());
            inscripcion.setParameter("precio", chance(0.1) ? precios[s] * 0.9 : precios[s]);
            inscripcion.setParameter("porcentaje", porcentajes[s]);
            inscripcion.execute();
            if (++written % 10000 == 0)
                Tr.commitRetaining();
        }
    }
    Tr.commitRetaining();
}

} // namespace bench::prestaciones
