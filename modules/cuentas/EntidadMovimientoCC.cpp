#include "modules/cuentas/EntidadMovimientoCC.h"

#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/ConfigCuentas.h"
#include "modules/cuentas/Invocar.h"
#include "modules/personas/Cents.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

#include <QThread>

using namespace tolvana;
using db::FieldType;
using personas::Cents;
using personas::toCents;

TOLVANA_ENTITY_CLASS(TEntidadMovimientoCC)

namespace {

const QString kSaltoDeLinea = QStringLiteral("\r\n");

struct Indice
{
    const char *nombre;
    QString sql;
};

// The automatic entries are found by owner and date, and by the person paid for.
const Indice kIndices[] = {
    {"IXMOVIMIENTOCUENTA_AUTOMATICO",
     QStringLiteral("CREATE INDEX ixMovimientoCuenta_automatico ON MovimientoCuenta "
                    "(persona,automatico);")},
    {"IXMOVIMIENTOCUENTA_CUENTA",
     QStringLiteral("CREATE INDEX ixMovimientoCuenta_cuenta ON MovimientoCuenta "
                    "(cuenta,automatico);")},
};

// The key of an automatic entry: owner, paying account and date, in a text of fixed form
// (digits and the engine's own timestamp form, whatever the language of the client); NULL for
// the movements entered by hand and for those without owner (a deleted person's, history no run
// writes again), which stay free. It is kept in its own column by a trigger and made unique by a
// plain index on that column.
const QString kColumnaClave = QStringLiteral("clave VARCHAR(48)");
const char *const kDisparador = "TGMOVIMIENTOCUENTA_CLAVE";
const char *const kClave = "UXMOVIMIENTOCUENTA_CLAVE";
// The key made by an earlier version, over an expression: replaced by the column's.
const char *const kClaveAnterior = "UXMOVIMIENTOCUENTA_AUTOMATICA";

QString valorClave(const QString &Fila)
{
    return QStringLiteral("CASE WHEN %1automatico IS NULL OR COALESCE(%1persona, 0) = 0 THEN "
                          "NULL ELSE "
                          "CAST(%1persona AS VARCHAR(11)) || '/' || "
                          "CAST(COALESCE(%1cuenta, %1persona) AS VARCHAR(11)) || '/' || "
                          "CAST(%1automatico AS VARCHAR(24)) END")
        .arg(Fila);
}

// The trigger's body, as the catalogue keeps it.
QString cuerpoDisparador()
{
    return QStringLiteral("AS BEGIN NEW.clave = %1; END").arg(valorClave(QStringLiteral("NEW.")));
}

QString crearDisparador()
{
    // One line: the table definition ends a statement at the line that holds ";".
    return QStringLiteral("CREATE OR ALTER TRIGGER tgMovimientoCuenta_clave FOR MovimientoCuenta "
                          "ACTIVE BEFORE INSERT OR UPDATE POSITION 0 %1;")
        .arg(cuerpoDisparador());
}

const QString kCrearClave =
    QStringLiteral("CREATE UNIQUE INDEX uxMovimientoCuenta_clave ON MovimientoCuenta (clave);");

// Times the writer that lost a race for an automatic entry reads it again, and the pause between.
constexpr int kIntentos = 200;
// isc_no_dup: a unique index (not a constraint) refused the value.
constexpr long kDuplicado = 335544349;
constexpr int kPausaMs = 10;

// Whether the catalogue holds what Sql asks for (":n" the name) on MovimientoCuenta.
bool enCatalogo(db::Database &Base, const char *Sql, const QString &Nombre)
{
    db::Transaction t(Base);
    t.setReadOnly(true);
    t.start();
    db::Statement st(Base, t);
    st.prepare(Sql);
    st.setParameter("n", Nombre);
    st.execute();
    const bool existe = st.fetch() && st.value(0).toInt() > 0;
    st.closeCursor();
    t.commit();
    return existe;
}

bool indiceExiste(db::Database &Base, const char *Nombre, bool Unico = false)
{
    return enCatalogo(Base,
                      Unico ? "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :n AND "
                              "RDB$RELATION_NAME = 'MOVIMIENTOCUENTA' AND RDB$UNIQUE_FLAG = 1 AND "
                              "COALESCE(RDB$INDEX_INACTIVE, 0) = 0"
                            : "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :n AND "
                              "RDB$RELATION_NAME = 'MOVIMIENTOCUENTA'",
                      QString::fromLatin1(Nombre));
}

bool columnaExiste(db::Database &Base, const QString &Nombre)
{
    return enCatalogo(Base,
                      "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                      "'MOVIMIENTOCUENTA' AND TRIM(RDB$FIELD_NAME) = :n",
                      Nombre.toUpper());
}

// The trigger is there, active, and keeps the key as this version does (an earlier one also
// keyed the movements without owner).
bool disparadorAlDia(db::Database &Base)
{
    db::Transaction t(Base);
    t.setReadOnly(true);
    t.start();
    db::Statement st(Base, t);
    st.prepare("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :n AND "
               "RDB$RELATION_NAME = 'MOVIMIENTOCUENTA' AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0");
    st.setParameter("n", QString::fromLatin1(kDisparador));
    st.execute();
    const bool alDia = st.fetch() && st.value(0).toString().trimmed() == cuerpoDisparador();
    st.closeCursor();
    t.commit();
    return alDia;
}

// Runs one statement in a transaction of its own.
void ejecutar(db::Database &Base, const QString &Sql)
{
    db::Transaction t(Base);
    db::Statement::executeImmediate(Base, t, Sql);
    t.commit();
}

void registrarFallo(const QString &Que, const std::exception &E)
{
    // Logged and tried again at the next check.
    sys::logFailure(QStringLiteral("MovimientoCuenta: %1").arg(Que), QString::fromUtf8(E.what()));
}

// The unique key of the automatic entries: its column, the trigger that keeps it, the column
// filled for the entries stored before (doubled ones merged first) and its index; the key of an
// earlier version dropped. True when it is all there.
bool asegurarClave(db::Database &Base)
{
    try {
        if (!columnaExiste(Base, QStringLiteral("clave")))
            ejecutar(Base, QStringLiteral("ALTER TABLE MovimientoCuenta ADD ") + kColumnaClave);
    } catch (const std::exception &e) {
        registrarFallo(QStringLiteral("columna clave"), e);
        return false;
    }
    // Entries written while the trigger was missing have no key yet, and those an earlier
    // trigger keyed may hold one they no longer have.
    bool sinClave = false;
    try {
        if (!disparadorAlDia(Base)) {
            ejecutar(Base, crearDisparador());
            sinClave = true;
        }
    } catch (const std::exception &e) {
        registrarFallo(QStringLiteral("disparador tgmovimientocuenta_clave"), e);
        return false;
    }
    bool todo = true;
    try {
        if (indiceExiste(Base, kClaveAnterior))
            ejecutar(Base, QStringLiteral("DROP INDEX uxMovimientoCuenta_automatica"));
    } catch (const std::exception &e) {
        registrarFallo(QStringLiteral("índice uxmovimientocuenta_automatica"), e);
        todo = false;
    }
    try {
        const bool hecha = indiceExiste(Base, kClave, true);
        if (hecha && !sinClave)
            return todo;
        if (!hecha && indiceExiste(Base, kClave))
            ejecutar(Base, QStringLiteral("DROP INDEX uxMovimientoCuenta_clave"));
        db::Transaction t(Base);
        db::Statement st(Base, t);
        // Doubled automatic entries of one owner (two writers before the key existed) become
        // one: the oldest, which the runs kept up to date. Those without owner are history of
        // different persons: never merged.
        st.prepare("DELETE FROM MovimientoCuenta M WHERE M.automatico IS NOT NULL AND "
                   "COALESCE(M.persona, 0) <> 0 AND EXISTS(SELECT * FROM MovimientoCuenta D WHERE "
                   "D.persona = M.persona "
                   "AND D.automatico = M.automatico AND COALESCE(D.cuenta, D.persona) = "
                   "COALESCE(M.cuenta, M.persona) AND D.numero < M.numero)");
        st.execute();
        const qint64 unidas = st.rowsAffected();
        // The entries stored before the trigger get their key; those entered by hand or
        // without owner none.
        st.prepare(QStringLiteral("UPDATE MovimientoCuenta SET clave = %1 WHERE clave IS "
                                  "DISTINCT FROM %1")
                       .arg(valorClave(QString())));
        st.execute();
        t.commit();
        if (unidas > 0)
            sys::logFailure(
                QStringLiteral("MovimientoCuenta: entradas automáticas"),
                QStringLiteral("%1 entradas repetidas unidas a la primera").arg(unidas));
        if (!hecha) {
            QString sql = kCrearClave;
            sql.chop(1);
            ejecutar(Base, sql);
        }
    } catch (const std::exception &e) {
        registrarFallo(QStringLiteral("índice uxmovimientocuenta_clave"), e);
        return false;
    }
    return todo;
}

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
            List.insert(i, kColumnaClave + QLatin1Char(','));
            break;
        }
    // The automatic entries are found by owner and date, and by the person paid for.
    const qsizetype at = List.indexOf(QStringLiteral("CREATE GENERATOR scMovimientoCuenta;"));
    for (qsizetype i = std::size(kIndices); i > 0; --i)
        List.insert(at, kIndices[i - 1].sql);
    // The unique key of the automatic entries.
    List.insert(at + std::size(kIndices), kCrearClave);
    List.insert(at + std::size(kIndices), crearDisparador());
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
    asegurarIndices(base);
}

