#include "modules/cuentas/EntidadMovimientoCC.h"

#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/Invocar.h"
#include "modules/personas/Cents.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

using namespace tolvana;
using db::FieldType;
using personas::Cents;
using personas::toCents;

TOLVANA_ENTITY_CLASS(TEntidadMovimientoCC)

namespace {

const QString kSaltoDeLinea = QStringLiteral("\r\n");

const QString kIndices[] = {
    QStringLiteral("CREATE INDEX ixMovimientoCuenta_automatico ON MovimientoCuenta "
                   "(persona,automatico);"),
    QStringLiteral("CREATE INDEX ixMovimientoCuenta_cuenta ON MovimientoCuenta "
                   "(cuenta,automatico);"),
};

QDateTime inicio(QDate Fecha)
{
    return db::wallClock(Fecha, QTime(0, 0));
}

} // namespace

TEntidadMovimientoCC::TEntidadMovimientoCC(QObject *Owner) : Base(Owner)
{
    QString first = Query->sqlLine(0);
    first.replace(QStringLiteral(" FROM MovimientoCuenta"),
                  QStringLiteral(",automatico,cuenta FROM MovimientoCuenta"));
    QStringList sql = Query->sql();
    sql[0] = first;
    Query->setSql(sql);
    data::Field *automatico = Query->addField("automatico", FieldType::Timestamp);
    automatico->setDisplayLabel(QStringLiteral("Generado Automáticamente"));
    automatico->setVisible(false);
    Query->addField("cuenta", FieldType::Integer)->setVisible(false);
}

TEntidadMovimientoCC::~TEntidadMovimientoCC() = default;

void TEntidadMovimientoCC::getCreateSQL(QStringList &List)
{
    Base::getCreateSQL(List);
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].startsWith(QLatin1String("PRIMARY"))) {
            List.insert(i, QStringLiteral("automatico TIMESTAMP,"));
            List.insert(i, QStringLiteral("cuenta INTEGER,"));
            break;
        }
    // The automatic entries are found by owner and date, and by the person paid for.
    const qsizetype at = List.indexOf(QStringLiteral("CREATE GENERATOR scMovimientoCuenta;"));
    List.insert(at, kIndices[1]);
    List.insert(at, kIndices[0]);
}

bool TEntidadMovimientoCC::TableDifferent()
{
    try {
        return Base::TableDifferent() ||
               !columnExists(QStringLiteral("MovimientoCuenta"), QStringLiteral("automatico")) ||
               !columnExists(QStringLiteral("MovimientoCuenta"), QStringLiteral("cuenta"));
    } catch (...) {
        return true;
    }
}

void TEntidadMovimientoCC::AlterTable()
{
    Base::AlterTable();
    db::Database &base = *Query->database();
    QStringList agregadas;
    try {
        // Each column committed on its own: Firebird refuses a later statement of the same
        // transaction that uses it.
        for (const char *column : {"automatico TIMESTAMP", "cuenta INTEGER"}) {
            const QString name = QString::fromLatin1(column).section(QLatin1Char(' '), 0, 0);
            if (columnExists(QStringLiteral("MovimientoCuenta"), name))
                continue;
            db::Transaction t(base);
            db::Statement::executeImmediate(
                base, t, QStringLiteral("ALTER TABLE MovimientoCuenta ADD %1").arg(column));
            t.commit();
            agregadas << name;
        }
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("MovimientoCuenta: alteración"),
                        QString::fromUtf8(e.what()));
        for (const QString &name : std::as_const(agregadas)) {
            try {
                db::Transaction t(base);
                db::Statement::executeImmediate(
                    base, t, QStringLiteral("ALTER TABLE MovimientoCuenta DROP %1").arg(name));
                t.commit();
            } catch (const std::exception &again) {
                sys::logFailure(QStringLiteral("MovimientoCuenta: alteración"),
                                QString::fromUtf8(again.what()));
            }
        }
        return;
    }
    // The indexes the automatic entries are found by; a database without them only runs slower.
    for (const QString &index : kIndices) {
        try {
            db::Transaction t(base);
            db::Statement::executeImmediate(base, t, index);
            t.commit();
        } catch (const std::exception &) {
            // Already there.
        }
    }
}

