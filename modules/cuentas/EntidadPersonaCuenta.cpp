/*
 * Adds an `activa` flag to the person record and, through it, picks the people for the monthly
 * runs of fees, instructor payments and deactivation. A run lists its people by SQL, asks the
 * enrolments entity for the amounts and hands them to the movements entity, which writes the
 * entries; entries no enrolment backs any longer are then set to zero here. Table Calculo holds
 * one date per person, the month his fee was last computed for, and CalcularCuotas passes over
 * whoever is up to date. The statements of the runs work in Query's transaction, which each commit
 * keeps open, so a run that stops half way keeps the people already done.
 */
#include "modules/cuentas/EntidadPersonaCuenta.h"

#include "entity/WorkerEntities.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CobrosConservados.h"
#include "modules/cuentas/CuotasInscripcion.h"
#include "modules/cuentas/GenThread.h"
#include "modules/cuentas/Invocar.h"
#include "modules/cuentas/MontosInscripcion.h"
#include "modules/personas/Cents.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

#include <QSet>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadPersonaCuenta)

namespace {

const QString kPersonasConInscripcion = QStringLiteral(
    "SELECT numero FROM Persona P WHERE P.activa = 1 AND EXISTS(SELECT * FROM Inscripcion I "
    "WHERE I.persona=P.numero)");

// The write of a Calculo row lost a race with another writer of the same person's row.
bool otroLoCalculo(const db::DatabaseError &E)
{
    constexpr long kDuplicado = 335544349; // isc_no_dup
    // Two inserts of the same person end in a duplicate key, two updates in a conflict.
    // CalcularCuotas lets both pass and rethrows any other error.
    return E.hasCode(db::status::uniqueKeyViolation) || E.hasCode(kDuplicado) || E.isConflict();
}

} // namespace

TEntidadPersonaCuenta::TEntidadPersonaCuenta(QObject *Owner) : TEntidadPersona(Owner)
{
    Query->setSqlText("SELECT numero,dni,apellido,nombre,correo,domicilio,telefono,nacimiento,"
                      "notas,activa FROM Persona");
    data::Field *activa = Query->addField("activa", FieldType::Integer);
    activa->setDisplayLabel(QStringLiteral("Activa"));
    // Null passes here, but the runs ask for `activa = 1`, so a person with a null flag is left
    // out of them.
    activa->onValidate = [](data::Field &F) {
        if (!F.isNull() && F.asInteger() != 0 && F.asInteger() != 1)
            throw data::DataError(QStringLiteral("Activa es 1 o 0"));
    };
}

TEntidadPersonaCuenta::~TEntidadPersonaCuenta() = default;

void TEntidadPersonaCuenta::getCreateSQL(QStringList &List)
{
    TEntidadPersona::getCreateSQL(List);
    // The column has to come before the table's key clause, which is found by its opening word.
    // This must run before Calculo is put in front: its own key line starts with the same word and
    // would be found first, placing `activa` in the wrong table.
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].startsWith(QLatin1String("PRIMARY"))) {
            List.insert(i, QStringLiteral("activa INTEGER,"));
            break;
        }
    List.insert(0, QStringLiteral("CREATE TABLE Calculo("));
    List.insert(1, QStringLiteral("persona INTEGER NOT NULL,"));
    List.insert(2, QStringLiteral("fecha TIMESTAMP,"));
    // The semicolon ends this statement, so Persona's pieces, now from index 4 on, start one of
    // their own.
    List.insert(3, QStringLiteral("PRIMARY KEY(persona));"));
}

bool TEntidadPersonaCuenta::TableExists()
{
    return TableExists(QStringLiteral("Persona"));
}

bool TEntidadPersonaCuenta::TableDifferent()
{
    try {
        return !columnExists(QStringLiteral("Persona"), QStringLiteral("activa"));
    } catch (...) {
        // A catalogue that cannot be read counts as different. AlterTable looks again before it
        // adds the column or creates Calculo, so a needless call adds nothing twice.
        return true;
    }
}

