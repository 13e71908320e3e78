/*
 * Works out how far an account's own payments of a month reach into the fees it carries for other
 * people. One query nets the payments, a second splits the month's fee entries into the account's
 * own and the carried ones, and a loop then spends the money in order of person number until it
 * runs out.
 */
#include "modules/cuentas/CuotasCubiertas.h"

#include "platform/db/Statement.h"
#include "platform/db/WallClock.h"
#include "platform/text/Cp1252.h"

#include <algorithm>

using namespace tolvana;
using personas::Cents;
using personas::toCents;

namespace cuentas {

QList<CuotaCubierta> cuotasCubiertas(db::Database &Base, db::Transaction &Transaccion, int Cuenta,
                                     QDate Primero)
{
    const QDateTime fecha = db::wallClock(Primero, QTime(0, 0));
    db::Statement st(Base, Transaccion);
    // The range is half-open: an entry late on the 31st counts, one at midnight on the next 1st
    // does not.
    st.prepare("SELECT SUM(COALESCE(credito, 0) - COALESCE(debito, 0)) FROM MovimientoCuenta "
               "WHERE persona = :p AND fecha >= :a AND fecha < :b AND automatico IS NULL");
    st.setParameter("p", Cuenta);
    st.setParameter("a", fecha);
    st.setParameter("b", db::wallClock(Primero.addMonths(1), QTime(0, 0)));
    st.execute();
    Cents pagado = st.fetch() ? toCents(st.value(0)) : 0;
    st.closeCursor();
    if (pagado <= 0)
        return {};
    // A fee entry it carries names the person paid for and owes; every other entry of the
    // month's fee date is its own.
    st.prepare("SELECT COALESCE(cuenta, persona), COALESCE(debito, 0) - COALESCE(credito, 0), "
               "concepto FROM MovimientoCuenta WHERE persona = :p AND automatico = :f");
    st.setParameter("p", Cuenta);
    st.setParameter("f", fecha);
    st.execute();
    Cents propia = 0;
    struct Llevada
    {
        int persona;
        Cents monto;
        QString detalle;
    };
    QList<Llevada> llevadas;
    while (st.fetch()) {
        const int persona = st.value(0).toInt();
        const Cents monto = toCents(st.value(1));
        if (persona != Cuenta && monto > 0) {
            // Its first line names the person; the rest is what the fee is for.
            const QString concepto = text::fromCp1252(st.value(2).toByteArray());
            // A concept without a line break leaves the detail empty.
            llevadas << Llevada{persona, monto, concepto.section(QStringLiteral("\r\n"), 1)};
        } else {
            propia += monto;
        }
    }
    st.closeCursor();
    // A credit balance on the own side counts as zero, so it never adds to the payments. With 100
    // paid and 30 owed, 70 is left for the carried fees.
    pagado -= std::max<Cents>(propia, 0);
    std::sort(llevadas.begin(), llevadas.end(),
              [](const Llevada &a, const Llevada &b) { return a.persona < b.persona; });
    QList<CuotaCubierta> cubiertas;
    db::Statement existe(Base, Transaccion);
    existe.prepare("SELECT COUNT(*) FROM Persona WHERE numero = :n");
    for (const Llevada &l : std::as_const(llevadas)) {
        if (pagado <= 0)
            break;
        // The last fee reached may be covered in part: 70 against fees of 50 and 40 gives 50 and
        // 20.
        const Cents monto = std::min(pagado, l.monto);
        pagado -= monto;
        existe.setParameter("n", l.persona);
        existe.execute();
        const bool vive = existe.fetch() && existe.value(0).toInt() > 0;
        existe.closeCursor();
        // The amount was already deducted above, so a person who no longer exists still uses up
        // their part and later persons get no more for it.
        if (vive)
            cubiertas << CuotaCubierta{l.persona, monto, l.detalle};
    }
    return cubiertas;
}

} // namespace cuentas
