/*
 * Adds a paying account to each enrolment and keeps the fees in step with what is stored. A posted
 * or deleted enrolment ends in recalcular, which has the Persona entity work the fee out again;
 * the first enrolment of a person can also add a debit through the MovimientoCuenta entity. The
 * delete of a parent record takes two steps: the before hook reads who is affected and what was
 * paid while the rows still exist, and the after hook hands those facts to a queued call that
 * writes once the outcome is known. The members filled by a before hook are emptied by its after
 * hook, so each set of facts serves one change only.
 */
#include "modules/cuentas/EntidadInscripcionCuenta.h"

#include "modules/cuentas/AjustesCuentas.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/CobrosConservados.h"
#include "modules/cuentas/CuotasCubiertas.h"
#include "modules/cuentas/Invocar.h"
#include "modules/cuentas/MontosInscripcion.h"
#include "modules/personas/Cents.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadInscripcionCuenta)

TEntidadInscripcionCuenta::TEntidadInscripcionCuenta(QObject *Owner) : TEntidadInscripcion(Owner)
{
    // Only the first line of the base query is replaced; its other lines stay as they are. The
    // column list has to name the base's columns as well as cuenta.
    QStringList sql = Query->sql();
    sql[0] = QStringLiteral("SELECT persona,prestacion,precio,porcentaje,desde,hasta, notas, "
                            "cuenta FROM Inscripcion");
    Query->setSql(sql);
    Query->addField("cuenta", FieldType::Integer)->setDisplayLabel(QStringLiteral("Cuenta"));
    // Not a column of the SELECT: QueryCalcFields fills it from cuenta.
    Query->addField("NombreCuenta", FieldType::VarChar, data::FieldKind::Calculated, 80)
        ->setDisplayLabel(QStringLiteral("Cuenta"));
}

TEntidadInscripcionCuenta::~TEntidadInscripcionCuenta() = default;

void TEntidadInscripcionCuenta::getCreateSQL(QStringList &List)
{
    TEntidadInscripcion::getCreateSQL(List);
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].startsWith(QLatin1String("PRIMARY"))) {
            // The column goes in front of the PRIMARY line, so it falls inside the table's column
            // list. The insert moves PRIMARY to i + 1, where the next turn would find it again, so
            // the loop has to stop here.
            List.insert(i, QStringLiteral("cuenta INTEGER,"));
            break;
        }
    cuentas::lineasCobrosConservados(List);
}

bool TEntidadInscripcionCuenta::TableDifferent()
{
    try {
        return TEntidadInscripcion::TableDifferent() ||
               !columnExists(QStringLiteral("Inscripcion"), QStringLiteral("cuenta"));
    } catch (...) {
        // A catalogue that cannot be read counts as a table that differs.
        return true;
    }
}

void TEntidadInscripcionCuenta::AlterTable()
{
    TEntidadInscripcion::AlterTable();
    try {
        if (columnExists(QStringLiteral("Inscripcion"), QStringLiteral("cuenta")))
            return;
        db::Database &base = *Query->database();
        db::Transaction t(base);
        // Committed in a transaction of its own, before the table of the kept shares is dealt with
        // below.
        db::Statement::executeImmediate(base, t, "ALTER TABLE Inscripcion ADD cuenta INTEGER");
        t.commit();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("Inscripcion: alteración"), QString::fromUtf8(e.what()));
    }
    // A database made before the kept shares gets their table here, or at the first delete
    // that keeps some.
    cuentas::asegurarCobrosConservados(*Query->database());
}

void TEntidadInscripcionCuenta::LookupData(int Index, data::Field *&CodeField,
                                           data::Field *&DescriptionField, QString &LookupClase,
                                           QString &LookupKeyName, QString &LookupDescriptionName,
                                           int &DependsOn)
{
    TEntidadInscripcion::LookupData(Index, CodeField, DescriptionField, LookupClase, LookupKeyName,
                                    LookupDescriptionName, DependsOn);
    // The account is itself a Persona: the chosen numero goes to cuenta and the full name to
    // NombreCuenta. The base has run first, so for this index its answers are overwritten, except
    // DependsOn, which keeps what the base gave.
    if (Index == 2) {
        CodeField = Query->fieldByName("cuenta");
        DescriptionField = Query->fieldByName("NombreCuenta");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    }
}