void TEntidadPersonaCuenta::AlterTable()
{
    TEntidadPersona::AlterTable();
    db::Database &base = *Query->database();
    // True once this call has committed the new column, so that the failure path drops only a
    // column added here, never one that was already there.
    bool agregada = false;
    // Firebird refuses a statement that uses a column added in the same transaction: the column
    // is committed on its own first.
    try {
        if (!columnExists(QStringLiteral("Persona"), QStringLiteral("activa"))) {
            db::Transaction t(base);
            db::Statement::executeImmediate(base, t, "ALTER TABLE Persona ADD activa INTEGER");
            t.commit();
            agregada = true;
        }
        // People already on record become active; with a null flag the runs would pass them over.
        db::Transaction t(base);
        db::Statement::executeImmediate(base, t,
                                        "UPDATE Persona SET activa=1 WHERE activa IS NULL");
        if (!TableExists(QStringLiteral("Calculo")))
            db::Statement::executeImmediate(
                base, t,
                "CREATE TABLE Calculo (persona INTEGER NOT NULL, fecha TIMESTAMP,PRIMARY "
                "KEY(persona))");
        t.commit();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("Persona: alteración"), QString::fromUtf8(e.what()));
        // The column's commit can no longer be rolled back, so it is undone by dropping it.
        // TableDifferent then answers true again and the change can be tried anew.
        if (agregada) {
            try {
                db::Transaction t(base);
                db::Statement::executeImmediate(base, t, "ALTER TABLE Persona DROP activa");
                t.commit();
            } catch (const std::exception &again) {
                sys::logFailure(QStringLiteral("Persona: alteración"),
                                QString::fromUtf8(again.what()));
            }
        }
    }
}

void TEntidadPersonaCuenta::Validate()
{
    TEntidadPersona::Validate();
    // Set after the base call so that these statements, which carry `activa`, are the ones that
    // stand. The row is found by the number it had before the edit, and the number itself is not
    // updated.
    ABMObject->setModifySql(
        {"UPDATE Persona SET dni = :dni, nombre = :nombre, apellido = :apellido, domicilio = "
         ":domicilio, telefono=:telefono, correo = :correo, nacimiento = :nacimiento, notas = "
         ":notas, activa=:activa WHERE numero = :Old_numero"});
    ABMObject->setInsertSql(
        {"INSERT INTO Persona (numero,dni,apellido,nombre,domicilio,telefono,correo,nacimiento,"
         "notas,activa) VALUES(:numero,:dni,:apellido,:nombre,:domicilio,:telefono,:correo,"
         ":nacimiento,:notas,:activa)"});
}

void TEntidadPersonaCuenta::QueryAfterInsert(data::Dataset &DataSet)
{
    TEntidadPersona::QueryAfterInsert(DataSet);
    DataSet.fieldByName("activa")->setValue(1);
}

// ---------------------------------------------------------------- runs

QList<int> TEntidadPersonaCuenta::numeros(const QString &Sql)
{
    // The whole list is read and the cursor closed before returning: the callers write and commit
    // while they walk it, and their own changes do not alter whom they visit.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(Sql);
    st.execute();
    QList<int> out;
    while (st.fetch())
        out << st.value(0).toInt();
    st.closeCursor();
    return out;
}

void TEntidadPersonaCuenta::commit()
{
    // Retaining keeps the transaction's context, so the statements CalcularCuotas prepared once
    // stay usable after the commit made for each person.
    Query->transaction()->commitRetaining();
}

namespace {

// Compares item by item, in order: the same fees in another order count as changed, which costs
// one more write but loses nothing.
bool mismasCuotas(const TCuotasInscripcion &A, const TCuotasInscripcion &B)
{
    if (A.Count() != B.Count())
        return false;
    for (int i = 0; i < A.Count(); ++i)
        if (A[i]->Cuenta() != B[i]->Cuenta() || A[i]->Motivo() != B[i]->Motivo() ||
            personas::toCents(A[i]->Monto()) != personas::toCents(B[i]->Monto()))
            return false;
    return true;
}

// Times a person's fees are written again because the enrolments changed meanwhile.
constexpr int kRelecturas = 20;

} // namespace

void TEntidadPersonaCuenta::CalcularCuotaPersona(int Persona, int Mes)
{
    cuentas::fechaCuota(Mes); // a month outside 1 to 12 writes nothing
    // The enrolments of the month asked for, whatever the clock says by now.
    auto leer = [&](TCuotasInscripcion &Cuotas) {
        invocar(inscripciones(), "montoMotivoCuota", Q_ARG(int, Persona), Q_ARG(int, Mes),
                Q_ARG(TCuotasInscripcion *, &Cuotas));
    };
    TCuotasInscripcion cuotas;
    leer(cuotas);
    QList<int> cuentas;
    // Writes, reads again and stops when both readings agree. If the first reading gives A and the
    // second B, A is written, then B, and a third reading of B ends the loop. The twentieth write
    // ends it in any case. `cuentas` is rebuilt each round, so it matches the last list written.
    for (int intento = 1;; ++intento) {
        cuentas.clear();
        for (int i = 0; i < cuotas.Count(); ++i) {
            const TCuotaInscripcion *c = cuotas[i];
            // Only accounts that owe something count. For person 3, an own fee of 0 and one of 50
            // paid by account 7 give {7}; if every fee is 0 the list stays empty, nothing is
            // written and the old entries are set to zero below.
            if (personas::toCents(c->Monto()) > 0)
                cuentas << (c->Cuenta() < 1 ? Persona : c->Cuenta());
        }
        // All accounts at once: each writes its own entry, none rewrites another's.
        if (!cuentas.isEmpty())
            invocar(movimientos(), "actualizarCuotas", Q_ARG(int, Persona), Q_ARG(int, Mes),
                    Q_ARG(TCuotasInscripcion *, &cuotas));
        // Another desk may have changed the enrolments (and written their fees) after they were
        // read: what was written stands only while the enrolments still give it.
        TCuotasInscripcion otra;
        leer(otra);
        if (mismasCuotas(cuotas, otra) || intento >= kRelecturas)
            break;
        std::swap(cuotas, otra);
    }
    anularCuotasSinInscripcion(Persona, Mes, cuentas);
}