void TEntidadMovimientoCC::Validate()
{
    Base::Validate();
    const bool usuario = Query->findField(QStringLiteral("usuario")) != nullptr;
    ABMObject->setInsertSql(
        {usuario ? QStringLiteral(
                       "INSERT INTO MovimientoCuenta (numero,persona,fecha,credito,cobrado,"
                       "debito,concepto,usuario,automatico,cuenta) VALUES(:numero,:persona,"
                       ":fecha,:credito,:cobrado,:debito,:concepto,:usuario,:automatico,:cuenta)")
                 : QStringLiteral("INSERT INTO MovimientoCuenta (numero,persona,fecha,credito,"
                                  "cobrado,debito,concepto,automatico,cuenta) VALUES(:numero,"
                                  ":persona,:fecha,:credito,:cobrado,:debito,:concepto,"
                                  ":automatico,:cuenta)")});
}

void TEntidadMovimientoCC::QueryAfterInsert(data::Dataset &DataSet)
{
    Base::QueryAfterInsert(DataSet);
    DataSet.fieldByName("automatico")->clear();
    DataSet.fieldByName("cuenta")->setValue(DataSet.fieldByName("persona")->value());
}

// ---------------------------------------------------------------- the automatic entries

void TEntidadMovimientoCC::filtrar(const QString &Condicion,
                                   const QList<QPair<QString, QVariant>> &Defaults)
{
    // Filtered before it opens: the whole table is never read.
    ApplyFilter(Condicion, Query, FCurrentFilter);
    FCurrentFilter = Condicion;
    FCurrentFilters = Defaults;
    if (!Active())
        Open();
}

int TEntidadMovimientoCC::buscarEntrada(int Persona, const QDateTime &Automatico,
                                        const QString &Cuenta, int Otra)
{
    // Through the owner's index: a filter on the entity would run in its sort order's index
    // over the whole table.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(QStringLiteral("SELECT numero FROM MovimientoCuenta WHERE persona = :p AND "
                              "automatico = :f%1 ORDER BY numero")
                   .arg(Cuenta));
    st.setParameter("p", Persona);
    st.setParameter("f", Automatico);
    if (st.hasParameter(QStringLiteral("c")))
        st.setParameter("c", Otra);
    st.execute();
    const int numero = st.fetch() ? st.value(0).toInt() : 0;
    st.closeCursor();
    return numero;
}

void TEntidadMovimientoCC::filtrarEntrada(int Numero,
                                          const QList<QPair<QString, QVariant>> &Defaults)
{
    filtrar(QStringLiteral("numero = %1").arg(Numero > 0 ? Numero : -1), Defaults);
}

void TEntidadMovimientoCC::editarOInsertar(const QDateTime &Automatico)
{
    Query->first();
    if (Query->isEmpty()) {
        Query->append();
        Query->fieldByName("automatico")->setValue(Automatico);
    } else {
        Query->edit();
    }
}

void TEntidadMovimientoCC::postear()
{
    Query->post();
    if (lastChangeFailed())
        throw data::DataError(lastChangeError());
}

