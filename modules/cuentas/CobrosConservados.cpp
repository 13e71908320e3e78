/*
 * Keeps, month by month, the instructors' shares of enrolments whose account is no longer a
 * person. cobrosDeCuenta collects the shares while the account can still be read, conservarCobros
 * writes them once no person has that number, and cobrosConservados returns them by instructor.
 * sinConservadas lets a query over enrolments skip those already kept. The table may not exist
 * yet, so the readers look for it first and the writer creates it.
 */
#include "modules/cuentas/CobrosConservados.h"

#include "modules/cuentas/MontosInscripcion.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

#include <cmath>

using namespace tolvana;
using personas::Cents;
using personas::toCents;

namespace cuentas {

namespace {

// The table's create statement, from the lines a new database is made with.
QString crearTabla()
{
    QStringList lineas;
    lineasCobrosConservados(lineas);
    QString sql = lineas.join(u' ');
    sql.chop(1); // the closing ";"
    return sql;
}

} // namespace

// Rows are matched by equality on mes, so writing and reading must both build the value here.
// Primero has to be the first of the month already, as it is not adjusted.
QDateTime mesConservado(QDate Primero)
{
    return db::wallClock(Primero, QTime(0, 0));
}

// For a query that calls the enrolment I. Whoever appends it must bind :m and know that the table
// exists.
QString sinConservadas()
{
    return QStringLiteral(" AND NOT EXISTS(SELECT * FROM CobroConservado K WHERE K.mes = :m AND "
                          "K.persona = I.persona AND K.prestacion = I.prestacion AND K.desde = "
                          "I.desde)");
}

Cents parteInstructor(double Precio, double Porcentaje)
{
    // Porcentaje is the part held back from the instructor: 99.99 at 33 gives 9999 x 67 / 100 =
    // 6699.33, so 6699 cents. At 100 nothing is left, and above 100 the result is negative.
    return static_cast<Cents>(std::llround(toCents(Precio) * (100.0 - Porcentaje) / 100.0));
}

// crearTabla cuts exactly one character off the joined text, so the last line must go on ending in
// its semicolon.
void lineasCobrosConservados(QStringList &List)
{
    // One enrolment is kept at most once a month, whichever account kept it.
    List << QStringLiteral("CREATE TABLE CobroConservado (")
         << QStringLiteral("mes TIMESTAMP NOT NULL,") << QStringLiteral("cuenta INTEGER NOT NULL,")
         << QStringLiteral("instructor INTEGER NOT NULL,")
         << QStringLiteral("persona INTEGER NOT NULL,")
         << QStringLiteral("prestacion INTEGER NOT NULL,")
         << QStringLiteral("desde TIMESTAMP NOT NULL,")
         << QStringLiteral("parte NUMERIC(18,2) NOT NULL,")
         << QStringLiteral("nombre VARCHAR(100),")
         << QStringLiteral("PRIMARY KEY (mes, persona, prestacion, desde));");
}

bool hayCobrosConservados(db::Database &Base, db::Transaction &Transaccion)
{
    db::Statement st(Base, Transaccion);
    // Firebird stores unquoted names in capitals, hence the spelling of the table's name here.
    st.prepare("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'COBROCONSERVADO'");
    st.execute();
    const bool hay = st.fetch() && st.value(0).toInt() > 0;
    st.closeCursor();
    return hay;
}

bool asegurarCobrosConservados(db::Database &Base)
{
    try {
        db::Transaction t(Base);
        t.start();
        if (hayCobrosConservados(Base, t)) {
            t.commit();
            return true;
        }
        // Done in a transaction of its own, because a new table can be used only after its
        // creation is committed; conservarCobros starts its own transaction afterwards.
        db::Statement::executeImmediate(Base, t, crearTabla());
        t.commit();
        return true;
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("CobroConservado: creación"), QString::fromUtf8(e.what()));
        return false;
    }
}