void TEntidadInscripcionCuenta::Validate()
{
    TEntidadInscripcion::Validate();
    // Builds on the statement the base has just set, so the base call must come first. For example
    // "notas=:notas WHERE persona=..." becomes "notas=:notas,cuenta =:cuenta WHERE persona=...".
    // The replacement needs a blank on both sides of WHERE.
    QString modify = ABMObject->modifySql().join(QLatin1Char('\n'));
    modify.replace(QStringLiteral(" WHERE "), QStringLiteral(",cuenta =:cuenta WHERE "));
    ABMObject->setModifySql({modify});
    // Replaces the base's insert whole: a column added to the base's statement has to be added
    // here too.
    ABMObject->setInsertSql(
        {"INSERT INTO Inscripcion (persona,prestacion,precio,porcentaje,desde,hasta,notas,cuenta) "
         "VALUES(:persona,:prestacion,:precio,:porcentaje,:desde,:hasta,:notas,:cuenta)"});
    // A deleted person's enrolments go with him; those he paid for are paid by their own persons.
    QStringList persona = prePosABM(QStringLiteral("Persona"), data::UpdateKind::Delete, true);
    // Added behind the statements the base already runs for a deleted person. Once cuenta is NULL
    // nothing tells which enrolments he paid for, so afectadosPorBorrado has to read them before
    // this runs.
    persona << QStringLiteral(";")
            << QStringLiteral("UPDATE Inscripcion SET cuenta = NULL WHERE cuenta = :Old_numero");
    AddPrePosABM(QStringLiteral("Persona"), &persona, data::UpdateKind::Delete, true);
}

QList<int> TEntidadInscripcionCuenta::afectadosPorBorrado(data::Dataset &DataSet)
{
    // The hook receives just a dataset, so the parent's class is found by looking for the parent
    // that owns it, through its query or its source. With no match clase stays empty and nothing
    // is collected.
    QString clase;
    for (int i = 0; i < updateParentCount() && clase.isEmpty(); ++i)
        if (TRelatedDataEntity *p = getUpdateParent(i);
            p && (p->Query == &DataSet || p->Source->dataset() == &DataSet))
            clase = p->clase();
    const data::Field *numero = DataSet.findField("numero");
    if (!numero || !Query->hasDatabase())
        return {};
    // The old value is the key as stored, which is the one the rows refer to even if the field was
    // edited before the delete.
    const QVariant n = numero->hasOldValue() ? numero->oldValue() : numero->value();
    QList<int> personas;
    const char *sql = nullptr;
    if (clase == QLatin1String("Persona")) {
        // The deleted person is in the list even when he pays for nobody, so
        // AfterParentUpdateRecord does not stop at an empty list and what he paid is still
        // handled.
        personas << n.toInt();
        // Read while the account's entries are still its own: what it paid of the fees it
        // carries this month stays paid.
        const int mes = cuentas::hoy().month();
        // Account and month are kept together: the writing happens later, and must go to the month
        // in which the payments were read even if the calendar has moved on by then.
        FBorrada = n.toInt();
        FMesBorrado = mes;
        const QList<cuentas::CuotaCubierta> cubiertas = cuentas::cuotasCubiertas(
            *Query->database(), *Query->transaction(), n.toInt(), cuentas::fechaCuota(mes));
        // An account settled for the month had the instructors paid their shares of every fee it
        // carries: they stay paid.
        double paga = 0.0;
        invocar(FMovimientos.get(this), "cuotaPaga", Q_RETURN_ARG(double, paga),
                Q_ARG(int, n.toInt()), Q_ARG(int, mes));
        // cuotaPaga gives the month's whole debt once the payments reach it, and 0 before. With a
        // debt of 500, payments of 300 and 200 give 500, but 300 alone gives 0: then no shares are
        // kept, though part of the fees may still count as covered.
        if (paga > 0)
            FConservados = cuentas::cobrosDeCuenta(*Query->database(), *Query->transaction(),
                                                   n.toInt(), cuentas::fechaCuota(mes));
        if (!cubiertas.isEmpty()) {
            // His name is gone with him once the delete is stored.
            QString nombre;
            // Asked after the delete, NombreDeCuenta would find no row and give the number as
            // text, which would then stand in the credit's concept.
            invocar(FMovimientos.get(this), "NombreDeCuenta", Q_RETURN_ARG(QString, nombre),
                    Q_ARG(int, n.toInt()));
            for (const cuentas::CuotaCubierta &c : cubiertas)
                FCubiertas << Cubierta{c.persona, n.toInt(), mes, c.monto, nombre, c.detalle};
        }
        // DISTINCT because one person may have several enrolments on the same account. The deleted
        // person is left out here since he is already in the list.
        sql = "SELECT DISTINCT persona FROM Inscripcion WHERE cuenta = :n AND persona <> :n";
    } else if (clase == QLatin1String("Prestacion")) {
        sql = "SELECT DISTINCT persona FROM Inscripcion WHERE prestacion = :n";
    } else {
        return {};
    }
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(sql);
    st.setParameter("n", n);
    st.execute();
    while (st.fetch())
        personas << st.value(0).toInt();
    st.closeCursor();
    return personas;
}