void TEntidadMovimientoCC::actualizarCuota(int Persona, int Cuenta, int Mes, double Monto,
                                           const QString &Detalle)
{
    const QDateTime fecha = inicio(cuentas::fechaCuota(Mes));
    const bool propia = Cuenta < 1 || Cuenta == Persona;
    const data::ControlsDisabled hold(Query);
    const CambioDelSistema sistema(*this);
    // The person's own entry, never one he carries for a person he pays for.
    filtrarEntrada(
        buscarEntrada(Persona, fecha, QStringLiteral(" AND (cuenta = :p OR cuenta IS NULL)")),
        {{QStringLiteral("persona"), Persona}, {QStringLiteral("automatico"), fecha}});
    editarOInsertar(fecha);
    Query->fieldByName("debito")->setValue(Monto);
    Query->fieldByName("cuenta")->setValue(Persona);
    if (propia) {
        // An entry another account carried until now owes again.
        Query->fieldByName("cobrado")->setValue(0.0);
        Query->fieldByName("credito")->setValue(0.0);
        Query->fieldByName("concepto")->setValue(Detalle);
    } else {
        Query->fieldByName("credito")->setValue(Monto);
        Query->fieldByName("cobrado")->setValue(Monto);
        Query->fieldByName("concepto")
            ->setValue(QStringLiteral("[Débito en cuenta asociada ") + NombreDeCuenta(Cuenta) +
                       QStringLiteral("]") + kSaltoDeLinea + Detalle);
    }
    postear();
    if (propia)
        return;
    filtrarEntrada(buscarEntrada(Cuenta, fecha, QStringLiteral(" AND cuenta = :c"), Persona),
                   {{QStringLiteral("persona"), Cuenta},
                    {QStringLiteral("automatico"), fecha},
                    {QStringLiteral("cuenta"), Persona}});
    editarOInsertar(fecha);
    Query->fieldByName("debito")->setValue(Monto);
    Query->fieldByName("concepto")
        ->setValue(QStringLiteral("[Débito desde cuenta asociada ") + NombreDeCuenta(Persona) +
                   QStringLiteral("]") + kSaltoDeLinea + Detalle);
    Query->fieldByName("cuenta")->setValue(Persona);
    postear();
}

void TEntidadMovimientoCC::actualizarCobro(int Persona, int Mes, double Monto,
                                           const QString &Detalle)
{
    const QDateTime fecha = inicio(cuentas::fechaCobro(Mes));
    const data::ControlsDisabled hold(Query);
    const CambioDelSistema sistema(*this);
    filtrarEntrada(buscarEntrada(Persona, fecha),
                   {{QStringLiteral("persona"), Persona}, {QStringLiteral("automatico"), fecha}});
    editarOInsertar(fecha);
    Query->fieldByName("credito")->setValue(Monto);
    Query->fieldByName("cobrado")->setValue(Monto);
    Query->fieldByName("concepto")->setValue(Detalle);
    postear();
}

double TEntidadMovimientoCC::cuotaPaga(int Persona, int Mes)
{
    const QDateTime fecha = inicio(cuentas::fechaCuota(Mes));
    // What the account owes for the month: its own fee and those it carries for the persons it
    // pays for.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare("SELECT debito, credito FROM MovimientoCuenta WHERE persona = :p AND "
               "automatico = :f");
    st.setParameter("p", Persona);
    st.setParameter("f", fecha);
    st.execute();
    Cents due = 0;
    while (st.fetch())
        due += toCents(st.value(0)) - toCents(st.value(1));
    st.closeCursor();
    if (due <= 0)
        return 0.0;
    // What it paid by hand this calendar month, in the order it was entered.
    const QDate today = cuentas::hoy();
    const QDate primero(today.year(), today.month(), 1);
    st.prepare("SELECT credito, debito FROM MovimientoCuenta WHERE persona = :p AND fecha >= :a "
               "AND fecha < :b AND automatico IS NULL ORDER BY fecha, numero");
    st.setParameter("p", Persona);
    st.setParameter("a", inicio(primero));
    st.setParameter("b", inicio(primero.addMonths(1)));
    st.execute();
    Cents sum = 0;
    while (sum < due && st.fetch())
        sum += toCents(st.value(0)) - toCents(st.value(1));
    st.closeCursor();
    return sum >= due ? personas::fromCents(due) : 0.0;
}