void TEntidadPersonaCuenta::anularCuotasSinInscripcion(int Persona, int Mes,
                                                       const QList<int> &Cuentas)
{
    // The person's own entry stands while any account pays for him (it records what another
    // account carries, too); an entry another account carries for him, while that account still
    // pays.
    QString otras;
    // With person 5 and accounts {5, 7} this gives ",7": his own entry is left alone and the
    // second statement spares account 7. With no accounts, both statements run and no account is
    // spared.
    for (int c : Cuentas)
        if (c != Persona)
            otras += QStringLiteral(",") + QString::number(c);
    // Entries are set to zero, not deleted, so a later fee finds its entry again. Those already at
    // zero are left out, so the count tells whether anything really changed, and without a change
    // there is neither commit nor notice.
    const QString cero =
        QStringLiteral("UPDATE MovimientoCuenta SET debito=0, credito=0 WHERE automatico=:f AND "
                       "(debito<>0 OR credito<>0) AND ");
    // Each through its own index: the owner's, and the person paid for.
    QStringList sentencias;
    if (Cuentas.isEmpty())
        sentencias << cero + QStringLiteral("persona=:p AND (cuenta=:p OR cuenta IS NULL)");
    // The movements without owner are a deleted person's history: never rewritten. An entry
    // another account carries owes a debit; a credit in a person's account for what a deleted
    // account paid of his fee names that account too, and stays.
    sentencias << cero + QStringLiteral("cuenta=:p AND persona<>:p AND persona<>0 AND debito<>0") +
                      (otras.isEmpty()
                           ? QString()
                           : QStringLiteral(" AND persona NOT IN (%1)").arg(otras.mid(1)));
    qint64 cambios = 0;
    for (const QString &sql : std::as_const(sentencias)) {
        db::Statement st(*Query->database(), *Query->transaction());
        st.prepare(sql);
        st.setParameter("f", db::wallClock(cuentas::fechaCuota(Mes), QTime(0, 0)));
        st.setParameter("p", Persona);
        st.execute();
        cambios += st.rowsAffected();
    }
    if (cambios == 0)
        return;
    // Committed before the notice, so that whoever reads again on hearing it finds the new
    // amounts.
    commit();
    NotifyClassChanged(QStringLiteral("MovimientoCuenta"));
}

void TEntidadPersonaCuenta::CalcularPagoPersona(int Persona, int Mes)
{
    TCuotasInscripcion cobros;
    invocar(inscripciones(), "montoMotivoCobro", Q_ARG(int, Persona), Q_ARG(int, Mes),
            Q_ARG(TCuotasInscripcion *, &cobros));
    // Only the first item is used. With no item, or an amount of zero cents, nothing is written
    // and an entry already there keeps its amount.
    if (cobros.Count() > 0 && personas::toCents(cobros[0]->Monto()) > 0)
        invocar(movimientos(), "actualizarCobro", Q_ARG(int, Persona), Q_ARG(int, Mes),
                Q_ARG(double, cobros[0]->Monto()), Q_ARG(QString, cobros[0]->Motivo()));
}

void TEntidadPersonaCuenta::CalcularPagos(int Mes)
{
    cuentas::fechaCobro(Mes);
    QString sql = QStringLiteral(
        "SELECT numero FROM Persona P WHERE P.activa = 1 AND (EXISTS(SELECT * FROM Inscripcion "
        "I,Prestacion Pr WHERE I.prestacion=Pr.numero AND Pr.instructor=P.numero)");
    // An instructor whose students of the month went with a deleted account still gets the
    // shares it had paid.
    if (cuentas::hayCobrosConservados(*Query->database(), *Query->transaction()))
        sql += QStringLiteral(" OR EXISTS(SELECT * FROM CobroConservado K WHERE K.instructor = "
                              "P.numero AND K.mes = '%1')")
                   .arg(cuentas::fechaCuota(Mes).toString(QStringLiteral("yyyy-MM-dd")));
    // Closes the parenthesis opened before the first EXISTS. Without the pair, AND would bind
    // before OR and inactive instructors with kept shares would be listed too.
    sql += QStringLiteral(")");
    const QList<int> instructores = numeros(sql);
    for (int n : instructores) {
        if (TGenThread::interrumpido())
            return;
        CalcularPagoPersona(n, Mes);
    }
}