void TEntidadInscripcionCuenta::BeforeParentUpdateRecord(data::Dataset &DataSet,
                                                         data::UpdateKind UpdateKind,
                                                         data::UpdateAction &UpdateAction)
{
    // Starts from nothing each time: what an earlier update left behind, if its after hook never
    // ran, would otherwise be taken for this one's.
    FAfectados.clear();
    FCubiertas.clear();
    FConservados.clear();
    // FMesBorrado needs no reset, as it is used only when FBorrada is above zero.
    FBorrada = 0;
    TEntidadInscripcion::BeforeParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
    // The base may have refused the delete by now, and then nothing is read. For inserts and edits
    // the lists stay empty, which makes the after hook return early.
    if (UpdateKind == data::UpdateKind::Delete && UpdateAction != data::UpdateAction::Abort)
        FAfectados = afectadosPorBorrado(DataSet);
}

void TEntidadInscripcionCuenta::AfterParentUpdateRecord(data::Dataset &DataSet,
                                                        data::UpdateKind UpdateKind,
                                                        data::UpdateAction UpdateAction)
{
    TEntidadInscripcion::AfterParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
    // Moved into locals that the queued call copies: a second delete made before that call runs
    // fills the members anew without touching these.
    const QList<int> personas = std::exchange(FAfectados, {});
    const QList<Cubierta> cubiertas = std::exchange(FCubiertas, {});
    const QList<cuentas::CobroConservado> conservados = std::exchange(FConservados, {});
    const int borrada = std::exchange(FBorrada, 0);
    const int mes = FMesBorrado;
    if (personas.isEmpty() || UpdateAction != data::UpdateAction::Applied)
        return;
    // Once the parent's delete is committed or rolled back: the fees follow what is stored, and
    // what a deleted account paid is kept only when it is gone.
    QMetaObject::invokeMethod(
        this,
        [this, personas, cubiertas, conservados, borrada, mes] {
            // Runs in a later turn of the event loop, and not at all if this object is destroyed
            // first. borrada is 0 when a Prestacion was deleted, which has no payments to keep.
            if (borrada > 0 && (!cubiertas.isEmpty() || !conservados.isEmpty()))
                conservarLoPagado(borrada, mes, cubiertas, conservados);
            for (int persona : personas) {
                try {
                    recalcular(persona);
                } catch (...) {
                    // Caught person by person, so one failed fee does not stop the others and no
                    // exception escapes into the event loop.
                    const data::Refusal refusal = data::currentRefusal();
                    sys::logFailure(QStringLiteral("Cuentas: cuota de la persona %1").arg(persona),
                                    refusal.silent ? QStringLiteral("cancelado") : refusal.message);
                }
            }
        },
        Qt::QueuedConnection);
}

void TEntidadInscripcionCuenta::CleanCalculatedFields()
{
    TEntidadInscripcion::CleanCalculatedFields();
    // Shown again after the base's cleaning, because QueryCalcFields gives no name to a hidden
    // field.
    Query->fieldByName("NombreCuenta")->setVisible(true);
}

void TEntidadInscripcionCuenta::QueryCalcFields(data::Dataset &DataSet)
{
    TEntidadInscripcion::QueryCalcFields(DataSet);
    data::Field *nombre = DataSet.fieldByName("NombreCuenta");
    const data::Field *cuenta = DataSet.fieldByName("cuenta");
    if (!nombre->isVisible() || getFieldLookup(nombre))
        return;
    if (cuenta->isNull() || !Query->hasDatabase()) {
        nombre->clear();
        return;
    }
    const qint64 key = cuenta->asInteger();
    // Each account's name is read once and kept as long as this object lives, so a long list does
    // not run one query per row. An account with no Persona row is remembered too, as an empty
    // name.
    auto known = FNombresCuenta.constFind(key);
    if (known == FNombresCuenta.constEnd()) {
        db::Statement st(*Query->database(), *Query->transaction());
        st.prepare("SELECT apellido, nombre FROM Persona WHERE numero = :n");
        st.setParameter("n", key);
        st.execute();
        const QString text = st.fetch()
                                 ? TEntidadPersona::nombreCompleto(st.value(0).toString().trimmed(),
                                                                   st.value(1).toString().trimmed())
                                 : QString();
        st.closeCursor();
        known = FNombresCuenta.insert(key, text);
    }
    nombre->setValue(*known);
}