int TEntidadMovimientoCC::diffUltimoPago(int Persona)
{
    // The accounts that carry the person's latest fee pay for him: only their payments count,
    // so he stops being up to date when they stop paying.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(
        "SELECT MAX(M.fecha) FROM MovimientoCuenta M WHERE M.credito > 0 AND M.automatico IS NULL "
        "AND M.persona IN (SELECT C.persona FROM MovimientoCuenta C WHERE C.cuenta = :p AND "
        "C.persona <> :p AND C.debito > 0 AND C.automatico = (SELECT MAX(U.automatico) FROM "
        "MovimientoCuenta U WHERE U.persona = :p AND EXTRACT(DAY FROM U.automatico) = 1))");
    st.setParameter("p", Persona);
    st.execute();
    QVariant ultimo = st.fetch() ? st.value(0) : QVariant();
    st.closeCursor();
    db::Statement pagador(*Query->database(), *Query->transaction());
    pagador.prepare(
        "SELECT COUNT(*) FROM MovimientoCuenta C WHERE C.cuenta = :p AND C.persona <> :p AND "
        "C.debito > 0 AND C.automatico = (SELECT MAX(U.automatico) FROM MovimientoCuenta U "
        "WHERE U.persona = :p AND EXTRACT(DAY FROM U.automatico) = 1)");
    pagador.setParameter("p", Persona);
    pagador.execute();
    const bool llevada = pagador.fetch() && pagador.value(0).toInt() > 0;
    pagador.closeCursor();
    if (!llevada) {
        db::Statement propio(*Query->database(), *Query->transaction());
        propio.prepare("SELECT MAX(fecha) FROM MovimientoCuenta WHERE persona = :p AND "
                       "credito > 0 AND automatico IS NULL");
        propio.setParameter("p", Persona);
        propio.execute();
        ultimo = propio.fetch() ? propio.value(0) : QVariant();
        propio.closeCursor();
    }
    if (ultimo.isNull() || !ultimo.isValid())
        return -1;
    const QDate fecha = ultimo.toDateTime().date();
    const QDate today = cuentas::hoy();
    return (today.year() - fecha.year()) * 12 + today.month() - fecha.month();
}

QString TEntidadMovimientoCC::NombreDeCuenta(int Numero)
{
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare("SELECT apellido,nombre FROM Persona WHERE numero=:n");
    st.setParameter("n", Numero);
    st.execute();
    QString nombre;
    if (st.fetch())
        nombre = TEntidadPersona::nombreCompleto(st.value(0).toString().trimmed(),
                                                 st.value(1).toString().trimmed());
    st.closeCursor();
    if (nombre.isEmpty())
        return QString::number(Numero);
    return nombre;
}

// ---------------------------------------------------------------- the fee settlement

int TEntidadMovimientoCC::mesDe(data::Dataset &DataSet) const
{
    const data::Field *fecha = DataSet.fieldByName("fecha");
    return fecha->isNull() ? cuentas::hoy().month() : fecha->asDate().month();
}

double TEntidadMovimientoCC::cuotaPagaSegunda(int Persona, int Mes)
{
    double paga = 0.0;
    invocar(FMovimientos.get(this), "cuotaPaga", Q_RETURN_ARG(double, paga), Q_ARG(int, Persona),
            Q_ARG(int, Mes));
    return paga;
}

void TEntidadMovimientoCC::QueryBeforePost(data::Dataset &DataSet)
{
    // Only a payment entered by hand can settle a fee; the runs' own entries are not asked.
    FCuotaImpaga = false;
    if (DataSet.fieldByName("automatico")->isNull() && !DataSet.fieldByName("persona")->isNull())
        FCuotaImpaga = !(
            cuotaPagaSegunda(int(DataSet.fieldByName("persona")->asInteger()), mesDe(DataSet)) > 0);
    Base::QueryBeforePost(DataSet);
}

void TEntidadMovimientoCC::QueryAfterPost(data::Dataset &DataSet)
{
    Base::QueryAfterPost(DataSet);
    if (!FCuotaImpaga || lastChangeFailed())
        return;
    FCuotaImpaga = false;
    const int mes = mesDe(DataSet);
    if (cuotaPagaSegunda(int(DataSet.fieldByName("persona")->asInteger()), mes) > 0)
        cuentas::recalcularPagos(mes);
}