// Must run before the account's person is deleted: after that, the CASE assigns the enrolments it
// paid for to the enrolled persons, and they are no longer found under Cuenta. The left joins keep
// an enrolment whose person or account row is missing.
QList<CobroConservado> cobrosDeCuenta(db::Database &Base, db::Transaction &Transaccion, int Cuenta,
                                      QDate Primero)
{
    // The account that carries an enrolment's fee, as the payments run reads it: the paying
    // account while it is a person, else the enrolled person.
    QString sql = QStringLiteral(
        "SELECT I.persona, I.prestacion, I.desde, I.hasta, I.precio, I.porcentaje, "
        "Pr.instructor, P.apellido, P.nombre FROM Inscripcion I JOIN Prestacion Pr ON Pr.numero "
        "= I.prestacion LEFT JOIN Persona P ON P.numero = I.persona LEFT JOIN Persona Pc ON "
        "Pc.numero = I.cuenta WHERE I.precio > 0 AND I.porcentaje > 0 AND Pr.instructor > 0 AND "
        "(CASE WHEN Pc.numero IS NULL OR Pc.numero < 1 THEN I.persona ELSE Pc.numero END) = :c");
    // A statement naming an unknown table cannot be prepared, so the clause is added only when the
    // table is there. The parameter :m occurs only in that clause and is bound under the same
    // condition.
    const bool conservados = hayCobrosConservados(Base, Transaccion);
    if (conservados)
        sql += sinConservadas();
    sql += QStringLiteral(" ORDER BY I.persona, I.prestacion, I.desde");
    db::Statement st(Base, Transaccion);
    st.prepare(sql);
    st.setParameter("c", Cuenta);
    if (conservados)
        st.setParameter("m", mesConservado(Primero));
    st.execute();
    QList<CobroConservado> cobros;
    while (st.fetch()) {
        if (!vigenteEnMes(st.value(2), st.value(3), Primero))
            continue;
        const Cents parte = parteInstructor(st.value(4).toDouble(), st.value(5).toDouble());
        // Besides percentages of 100 or more, this drops shares that round to nothing: 0.01 at 60
        // is 0.4 of a cent, so 0.
        if (parte <= 0)
            continue;
        cobros << CobroConservado{
            st.value(0).toInt(),
            st.value(1).toInt(),
            db::wallClockOf(st.value(2)),
            st.value(6).toInt(),
            parte,
            TEntidadPersona::nombreCompleto(st.value(7).toString().trimmed(),
                                            st.value(8).toString().trimmed())};
    }
    st.closeCursor();
    return cobros;
}

// Answers the number of rows written. A table that cannot be created also gives 0, after being
// logged, whereas an exception from the inserts is not caught here and skips the commit.
int conservarCobros(db::Database &Base, int Cuenta, QDate Primero,
                    const QList<CobroConservado> &Cobros)
{
    if (Cobros.isEmpty() || !asegurarCobrosConservados(Base))
        return 0;
    db::Transaction t(Base);
    t.start();
    db::Statement st(Base, t);
    // RDB$DATABASE has exactly one row, so the WHERE decides between inserting one row and none:
    // none while Cuenta is still a person, none when the enrolment is already kept for the month.
    // The casts give the parameters a type, which Firebird cannot infer in a select list.
    st.prepare(
        "INSERT INTO CobroConservado (mes, cuenta, instructor, persona, prestacion, desde, parte, "
        "nombre) SELECT CAST(:m AS TIMESTAMP), CAST(:c AS INTEGER), CAST(:i AS INTEGER), CAST(:p "
        "AS INTEGER), CAST(:s AS INTEGER), CAST(:d AS TIMESTAMP), CAST(:parte AS NUMERIC(18,2)), "
        "CAST(:nombre AS VARCHAR(100)) FROM RDB$DATABASE WHERE NOT EXISTS(SELECT * FROM Persona "
        "WHERE numero = :c) AND NOT EXISTS(SELECT * FROM CobroConservado K WHERE K.mes = :m AND "
        "K.persona = :p AND K.prestacion = :s AND K.desde = :d)");
    int conservados = 0;
    for (const CobroConservado &c : Cobros) {
        st.setParameter("m", mesConservado(Primero));
        st.setParameter("c", Cuenta);
        st.setParameter("i", c.instructor);
        st.setParameter("p", c.persona);
        st.setParameter("s", c.prestacion);
        st.setParameter("d", c.desde);
        st.setParameter("parte", personas::fromCents(c.parte));
        // Cut to the column's width, since Firebird refuses a longer text and the whole batch
        // would fail with it.
        st.setParameter("nombre", c.nombre.left(100));
        st.execute();
        // Adds 0 for a share the WHERE held back, so repeating a call with the same list counts
        // nothing twice.
        conservados += int(st.rowsAffected());
    }
    t.commit();
    return conservados;
}

QList<CobroConservado> cobrosConservados(db::Database &Base, db::Transaction &Transaccion,
                                         int Instructor, QDate Primero)
{
    // Without the table nothing has been kept, and the query below could not be prepared.
    if (!hayCobrosConservados(Base, Transaccion))
        return {};
    db::Statement st(Base, Transaccion);
    st.prepare("SELECT persona, prestacion, desde, parte, nombre FROM CobroConservado WHERE mes = "
               ":m AND instructor = :i ORDER BY persona, prestacion, desde");
    st.setParameter("m", mesConservado(Primero));
    st.setParameter("i", Instructor);
    st.execute();
    QList<CobroConservado> cobros;
    while (st.fetch())
        cobros << CobroConservado{st.value(0).toInt(),          st.value(1).toInt(),
                                  db::wallClockOf(st.value(2)), Instructor,
                                  toCents(st.value(3)),         st.value(4).toString()};
    st.closeCursor();
    return cobros;
}

} // namespace cuentas