void TEntidadPersonaCuenta::ForzarCalculoCuota(int Persona)
{
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare("UPDATE Calculo SET fecha=:fecha WHERE persona=:persona");
    // One month back makes the person due again: on 20 March the row gets 20 February, which is
    // before 1 March. It is committed first, so he stays due if the computation fails. Without a
    // row nothing is updated, and CalcularCuotas takes a missing row as due.
    st.setParameter("fecha", db::wallClock(cuentas::hoy().addMonths(-1), QTime(0, 0)));
    st.setParameter("persona", Persona);
    st.execute();
    commit();
    CalcularCuotaPersona(Persona, cuentas::hoy().month());
}

void TEntidadPersonaCuenta::CalcularCuotas(int Mes)
{
    const QDateTime primero = db::wallClock(cuentas::fechaCuota(Mes), QTime(0, 0));
    const QList<int> lista = numeros(kPersonasConInscripcion);
    db::Statement leer(*Query->database(), *Query->transaction());
    leer.prepare("SELECT fecha FROM Calculo WHERE persona=:persona");
    db::Statement IBCalculo(*Query->database(), *Query->transaction());
    IBCalculo.prepare("INSERT INTO Calculo (persona,fecha) VALUES(:persona,:fecha)");
    db::Statement mover(*Query->database(), *Query->transaction());
    mover.prepare("UPDATE Calculo SET fecha=:fecha WHERE persona=:persona");
    for (int n : lista) {
        // Asked between people, so nobody is left half done. Those not reached keep their older
        // date, and the next run takes them up.
        if (TGenThread::interrumpido())
            return;
        leer.setParameter("persona", n);
        leer.execute();
        const bool tiene = leer.fetch();
        const QVariant fecha = tiene ? leer.value(0) : QVariant();
        leer.closeCursor();
        // A row dated 1 April skips the run for April but not the one for May. A missing row or a
        // null date counts as due.
        if (tiene && !fecha.isNull() && db::wallClockOf(fecha) >= primero)
            continue;
        try {
            // The fee comes before the date: if it fails, the date does not move and the person is
            // computed again next time.
            CalcularCuotaPersona(n, Mes);
            // Chosen by whether the row exists, not by its date: a row with a null date must be
            // updated, since an insert would hit its key.
            db::Statement &escribir = tiene ? mover : IBCalculo;
            escribir.setParameter("persona", n);
            escribir.setParameter("fecha", primero);
            try {
                escribir.execute();
            } catch (const db::DatabaseError &e) {
                // Another desk computed the same person meanwhile and wrote the row first: its
                // row stands, and the run goes on.
                if (!otroLoCalculo(e))
                    throw;
            }
            commit();
        } catch (...) {
            // The run stops here, as it always did; the log says whose fee and why.
            const data::Refusal refusal = data::currentRefusal();
            sys::logFailure(QStringLiteral("Cuentas: cuota de la persona %1").arg(n),
                            refusal.silent ? QStringLiteral("cancelado") : refusal.message);
            throw;
        }
    }
}

void TEntidadPersonaCuenta::Inactivar(int Meses)
{
    if (!Active())
        Open();
    // Holds the controls for the whole run, as each person found moves the shared Query to another
    // row.
    const data::ControlsDisabled hold(Query);
    const QList<int> lista =
        numeros(kPersonasConInscripcion +
                QStringLiteral(" AND NOT EXISTS(SELECT * FROM Prestacion Pr WHERE Pr.instructor = "
                               "P.numero)"));
    for (int n : lista) {
        if (TGenThread::interrumpido())
            return;
        int meses = -1;
        invocar(movimientos(), "diffUltimoPago", Q_RETURN_ARG(int, meses), Q_ARG(int, n));
        // With a limit of 3, a last payment 3 months ago keeps the person active and one 4 months
        // ago does not. A person who never paid gives -1 and stays active for any limit from 0 up.
        if (Meses >= meses)
            continue;
        // The list comes from the database but the edit needs the row in Query; a person it does
        // not show is passed over.
        if (!Query->locate("numero", n))
            continue;
        Query->edit();
        Query->fieldByName("activa")->setValue(0);
        Query->post();
        // A post can fail without throwing, so the outcome is asked for here; the first failure
        // ends the run.
        if (lastChangeFailed())
            throw data::DataError(lastChangeError());
    }
}