bool TEntidadMovimientoCC::asegurarIndices(db::Database &Base)
{
    bool todos = true;
    for (const Indice &indice : kIndices) {
        try {
            // What exists tells, never a failure taken for "already there".
            if (indiceExiste(Base, indice.nombre))
                continue;
            QString sql = indice.sql;
            sql.chop(1);
            ejecutar(Base, sql);
        } catch (const std::exception &e) {
            // Tried again at the next check; the entries are still found, slower.
            registrarFallo(
                QStringLiteral("índice %1").arg(QString::fromLatin1(indice.nombre).toLower()), e);
            todos = false;
        }
    }
    return asegurarClave(Base) && todos;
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
    // Sorted after the filter ("+ 0"): an order on the primary key would walk all of it.
    st.prepare(QStringLiteral("SELECT numero FROM MovimientoCuenta WHERE persona = :p AND "
                              "automatico = :f%1 ORDER BY numero + 0")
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

void TEntidadMovimientoCC::escribirEntrada(const std::function<int()> &Buscar,
                                           const QList<QPair<QString, QVariant>> &Defaults,
                                           const QDateTime &Automatico,
                                           const std::function<void()> &Valores)
{
    for (int intento = 1;; ++intento) {
        filtrarEntrada(Buscar(), Defaults);
        editarOInsertar(Automatico);
        Valores();
        FChoque = false;
        FEscribiendo = true;
        Query->post();
        FEscribiendo = false;
        if (!lastChangeFailed())
            return;
        // Another writer stored the same entry first, or holds it: read it again and update it.
        if (!FChoque || intento >= kIntentos)
            throw data::DataError(lastChangeError());
        QThread::msleep(kPausaMs);
    }
}

void TEntidadMovimientoCC::QueryUpdateError(data::Dataset &DataSet, const std::exception &E,
                                            data::UpdateKind UpdateKind,
                                            data::UpdateAction &UpdateAction)
{
    const auto *base = dynamic_cast<const db::DatabaseError *>(&E);
    const bool choque = (base && (base->hasCode(db::status::uniqueKeyViolation) ||
                                  base->hasCode(kDuplicado) || base->isConflict())) ||
                        dynamic_cast<const data::RowCountError *>(&E);
    if (FEscribiendo && choque) {
        // No message: the writer reads the entry again and updates it.
        FChoque = true;
        UpdateAction = data::UpdateAction::Abort;
        return;
    }
    Base::QueryUpdateError(DataSet, E, UpdateKind, UpdateAction);
}

void TEntidadMovimientoCC::actualizarCuota(int Persona, int Cuenta, int Mes, double Monto,
                                           const QString &Detalle)
{
    TCuotasInscripcion cuotas;
    cuotas.Add(Cuenta, Detalle, Monto);
    actualizarCuotas(Persona, Mes, &cuotas);
}

void TEntidadMovimientoCC::actualizarCuotas(int Persona, int Mes, TCuotasInscripcion *Cuotas)
{
    const QDateTime fecha = inicio(cuentas::fechaCuota(Mes));
    struct Ajena
    {
        int cuenta;
        Cents monto;
        QString detalle;
    };
    Cents propio = 0;
    Cents llevado = 0;
    QStringList conceptos;
    QList<Ajena> ajenas;
    for (int i = 0; i < Cuotas->Count(); ++i) {
        const TCuotaInscripcion *c = (*Cuotas)[i];
        const Cents monto = toCents(c->Monto());
        if (monto <= 0)
            continue;
        if (c->Cuenta() < 1 || c->Cuenta() == Persona) {
            propio += monto;
            conceptos.prepend(c->Motivo());
        } else {
            llevado += monto;
            ajenas << Ajena{c->Cuenta(), monto, c->Motivo()};
            conceptos << QStringLiteral("[Débito en cuenta asociada ") +
                             NombreDeCuenta(c->Cuenta()) + QStringLiteral("]") + kSaltoDeLinea +
                             c->Motivo();
        }
    }
    if (propio == 0 && llevado == 0)
        return;
    const data::ControlsDisabled hold(Query);
    const CambioDelSistema sistema(*this);
    // The person's own entry, never one he carries for a person he pays for: it owes his own
    // fees, and what other accounts carry balances out.
    escribirEntrada(
        [&] {
            return buscarEntrada(Persona, fecha,
                                 QStringLiteral(" AND (cuenta = :p OR cuenta IS NULL)"));
        },
        {{QStringLiteral("persona"), Persona}, {QStringLiteral("automatico"), fecha}}, fecha,
        [&] {
            Query->fieldByName("debito")->setValue(personas::fromCents(propio + llevado));
            Query->fieldByName("credito")->setValue(personas::fromCents(llevado));
            Query->fieldByName("cobrado")->setValue(personas::fromCents(llevado));
            Query->fieldByName("concepto")->setValue(conceptos.join(kSaltoDeLinea));
            Query->fieldByName("cuenta")->setValue(Persona);
        });
    // Each paying account's entry for this person owes exactly the fees it pays.
    for (const Ajena &a : std::as_const(ajenas)) {
        const QString concepto = QStringLiteral("[Débito desde cuenta asociada ") +
                                 NombreDeCuenta(Persona) + QStringLiteral("]") + kSaltoDeLinea +
                                 a.detalle;
        escribirEntrada(
            [&] {
                return buscarEntrada(a.cuenta, fecha, QStringLiteral(" AND cuenta = :c"), Persona);
            },
            {{QStringLiteral("persona"), a.cuenta},
             {QStringLiteral("automatico"), fecha},
             {QStringLiteral("cuenta"), Persona}},
            fecha,
            [&] {
                Query->fieldByName("debito")->setValue(personas::fromCents(a.monto));
                Query->fieldByName("concepto")->setValue(concepto);
                Query->fieldByName("cuenta")->setValue(Persona);
            });
    }
}

void TEntidadMovimientoCC::acreditarCuotaCubierta(int Persona, int Cuenta, int Mes, double Monto,
                                                  const QString &NombreCuenta,
                                                  const QString &Detalle)
{
    const QDateTime fecha = inicio(cuentas::fechaCuota(Mes));
    const QString concepto = QStringLiteral("[Débito en cuenta asociada ") + NombreCuenta +
                             QStringLiteral("]") + kSaltoDeLinea + Detalle;
    const data::ControlsDisabled hold(Query);
    const CambioDelSistema sistema(*this);
    // Keyed by the account that paid, so a later run of the month, which rewrites the person's
    // own entry, leaves it as it is.
    escribirEntrada(
        [&] { return buscarEntrada(Persona, fecha, QStringLiteral(" AND cuenta = :c"), Cuenta); },
        {{QStringLiteral("persona"), Persona},
         {QStringLiteral("automatico"), fecha},
         {QStringLiteral("cuenta"), Cuenta}},
        fecha,
        [&] {
            Query->fieldByName("debito")->setValue(0.0);
            Query->fieldByName("credito")->setValue(Monto);
            Query->fieldByName("cobrado")->setValue(Monto);
            Query->fieldByName("concepto")->setValue(concepto);
            Query->fieldByName("cuenta")->setValue(Cuenta);
        });
}

void TEntidadMovimientoCC::actualizarCobro(int Persona, int Mes, double Monto,
                                           const QString &Detalle)
{
    const QDateTime fecha = inicio(cuentas::fechaCobro(Mes));
    const data::ControlsDisabled hold(Query);
    const CambioDelSistema sistema(*this);
    escribirEntrada([&] { return buscarEntrada(Persona, fecha); },
                    {{QStringLiteral("persona"), Persona}, {QStringLiteral("automatico"), fecha}},
                    fecha,
                    [&] {
                        Query->fieldByName("credito")->setValue(Monto);
                        Query->fieldByName("cobrado")->setValue(Monto);
                        Query->fieldByName("concepto")->setValue(Detalle);
                    });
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
    // What it paid by hand in the fee's calendar month, in the order it was entered: a run or
    // a payment posted after that month ended still sees the month's payments.
    const QDate primero = fecha.date();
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
    // so he stops being up to date when they stop paying. The entries a deleted account left
    // (owned by nobody) are nobody's payments: the person's own count then.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(
        "SELECT MAX(M.fecha) FROM MovimientoCuenta M WHERE M.credito > 0 AND M.automatico IS NULL "
        "AND M.persona IN (SELECT C.persona FROM MovimientoCuenta C WHERE C.cuenta = :p AND "
        "C.persona <> :p AND C.persona <> 0 AND C.debito > 0 AND C.automatico = (SELECT "
        "MAX(U.automatico) FROM MovimientoCuenta U WHERE U.persona = :p AND EXTRACT(DAY FROM "
        "U.automatico) = 1))");
    st.setParameter("p", Persona);
    st.execute();
    QVariant ultimo = st.fetch() ? st.value(0) : QVariant();
    st.closeCursor();
    db::Statement pagador(*Query->database(), *Query->transaction());
    pagador.prepare(
        "SELECT COUNT(*) FROM MovimientoCuenta C WHERE C.cuenta = :p AND C.persona <> :p AND "
        "C.persona <> 0 AND C.debito > 0 AND C.automatico = (SELECT MAX(U.automatico) FROM "
        "MovimientoCuenta U "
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
