/*
 * Turns a database that already holds persons, services and enrolments into one with accounts
 * data, in an order the steps depend on. The tables are altered first, because the later
 * statements use the added columns. The current enrolments are then read once, some are given
 * another payer, and all are kept in memory grouped by person. That grouping drives both the year
 * of monthly entries and the closing row per person in Calculo, while the instructors' payments
 * come from a query of their own. One generator, seeded at the start, supplies the random draws,
 * so adding or moving a draw changes the data that follows it.
 */
#include "bench/CuentasData.h"

#include "modules/cuentas/EntidadInscripcionCuenta.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/EntidadPersonaCuenta.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <memory>
#include <random>

using namespace tolvana;

namespace bench::cuentas {

namespace {

// Indexed by QDate::month() - 1, as QDate counts months from 1: March is 3 and reads index 2.
const QStringList kMeses = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                            "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// The upgrade the program makes of a stored database, run by the classes themselves.
void alter(db::Database &Db, db::Transaction &Tr)
{
    for (const TDataEntityClass *c :
         {&TEntidadPersonaCuenta::classRef(), &TEntidadMovimientoCC::classRef(),
          &TEntidadInscripcionCuenta::classRef()}) {
        // The unique_ptr frees each entity at the end of its pass. The database and transaction
        // must be set before AlterTable, which works through them.
        std::unique_ptr<TDataEntity> e(c->Create(nullptr));
        e->SetDataBase(&Db, &Tr);
        e->AlterTable();
    }
}

// What one current enrolment adds to a month: a text line, an amount, and the account that amount
// is charged to.
struct Inscripto
{
    QString servicio;
    double precio;
    int cuenta; // 0: the person pays
};

} // namespace

void fill(db::Database &Db, db::Transaction &Tr, unsigned Seed)
{
    alter(Db, Tr);
    std::mt19937 rng(Seed);
    auto chance = [&rng](double P) { return std::uniform_real_distribution<>(0, 1)(rng) < P; };
    // A payer is drawn as a position in this list, so the ORDER BY keeps a given draw pointing at
    // the same person. The list must not be empty when there are enrolments, because the draw is
    // taken modulo its size.
    QList<int> personas;
    {
        db::Statement st(Db, Tr);
        st.prepare("SELECT numero FROM Persona ORDER BY numero");
        st.execute();
        while (st.fetch())
            personas << st.value(0).toInt();
    }
    // About one in five current enrolments paid by another person.
    QHash<int, QList<Inscripto>> deCadaUno;
    {
        db::Statement st(Db, Tr);
        st.prepare("SELECT I.persona, I.prestacion, I.desde, I.precio, P.nombre FROM Inscripcion I "
                   "JOIN Prestacion P ON P.numero = I.prestacion WHERE I.hasta IS NULL ORDER BY "
                   "I.persona, I.prestacion, I.desde");
        // A second statement is needed because the cursor of st is still open while the updates
        // run.
        db::Statement cuenta(Db, Tr);
        cuenta.prepare("UPDATE Inscripcion SET cuenta = :c WHERE persona = :p AND prestacion = :s "
                       "AND desde = :d");
        st.execute();
        while (st.fetch()) {
            const int p = st.value(0).toInt();
            // The second number is drawn only when the first one succeeds. A person drawn as his
            // own payer falls back to 0, so an account above 0 is always somebody else's.
            int paga = chance(0.2) ? personas[int(rng() % personas.size())] : 0;
            if (paga == p)
                paga = 0;
            if (paga > 0) {
                cuenta.setParameter("c", paga);
                cuenta.setParameter("p", p);
                cuenta.setParameter("s", st.value(1));
                cuenta.setParameter("d", st.value(2));
                cuenta.execute();
            }
            deCadaUno[p] << Inscripto{st.value(4).toString(), st.value(3).toDouble(), paga};
        }
        st.closeCursor();
        Tr.commitRetaining();
    }

    const QDate today = QDate::currentDate();
    // Counting from the first of the month keeps addMonths exact. From 31 March one month back
    // would be clipped to the end of February, while from 1 March it is 1 February.
    const QDate esteMes(today.year(), today.month(), 1);
    db::Statement movimiento(Db, Tr);
    movimiento.prepare("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, cobrado, "
                       "debito, concepto, usuario, automatico, cuenta) VALUES (NEXT VALUE FOR "
                       "scMovimientoCuenta, :f, :p, :c, :k, :d, :t, -1, :a, :cu)");
    // Persona is the account the entry stands in and Cuenta the person it concerns; they differ
    // only in the entries of a paying account. The credit goes into both credito and cobrado, so
    // these entries count as fully collected.
    auto mover = [&](int Persona, const QDateTime &Fecha, double Credito, double Debito,
                     const QString &Texto, const QVariant &Automatico, int Cuenta) {
        movimiento.setParameter("f", Fecha);
        movimiento.setParameter("p", Persona);
        movimiento.setParameter("c", Credito);
        movimiento.setParameter("k", Credito);
        movimiento.setParameter("d", Debito);
        movimiento.setParameter("t", Texto);
        movimiento.setParameter("a", Automatico);
        movimiento.setParameter("cu", Cuenta);
        movimiento.execute();
    };
    // A year of fees up to last month, most of them paid by hand in their month.
    int hechas = 0;
    for (auto it = deCadaUno.constBegin(); it != deCadaUno.constEnd(); ++it) {
        const int p = it.key();
        // If this month is May 2024, m = 12 is May 2023 and m = 1 is April 2024, so the current
        // month gets no entry.
        for (int m = 12; m >= 1; --m) {
            const QDate mes = esteMes.addMonths(-m);
            // An automatic entry carries two times: the month it stands for, as midnight of the
            // 1st, and its own date, 08:00 that day.
            const QDateTime automatico = db::wallClock(mes, QTime(0, 0));
            const QDateTime computado = db::wallClock(mes, QTime(8, 0));
            // As the runs write them: the person's own entry owes his own fees and records
            // what other accounts carry; each paying account's entry owes what it pays for him.
            double propio = 0, llevado = 0;
            QString texto;
            // Sums and texts by paying account. Two services paid by the same account end in one
            // entry with two lines, and the map's order writes the accounts by ascending number.
            QMap<int, QPair<double, QString>> porCuenta;
            for (const Inscripto &ins : it.value()) {
                const QString linea = QStringLiteral("%1(%2) $ %3.-")
                                          .arg(ins.servicio, kMeses[mes.month() - 1])
                                          .arg(ins.precio);
                if (ins.cuenta > 0) {
                    QPair<double, QString> &c = porCuenta[ins.cuenta];
                    c.first += ins.precio;
                    c.second += (c.second.isEmpty() ? QString() : QStringLiteral("\n\n")) + linea;
                    llevado += ins.precio;
                } else {
                    propio += ins.precio;
                    texto += (texto.isEmpty() ? QString() : QStringLiteral("\n\n")) + linea;
                }
            }
            for (auto c = porCuenta.constBegin(); c != porCuenta.constEnd(); ++c) {
                mover(c.key(), computado, 0, c->first,
                      QStringLiteral("[Débito desde cuenta asociada]\r\n") + c->second, automatico,
                      p);
                texto += (texto.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                         QStringLiteral("[Débito en cuenta asociada]\r\n") + c->second;
            }
            // With a service of 2000 paid by himself and two of 3000 and 1000 paid by account 7,
            // propio is 2000 and llevado 4000. Account 7 has just been debited 4000; this entry
            // credits 4000 and debits 6000, which leaves him owing his own 2000.
            if (propio + llevado > 0)
                mover(p, computado, llevado, propio + llevado, texto, automatico, p);
            // The payment covers propio only, since the rest is owed by other accounts. It falls
            // between the 1st and the 20th at 18:00, after the month's 08:00 entry, and its null
            // automatico tells it from the automatic ones.
            if (chance(0.85))
                mover(p, db::wallClock(mes.addDays(int(rng() % 20)), QTime(18, 0)), propio, 0,
                      QStringLiteral("Pago"), QVariant(), p);
        }
        // Counts persons, not entries, so up to a thousand persons' years share one commit.
        if (++hechas % 1000 == 0)
            Tr.commitRetaining();
    }
    // The instructors' payments of the year.
    {
        db::Statement st(Db, Tr);
        st.prepare("SELECT DISTINCT instructor FROM Prestacion WHERE instructor IS NOT NULL");
        st.execute();
        QList<int> instructores;
        while (st.fetch())
            instructores << st.value(0).toInt();
        // The numbers are collected and the cursor closed before mover starts inserting.
        st.closeCursor();
        for (int instructor : std::as_const(instructores))
            for (int m = 12; m >= 1; --m) {
                // Fourteen days after the 1st is the 15th in any month. The amount drawn below is
                // a whole number from 500 to 2499.
                const QDate quince = esteMes.addMonths(-m).addDays(14);
                mover(instructor, db::wallClock(quince, QTime(8, 0)), 500 + int(rng() % 2000), 0,
                      QStringLiteral("Pago del mes"), db::wallClock(quince, QTime(0, 0)),
                      instructor);
            }
    }
    // Every enrolled person computed up to last month.
    db::Statement calculo(Db, Tr);
    calculo.prepare("INSERT INTO Calculo (persona, fecha) VALUES (:p, :f)");
    for (auto it = deCadaUno.constBegin(); it != deCadaUno.constEnd(); ++it) {
        calculo.setParameter("p", it.key());
        // The same moment as automatico for m = 1, so the computed date matches the last month
        // that was written. Persons without a current enrolment are not in deCadaUno and get no
        // row.
        calculo.setParameter("f", db::wallClock(esteMes.addMonths(-1), QTime(0, 0)));
        calculo.execute();
    }
    Tr.commitRetaining();
}

} // namespace bench::cuentas
