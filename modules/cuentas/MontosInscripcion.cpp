/*
 * Works out, for one person and month, the fees owed for his enrolments and the share earned as an
 * instructor. Both calculations read the enrolments, drop those not in force with vigenteEnMes,
 * add in whole cents and fill the caller's TCuotasInscripcion with amounts and explanatory text.
 * Fees are split by paying account through asentar, whereas the instructor's shares end in a
 * single entry. Nothing is written to the database here; the statements only read, in the caller's
 * transaction.
 */
#include "modules/cuentas/MontosInscripcion.h"

#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CobrosConservados.h"
#include "modules/personas/Cents.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/db/Statement.h"
#include "platform/db/WallClock.h"

#include <algorithm>
#include <tuple>

using namespace tolvana;
using personas::Cents;
using personas::toCents;

namespace cuentas {

namespace {

const QString kRetorno = QStringLiteral("\r\n");

// Keeps one entry per account. If account 9 already holds 30.00 and 12.50 arrives, the entry
// becomes 42.50 and the new motive goes on a line of its own; an account not found gets a new
// entry. The sum is made in cents so that repeated additions do not gather rounding errors.
void asentar(TCuotasInscripcion &Cuotas, int Cuenta, const QString &Motivo, Cents Monto)
{
    for (int i = 0; i < Cuotas.Count(); ++i) {
        TCuotaInscripcion *item = Cuotas[i];
        if (item->Cuenta() != Cuenta)
            continue;
        item->setMonto(personas::fromCents(toCents(item->Monto()) + Monto));
        item->setMotivo(item->Motivo() + kRetorno + Motivo);
        return;
    }
    Cuotas.Add(Cuenta, Motivo, personas::fromCents(Monto));
}

} // namespace

// One day in the month is enough, and a missing date leaves that side open. With Primero at 1
// March, a start on 31 March counts and one on 1 April does not; an end on 1 March counts and one
// on 28 February does not. Only dates are compared, so the time of day has no effect.
bool vigenteEnMes(const QVariant &Desde, const QVariant &Hasta, QDate Primero)
{
    const bool sinDato = !Desde.isValid() || Desde.isNull();
    if (!sinDato && Desde.toDateTime().date() >= Primero.addMonths(1))
        return false;
    return !Hasta.isValid() || Hasta.isNull() || Hasta.toDateTime().date() >= Primero;
}

void montoMotivoCuota(db::Database &Base, db::Transaction &Transaccion, int Persona, int Mes,
                      TCuotasInscripcion &Cuotas)
{
    Cuotas.Clear();
    const QDate primero = fechaCuota(Mes);
    const QString mes = nombreMes(Mes);
    db::Statement st(Base, Transaccion);
    // A paying account that is no person any more (a stored database from before deletes let go
    // of it) pays nothing: the enrolled person pays, as when no account is given.
    st.prepare("SELECT I.precio, I.hasta, Pc.numero, Pr.nombre, I.desde FROM Inscripcion I LEFT "
               "JOIN Prestacion Pr ON Pr.numero = I.prestacion LEFT JOIN Persona Pc ON Pc.numero "
               "= I.cuenta WHERE I.persona = :p ORDER BY I.prestacion, I.desde");
    st.setParameter("p", Persona);
    st.execute();
    Cents monto = 0;
    QString texto;
    int cuenta = Persona;
    while (st.fetch()) {
        if (!vigenteEnMes(st.value(4), st.value(1), primero))
            continue;
        const int c = st.isNull(2) ? 0 : st.value(2).toInt();
        // Neighbouring rows of one account are gathered before being put down: prices 100 and 50
        // on one account followed by 30 on another give 150 at the change and 30 after the loop.
        // The rows are ordered by service, not by account, so an account can come back later;
        // asentar then adds to its entry.
        if (c != cuenta) {
            asentar(Cuotas, cuenta, texto, monto);
            monto = 0;
            texto.clear();
            cuenta = c;
        }
        const double precio = st.isNull(0) ? 0.0 : st.value(0).toDouble();
        monto += toCents(precio);
        if (!texto.isEmpty())
            texto += QStringLiteral("\n\n");
        texto += st.value(3).toString().trimmed() + QStringLiteral("(") + mes +
                 QStringLiteral(") $ ") + montoBreve(precio) + QStringLiteral(".-");
    }
    st.closeCursor();
    // The last group has no following row to close it. The text is tested too, so an enrolment
    // with price zero still leaves an entry, while a person with nothing in force gets none from
    // here.
    if (monto > 0 || !texto.isEmpty())
        asentar(Cuotas, cuenta, texto, monto);
}

// Gathers the enrolments in the instructor's services, keeps those whose account paid the month
// according to CuotaPaga, adds the shares kept from deleted accounts, and sums it all into one
// entry for Persona.
void montoMotivoCobro(db::Database &Base, db::Transaction &Transaccion, int Persona, int Mes,
                      const TCuotaPaga &CuotaPaga, TCuotasInscripcion &Cobros)
{
    Cobros.Clear();
    const QDate primero = fechaCuota(Mes);
    const QString mes = nombreMes(Mes);
    // The shares a deleted account had paid of this month stay; the enrolments they name are
    // not counted again from their persons' accounts.
    const bool conservados = hayCobrosConservados(Base, Transaccion);
    QString sql = QStringLiteral(
        "SELECT I.persona, I.precio, I.porcentaje, I.hasta, Pc.numero, P.apellido, "
        "P.nombre, I.desde, I.prestacion FROM Inscripcion I LEFT JOIN Persona P ON P.numero = "
        "I.persona LEFT JOIN Persona Pc ON Pc.numero = I.cuenta WHERE "
        "I.precio > 0 AND I.porcentaje > 0 AND I.prestacion IN (SELECT numero FROM "
        "Prestacion WHERE instructor=:p)");
    if (conservados)
        sql += sinConservadas();
    sql += QStringLiteral(" ORDER BY I.persona, I.prestacion, I.desde");
    db::Statement st(Base, Transaccion);
    st.prepare(sql);
    st.setParameter("p", Persona);
    // The month is bound only when the clause that uses it was added to the query.
    if (conservados)
        st.setParameter("m", mesConservado(primero));
    st.execute();
    struct Fila
    {
        int alumno, prestacion;
        QDateTime desde;
        int cuenta;
        Cents parte;
        QString nombre;
    };
    QList<Fila> filas;
    while (st.fetch()) {
        if (!vigenteEnMes(st.value(7), st.value(3), primero))
            continue;
        const int alumno = st.value(0).toInt();
        // An enrolment without a valid paying account is paid by the student, so his own account
        // is the one CuotaPaga is asked about.
        const int cuenta = st.isNull(4) || st.value(4).toInt() < 1 ? alumno : st.value(4).toInt();
        filas.append({alumno, st.value(8).toInt(), db::wallClockOf(st.value(7)), cuenta,
                      parteInstructor(st.value(1).toDouble(), st.value(2).toDouble()),
                      TEntidadPersona::nombreCompleto(st.value(5).toString().trimmed(),
                                                      st.value(6).toString().trimmed())});
    }
    st.closeCursor();
    QList<Fila> pagadas;
    // The rows were read completely first, so CuotaPaga, which belongs to the caller, runs with
    // this cursor already closed. It is asked by account and month: enrolments on the same account
    // get the same question.
    for (const Fila &f : std::as_const(filas))
        if (CuotaPaga(f.cuenta, Mes) > 0)
            pagadas << f;
    // Counted whatever the accounts paid since: their account was settled when it went.
    for (const CobroConservado &c : cobrosConservados(Base, Transaccion, Persona, primero))
        pagadas << Fila{c.persona, c.prestacion, c.desde, 0, c.parte, c.nombre};
    // One line per enrolment, in the order of the students, services and starts.
    std::stable_sort(pagadas.begin(), pagadas.end(), [](const Fila &a, const Fila &b) {
        return std::tie(a.alumno, a.prestacion, a.desde) <
               std::tie(b.alumno, b.prestacion, b.desde);
    });
    Cents total = 0;
    QString texto;
    for (const Fila &f : std::as_const(pagadas)) {
        total += f.parte;
        if (!texto.isEmpty())
            texto += kRetorno;
        texto += f.nombre + QStringLiteral(" (") + mes + QStringLiteral(") $ ") +
                 montoDosDecimales(personas::fromCents(f.parte)) + QStringLiteral(".-");
    }
    // Shares of 40.00 and 25.50 give one entry of 65.50 with two lines of text. With a total of
    // zero, Cobros stays empty as Clear left it.
    if (total > 0)
        Cobros.Add(Persona, texto, personas::fromCents(total));
}

} // namespace cuentas
