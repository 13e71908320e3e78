/*
 * Creates the persons and movements tables, then fills them in two passes. The first inserts the
 * persons with numbers taken from a sequence. The second works out the first of those numbers from
 * the sequence's value and gives each person in turn a run of movements, until the requested total
 * is reached. The random choices of both passes come from one seeded generator, so the order of
 * the draws is part of the result. Commits are made in batches along the way, so a failure midway
 * leaves the earlier batches stored.
 */
#include "bench/PersonasData.h"

#include "entity/TableDefinition.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QStringList>
#include <random>

using namespace tolvana;

namespace bench::personas {

namespace {

const QStringList kApellidos = {
    "González", "Rodríguez", "Gómez",   "Fernández", "López",    "Díaz",    "Martínez",
    "Pérez",    "García",    "Sánchez", "Romero",    "Sosa",     "Álvarez", "Torres",
    "Ruiz",     "Ramírez",   "Flores",  "Acosta",    "Benítez",  "Medina",  "Suárez",
    "Herrera",  "Aguirre",   "Pereyra", "Gutiérrez", "Giménez",  "Molina",  "Silva",
    "Castro",   "Rojas",     "Ortiz",   "Núñez",     "Luna",     "Juárez",  "Cabrera",
    "Ríos",     "Ferreyra",  "Godoy",   "Morales",   "Domínguez"};
const QStringList kNombres = {"Juan",   "María",    "José",    "Ana",       "Carlos",   "Laura",
                              "Jorge",  "Lucía",    "Luis",    "Sofía",     "Miguel",   "Valeria",
                              "Diego",  "Camila",   "Martín",  "Florencia", "Pablo",    "Paula",
                              "Javier", "Julieta",  "Nicolás", "Agustina",  "Matías",   "Carolina",
                              "Sergio", "Gabriela", "Ricardo", "Mariana",   "Fernando", "Natalia"};
const QStringList kCalles = {"Av. Rivadavia", "San Martín", "Belgrano", "Mitre", "Sarmiento",
                             "Moreno",        "Alsina",     "Urquiza",  "Colón", "9 de Julio"};
// Read with month() - 1, because QDate numbers January as 1.
const QStringList kMeses = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                            "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// Wraps a plain text as a one-paragraph RTF document. A character above 127 becomes a two-digit
// hex escape, so ó (U+00F3) is written as \'f3. That relies on the text staying within Latin-1
// letters and signs, whose code points equal their code page 1252 bytes. Backslash and braces are
// RTF syntax and get a backslash in front.
QString rtf(const QString &Text, bool Bold)
{
    QString escaped;
    for (QChar c : Text) {
        if (c.unicode() > 127)
            escaped += QStringLiteral("\\'%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            escaped += QLatin1Char('\\') + c;
        else
            escaped += c;
    }
    // The three values go into a single arg call, which replaces them in one pass, so a %1 inside
    // the text itself would not be taken for a placeholder.
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                          "\\viewkind4\\uc1\\pard\\f0\\fs20 %1%2%3\\par\n}")
        .arg(Bold ? QStringLiteral("\\b ") : QString(), escaped,
             Bold ? QStringLiteral("\\b0 ") : QString());
}

void createTables(db::Database &Db, db::Transaction &Tr)
{
    for (const TDataEntityClass *c :
         {&TEntidadPersona::classRef(), &TEntidadMovimientoCuenta::classRef()}) {
        QStringList lines;
        c->getCreateSQL(lines);
        TableDefinition::runSection(Db, Tr, lines, 0, [](const std::exception &) {
            return true; // already there
        });
        // Firebird makes a new table usable only once its creation is committed, and fill prepares
        // inserts against these tables right afterwards.
        Tr.commitRetaining();
    }
}

} // namespace

// Size.persons must be at least 1, because the movements are divided by it.
void fill(db::Database &Db, db::Transaction &Tr, const Size &Size, unsigned Seed)
{
    createTables(Db, Tr);
    std::mt19937 rng(Seed);
    // Both bounds of the distribution are inclusive, hence the - 1. The list must not be empty.
    auto pick = [&rng](const QStringList &L) {
        return L[std::uniform_int_distribution<int>(0, int(L.size()) - 1)(rng)];
    };
    auto chance = [&rng](double P) { return std::uniform_real_distribution<>(0, 1)(rng) < P; };

    db::Statement persona(Db, Tr);
    persona.prepare("INSERT INTO Persona (numero, dni, apellido, nombre, domicilio, telefono, "
                    "correo, nacimiento) VALUES (NEXT VALUE FOR scPersona, :dni, :apellido, "
                    ":nombre, :domicilio, :telefono, :correo, :nacimiento)");
    const QDate today = QDate::currentDate();
    for (int i = 0; i < Size.persons; ++i) {
        const QString apellido = pick(kApellidos), nombre = pick(kNombres);
        // Gives 10000000 to 44999999, always eight digits. Nothing checks for repeats, so two
        // persons can share a number.
        persona.setParameter("dni", 10000000 + int(rng() % 35000000));
        persona.setParameter("apellido", apellido);
        persona.setParameter("nombre", chance(0.3) ? nombre + " " + pick(kNombres) : nombre);
        persona.setParameter("domicilio",
                             QStringLiteral("%1 %2").arg(pick(kCalles)).arg(rng() % 5000 + 1));
        // The offsets keep both halves at four digits: 4000 to 9999 and 1000 to 9999.
        persona.setParameter(
            "telefono",
            QStringLiteral("11-%1-%2").arg(4000 + rng() % 6000).arg(1000 + rng() % 9000));
        // The loop counter at the end keeps addresses apart when two persons share name and
        // surname. About three in ten persons have none and store null.
        persona.setParameter("correo", chance(0.7)
                                           ? QVariant(QStringLiteral("%1.%2%3@correo.ar")
                                                          .arg(nombre.toLower(), apellido.toLower())
                                                          .arg(i))
                                           : QVariant());
        // From 2000 to 26999 days back, roughly 5 to 74 years of age. The cast to int has to come
        // before the minus, since negating the generator's unsigned value would wrap around.
        persona.setParameter(
            "nacimiento",
            chance(0.9) ? QVariant(QDateTime(today.addDays(-int(2000 + rng() % 25000)), QTime()))
                        : QVariant());
        persona.execute();
        if (i % 5000 == 4999)
            Tr.commitRetaining();
    }
    Tr.commitRetaining();
    // An increment of 0 reads the sequence without advancing it. If it stands at 3500 after
    // inserting 3000 persons, the first of them is 501. This holds only while nobody else draws
    // from the sequence during the run, as the numbers must be consecutive.
    const int first = int(db::Statement::generatorValue(Db, Tr, QStringLiteral("scPersona"), 0)) -
                      Size.persons + 1;

    // Each person's history runs month by month up to today: a fee, usually its payment (now
    // and then only partly collected), a surcharge once in a while.
    db::Statement mov(Db, Tr);
    mov.prepare("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, cobrado, debito, "
                "concepto) VALUES (NEXT VALUE FOR scMovimientoCuenta, :fecha, :persona, "
                ":credito, :cobrado, :debito, :concepto)");
    // At least one each, even with fewer movements than persons: 2 movements for 3 persons give
    // one to each of the first two, and the loop then stops.
    const int perPerson = std::max(1, Size.movements / Size.persons);
    int written = 0;
    for (int p = 0; p < Size.persons && written < Size.movements; ++p) {
        // The last person takes what the division left over, so the total is exact: 10 movements
        // for 3 persons are split 3, 3 and 4.
        const int count = p == Size.persons - 1 ? Size.movements - written : perPerson;
        // One fee per person for the whole history, 3000 to 6500 in steps of 500, with 50 cents
        // added for about one in five.
        const double cuota = 3000.0 + 500.0 * (rng() % 8) + (chance(0.2) ? 0.5 : 0.0);
        for (int k = 0; k < count; ++k, ++written) {
            // Two entries a month, oldest first. With a count of 50, k = 0 is 25 months back, k =
            // 1 and 2 are 24, and k = 49 is 0. The days taken off below only move a date further
            // back, so none falls after today.
            const int monthsBack = (count - k) / 2;
            const QDateTime fecha(today.addMonths(-monthsBack).addDays(-int(rng() % 28)),
                                  QTime(8 + rng() % 13, rng() % 60, rng() % 60));
            const QString mes = kMeses[fecha.date().month() - 1];
            QVariant credito = 0.0, cobrado = 0.0, debito = 0.0;
            QString concepto;
            // Even entries charge and odd ones settle. One charge in twenty is only a tenth of the
            // fee, so 3000 becomes 300. Nine odd entries in ten are payments, of which one in ten
            // has only half collected, and the others are surcharges.
            if (k % 2 == 0) {
                debito = chance(0.05) ? cuota * 0.1 : cuota;
                concepto = rtf(QStringLiteral("Cuota de %1 %2").arg(mes).arg(fecha.date().year()),
                               chance(0.2));
            } else if (chance(0.9)) {
                credito = cuota;
                cobrado = chance(0.1) ? cuota / 2 : cuota;
                concepto =
                    rtf(QStringLiteral("Pago de %1, recibo Nº %2").arg(mes).arg(written), false);
            } else {
                debito = 150.25;
                concepto = rtf(QStringLiteral("Recargo por pago fuera de término"), true);
            }
            mov.setParameter("fecha", fecha);
            // Rebuilds the person's number from the position, which is why the first number had to
            // be worked out above.
            mov.setParameter("persona", first + p);
            mov.setParameter("credito", credito);
            mov.setParameter("cobrado", cobrado);
            mov.setParameter("debito", debito);
            mov.setParameter("concepto", concepto);
            mov.execute();
            // Tested before written is increased, so the commit follows the 20000th movement,
            // counted over all persons.
            if (written % 20000 == 19999)
                Tr.commitRetaining();
        }
    }
    Tr.commitRetaining();
}

} // namespace bench::personas
