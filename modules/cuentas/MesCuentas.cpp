/*
 * Answers two questions from the database before a run is started: whether the needed columns
 * exist, and whether the month still has someone to compute. tablasListas reads only the system
 * catalogue, so it works on a database without the module's tables; mesPendiente queries those
 * tables directly and must come after it.
 */
#include "modules/cuentas/MesCuentas.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"

using namespace tolvana;

namespace cuentas {

bool tablasListas(db::Database &Base, db::Transaction &Transaccion)
{
    // Names are in upper case because that is how the catalogue stores unquoted identifiers.
    static const char *const columnas[][2] = {
        {"PERSONA", "ACTIVA"},
        {"INSCRIPCION", "CUENTA"},
        {"MOVIMIENTOCUENTA", "AUTOMATICO"},
        {"MOVIMIENTOCUENTA", "CUENTA"},
        {"CALCULO", "FECHA"},
    };
    QString condicion;
    for (const auto &c : columnas)
        condicion += QStringLiteral("%1(RDB$RELATION_NAME = '%2' AND RDB$FIELD_NAME = '%3')")
                         .arg(condicion.isEmpty() ? QString() : QStringLiteral(" OR "),
                              QLatin1String(c[0]), QLatin1String(c[1]));
    db::Statement st(Base, Transaccion);
    st.prepare(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE ") + condicion);
    st.execute();
    const int halladas = st.fetch() ? st.value(0).toInt() : 0;
    st.closeCursor();
    // Each pair matches at most one catalogue row, so the count equals the five pairs only when
    // none is missing; with four found the answer is false.
    return halladas == int(std::size(columnas));
}

bool mesPendiente(db::Database &Base, db::Transaction &Transaccion, QDate Hoy)
{
    db::Statement st(Base, Transaccion);
    st.prepare("SELECT FIRST 1 P.numero FROM Persona P WHERE P.activa = 1 AND EXISTS(SELECT * "
               "FROM Inscripcion I WHERE I.persona = P.numero) AND NOT EXISTS(SELECT * FROM "
               "Calculo C WHERE C.persona = P.numero AND C.fecha >= :primero)");
    // For 17 March the limit is 1 March: a person whose Calculo date is 1 February, or who has no
    // row there, is pending, while 1 March or later counts as computed.
    st.setParameter("primero", db::wallClock(QDate(Hoy.year(), Hoy.month(), 1), QTime(0, 0)));
    st.execute();
    const bool pendiente = st.fetch();
    st.closeCursor();
    return pendiente;
}

} // namespace cuentas