// ---------------------------------------------------------------- amounts

void TEntidadInscripcionCuenta::montoMotivoCuota(int Persona, int Mes, TCuotasInscripcion *Cuotas)
{
    // Cuotas is dereferenced, so it must not be null; the caller owns it.
    cuentas::montoMotivoCuota(*Query->database(), *Query->transaction(), Persona, Mes, *Cuotas);
}

void TEntidadInscripcionCuenta::montoMotivoCobro(int Persona, int Mes, TCuotasInscripcion *Cobros)
{
    cuentas::montoMotivoCobro(
        *Query->database(), *Query->transaction(), Persona, Mes,
        [this](int Cuenta, int M) {
            // Handed over as a function, so the calculation can ask whether an account settled a
            // month without knowing the movements entity. 0 means not settled.
            double paga = 0.0;
            invocar(FMovimientos.get(this), "cuotaPaga", Q_RETURN_ARG(double, paga),
                    Q_ARG(int, Cuenta), Q_ARG(int, M));
            return paga;
        },
        *Cobros);
}

// ---------------------------------------------------------------- posts

void TEntidadInscripcionCuenta::QueryBeforePost(data::Dataset &DataSet)
{
    data::Field *cuenta = DataSet.fieldByName("cuenta");
    // Paying for oneself has a single stored form, NULL. Person 12 with account 12 is saved
    // without account, so queries that look for other payers do not find him.
    if (!cuenta->isNull() && cuenta->value() == DataSet.fieldByName("persona")->value())
        cuenta->clear();
    const QDate desde = db::wallClockOf(DataSet.fieldByName("desde")->value()).date();
    const QDate today = cuentas::hoy();
    // Decided before the post, while the state still says Insert. With today 20 May, an enrolment
    // starting 3 May can be charged, while one starting 28 April is not.
    FInsertInscripcion = DataSet.state() == data::DatasetState::Insert &&
                         personas::toCents(cuentas::montoInscripcion()) > 0 &&
                         desde.year() == today.year() && desde.month() == today.month();
    TEntidadInscripcion::QueryBeforePost(DataSet);
}

void TEntidadInscripcionCuenta::QueryAfterPost(data::Dataset &DataSet)
{
    // Taken and cleared before the failure check, so a refused post leaves no charge waiting for
    // the next one.
    const bool cobrar = std::exchange(FInsertInscripcion, false);
    TEntidadInscripcion::QueryAfterPost(DataSet);
    if (lastChangeFailed())
        return;
    const QVariant persona = DataSet.fieldByName("persona")->value();
    if (cobrar)
        cobrarInscripcion(persona);
    recalcular(persona);
}

void TEntidadInscripcionCuenta::QueryBeforeDelete(data::Dataset &DataSet)
{
    // Read now because after the delete the dataset no longer stands on this record.
    FPersonaBorrada = DataSet.fieldByName("persona")->value();
    TEntidadInscripcion::QueryBeforeDelete(DataSet);
}

void TEntidadInscripcionCuenta::QueryAfterDelete(data::Dataset &DataSet)
{
    TEntidadInscripcion::QueryAfterDelete(DataSet);
    // A deleted enrolment leaves no fee behind.
    const QVariant persona = std::exchange(FPersonaBorrada, QVariant());
    // A refused delete leaves the enrolment, and so its fee, as they were.
    if (!lastChangeFailed())
        recalcular(persona);
}

void TEntidadInscripcionCuenta::cobrarInscripcion(const QVariant &Persona)
{
    // A failure here loses only the fee's entry: the enrolment is stored.
    try {
        db::Statement IBCIns(*Query->database(), *Query->transaction());
        IBCIns.prepare("SELECT COUNT(*) FROM Inscripcion WHERE persona=:persona");
        IBCIns.setParameter("persona", Persona);
        IBCIns.execute();
        // The new enrolment is already stored and counts itself: 1 means it is the person's only
        // one, 2 or more that he had others. Someone whose earlier enrolments were all deleted
        // counts as new again.
        const bool primera = IBCIns.fetch() && IBCIns.value(0).toInt() == 1;
        IBCIns.closeCursor();
        if (!primera)
            return;
        TDataEntity *movimientos = FMovimientos.get(this);
        if (!movimientos->Active())
            movimientos->Open();
        movimientos->Query->append();
        movimientos->Query->fieldByName("persona")->setValue(Persona);
        movimientos->Query->fieldByName("debito")->setValue(cuentas::montoInscripcion());
        movimientos->Query->fieldByName("concepto")->setValue(QStringLiteral("Inscripción"));
        movimientos->Query->post();
        // post reports a refusal through lastChangeFailed; it is turned into an exception so that
        // every failure goes through the same logging and clean-up below.
        if (movimientos->lastChangeFailed())
            throw data::DataError(movimientos->lastChangeError());
    } catch (...) {
        const data::Refusal refusal = data::currentRefusal();
        sys::logFailure(QStringLiteral("Inscripción: monto de inscripción"), refusal.message);
        // The movements entity is used by other methods here too: a half-entered record left in it
        // would get in the way of their next entry.
        if (TDataEntity *movimientos = FMovimientos.get(this);
            movimientos->Query->state() != data::DatasetState::Browse)
            movimientos->Query->cancel();
    }
}

void TEntidadInscripcionCuenta::conservarLoPagado(int Cuenta, int Mes,
                                                  const QList<Cubierta> &Cubiertas,
                                                  const QList<cuentas::CobroConservado> &Cobros)
{
    // Reads the exception being handled, so it may be called only from inside a catch block.
    const auto fallo = [](const QString &Que) {
        const data::Refusal refusal = data::currentRefusal();
        sys::logFailure(Que, refusal.silent ? QStringLiteral("cancelado") : refusal.message);
    };
    try {
        // A delete whose commit failed left the account in place: nothing of it is kept.
        if (personaExiste(Cuenta))
            return;
    } catch (...) {
        // When it cannot be known whether the account is gone, nothing is written, the same as
        // when it is still there.
        fallo(QStringLiteral("Cuentas: cuenta borrada %1").arg(Cuenta));
        return;
    }
    try {
        // The shares and each credit below are tried separately, so one that fails is logged and
        // the rest are still written.
        cuentas::conservarCobros(*Query->database(), Cuenta, cuentas::fechaCuota(Mes), Cobros);
    } catch (...) {
        fallo(QStringLiteral("Cuentas: pagos conservados de la cuenta %1").arg(Cuenta));
    }
    for (const Cubierta &c : Cubiertas) {
        try {
            // Adds a credit beside the person's own entry. If the account had covered 300 of a fee
            // of 500, the person owes the 500 again and this 300 leaves him 200 to pay.
            invocar(FMovimientos.get(this), "acreditarCuotaCubierta", Q_ARG(int, c.persona),
                    Q_ARG(int, c.cuenta), Q_ARG(int, c.mes),
                    Q_ARG(double, ::personas::fromCents(c.monto)), Q_ARG(QString, c.nombreCuenta),
                    Q_ARG(QString, c.detalle));
        } catch (...) {
            fallo(QStringLiteral("Cuentas: cuota pagada de la persona %1").arg(c.persona));
        }
    }
}

bool TEntidadInscripcionCuenta::personaExiste(int Numero)
{
    // The delete's transaction as it stands after its commit, or after the rollback of a
    // commit that failed.
    Query->transaction()->ensureActive();
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare("SELECT COUNT(*) FROM Persona WHERE numero = :n");
    st.setParameter("n", Numero);
    st.execute();
    // COUNT gives one row even when nobody matches, so it is the value that tells and not the
    // fetch.
    const bool existe = st.fetch() && st.value(0).toInt() > 0;
    st.closeCursor();
    return existe;
}

void TEntidadInscripcionCuenta::recalcular(const QVariant &Persona)
{
    // Nothing to do without a person, as when the deleted record had none.
    if (!Persona.isValid() || Persona.isNull())
        return;
    // Called by name at run time: the compiler does not notice if the method is renamed or its
    // argument types change. No month is passed.
    invocar(Fpersonas.get(this), "ForzarCalculoCuota", Q_ARG(int, Persona.toInt()));
}

void TEntidadInscripcionCuenta::PreciosLlevados(const QList<int> &Personas)
{
    // Unlike in the queued call after a parent's delete, a failure here goes to the caller and the
    // persons after it are not recomputed.
    for (int persona : Personas)
        recalcular(persona);
}
