/*
 * Keeps the account movements of persons: it defines their table and the statements that read and
 * write it, checks amounts as they are entered, totals the rows shown and builds a list of
 * debtors. Sums are made in whole cents, and a balance is debits minus credits, so a debtor's is
 * positive. The totals are computed when first asked for and kept in FAccums until slot 0 is
 * cleared, which opening, filtering and entity changes do before and after the base class's work.
 * The debtors list stands apart: calcularDeudores fills FDeudores from the whole table.
 */
#include "modules/personas/EntidadMovimientoCuenta.h"

#include "modules/personas/AvisosSaldo.h"
#include "modules/personas/EntidadPersona.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/WallClock.h"
#include "visual/DisplayFormats.h"

using namespace tolvana;
using db::FieldType;
using personas::Cents;

TOLVANA_ENTITY_CLASS(TEntidadMovimientoCuenta)

namespace {

const QString kNegativo = QStringLiteral("El monto no puede ser negativo.");
const QString kCobradoMayor =
    QStringLiteral("Lo cobrado no puede ser mayor al monto de la operación.");
const QString kSinTitular = QStringLiteral("(sin titular)");

// A stored amount as whole cents, in the statement itself, so sums carry no binary residue.
QString centsOf(const QString &Column)
{
    // A single-precision 0.1 is really about 0.100000001; times 100 and rounded it counts as
    // exactly 10 cents. SUM passes over null amounts. The column name goes into the text as it is,
    // so it has to be one the code itself supplies.
    return QStringLiteral("SUM(CAST(ROUND(%1 * 100, 0) AS BIGINT))").arg(Column);
}

// The query's statement with the parameter values it was opened with.
void bindLike(db::Statement &St, const data::Query &Q)
{
    // Each parameter takes the value of the master's field of the same name while the master is
    // open, and the query's own parameter otherwise. Under a parent, :numero is thus the parent's
    // number, and the totals cover the same rows as the window.
    const data::DataSource *ms = Q.masterSource();
    data::Dataset *master = ms ? ms->dataset() : nullptr;
    for (const QString &name : St.parameterNames()) {
        data::Field *mf = master && master->isActive() ? master->findField(name) : nullptr;
        St.setParameter(name, mf ? mf->value() : Q.parameter(name));
    }
}

// A SUM over no rows, or over nulls alone, is null and reads here as 0.
Cents readCents(const db::Statement &St, int Column)
{
    return St.isNull(Column) ? 0 : St.value(Column).toLongLong();
}

} // namespace

TEntidadMovimientoCuenta::TEntidadMovimientoCuenta(QObject *Owner)
    : TValidatedDataEntity(Owner), FDeudores(new data::MemoryDataset(this))
{
    Query->setSql({"SELECT numero, fecha, persona, fpago, credito, cobrado, debito, concepto FROM "
                   "MovimientoCuenta"});
    Query->setKeyFields("Numero");
    data::Field *numero = Query->addField("Numero", FieldType::Integer);
    numero->setReadOnly(true);
    numero->setRequired(true);
    Query->addField("persona", FieldType::Integer)->setDisplayLabel(QStringLiteral("Propietario"));
    data::Field *fecha = Query->addField("Fecha", FieldType::Timestamp);
    fecha->setRequired(true);
    fecha->setDisplayWidth(18);
    setDisplayFormat(*fecha, QStringLiteral("dd/mm/yyyy hh:nn"));
    Query->addField("FPago", FieldType::Integer);
    for (const char *name : {"Credito", "Cobrado", "Debito"}) {
        data::Field *f = Query->addField(name, FieldType::Double);
        setCurrencyFormat(*f);
        // The three amounts share one check, which tells them apart by field name.
        f->onValidate = [this](data::Field &F) { validateAmount(F); };
    }
    Query->fieldByName("Credito")->setDisplayLabel(QStringLiteral("Crédito"));
    // Spelled as the window's other captions are.
    Query->fieldByName("Debito")->setDisplayLabel(QStringLiteral("Débito"));
    numero->setDisplayLabel(QStringLiteral("Número"));
    Query->addField("Concepto", FieldType::BlobText);

    // The owner's name is read with the row's codes, so the reports and the window show it without
    // a search of their own; no module offers payment methods, so that description stays empty.
    // A full name (up to 82 characters) is cut to the field's 60 before the cast, which would
    // refuse it.
    QLookup->setSql({"SELECT M.persona, M.fpago, CAST(NULL AS VARCHAR(80)) AS FormaDePago, "
                     "CAST(LEFT(CASE WHEN P.apellido <> '' AND P.nombre <> '' THEN P.apellido || "
                     "', ' || P.nombre ELSE COALESCE(NULLIF(P.apellido, ''), P.nombre) END, 60) AS "
                     "VARCHAR(60)) AS NombrePersona FROM MovimientoCuenta M LEFT JOIN Persona P "
                     "ON P.numero = M.persona AND M.persona <> 0 WHERE M.Numero=:Numero"});
    QLookup->addField("persona", FieldType::Integer);
    QLookup->addField("FPago", FieldType::Integer);
    QLookup->addField("FormaDePago", FieldType::VarChar, data::FieldKind::Data, 80)
        ->setKeyFields("FPago");
    // The key field ties each description to the code it describes: the name to persona, the
    // payment method to FPago.
    QLookup->addField("NombrePersona", FieldType::VarChar, data::FieldKind::Data, 60)
        ->setKeyFields("persona");
    // The lookup follows the current movement: its :Numero comes from the row that Source stands
    // on.
    QLookup->setMasterSource(Source);

    FDeudores->addField("Persona", FieldType::Integer)
        ->setDisplayLabel(QStringLiteral("Propietario"));
    // Both amounts are held here in currency units, not cents; totalesDeudores rounds each one
    // back to cents before adding it.
    FDeudores->addField("Saldo", FieldType::Double);
    FDeudores->addField("ACobrar", FieldType::Double);
    FDeudores->addField("UltimoMovimiento", FieldType::Timestamp);
    FDeudores->addField("Nombre", FieldType::VarChar, data::FieldKind::Data, 60);
    FDeudores->addField("Telefono", FieldType::VarChar, data::FieldKind::Data, 60);
    FDeudores->addField("CorreoE", FieldType::VarChar, data::FieldKind::Data, 60);
}

TEntidadMovimientoCuenta::~TEntidadMovimientoCuenta() = default;

QString TEntidadMovimientoCuenta::ValidParent(int Index)
{
    switch (Index) {
    case 0:
        return QStringLiteral("Persona");
    case 1:
        return QStringLiteral("FormaDePago");
    default:
        return QString();
    }
}

// An owner is compulsory, but 0 is a legal one and stands for nobody. The amounts may be null and
// then count as 0 in the sums. The generator at the end is the one SequencedData names for numero,
// so the two spellings have to agree.
void TEntidadMovimientoCuenta::getCreateSQL(QStringList &List)
{
    TValidatedDataEntity::getCreateSQL(List);
    List << "CREATE TABLE MovimientoCuenta ("
         << "numero INTEGER NOT NULL,"
         << "fecha TIMESTAMP NOT NULL,"
         << "persona INTEGER NOT NULL,"
         << "fpago INTEGER,"
         << "credito FLOAT,"
         << "debito FLOAT,"
         << "cobrado FLOAT,"
         << "concepto BLOB,"
         << "PRIMARY KEY(numero));"
         << "CREATE INDEX ixMovimientoCuenta_fecha ON MovimientoCuenta (persona,fecha);"
         << "CREATE INDEX ixMovimientoCuenta_fpago ON MovimientoCuenta (fpago,persona);"
         // The window's date order reads its first rows from here instead of sorting the table.
         << "CREATE INDEX ixMovimientoCuenta_fechapersona ON MovimientoCuenta (fecha,persona);"
         << "CREATE GENERATOR scMovimientoCuenta;";
}

// Completes a sort group so that its order is definite. Group 1 sorts by Fecha and then Persona,
// the very columns of ixMovimientoCuenta_fechapersona; changing them here without changing that
// index would bring back the sort of the whole table.
void TEntidadMovimientoCuenta::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    TValidatedDataEntity::AddSortGroupFields(Index, List);
    // A field the group already holds adds nothing to its order, and named twice it keeps the
    // database from reading the rows along an index: it would sort the whole table to show the
    // first screen.
    const auto add = [&](const char *Name) {
        data::Field *f = Query->fieldByName(Name);
        if (!List.contains(f))
            List << f;
    };
    if (Index == 0) {
        add("Numero");
    } else if (Index == 1) {
        add("Fecha");
        add("Persona");
    }
}

void TEntidadMovimientoCuenta::LookupData(int Index, data::Field *&CodeField,
                                          data::Field *&DescriptionField, QString &LookupClase,
                                          QString &LookupKeyName, QString &LookupDescriptionName,
                                          int &DependsOn)
{
    TValidatedDataEntity::LookupData(Index, CodeField, DescriptionField, LookupClase, LookupKeyName,
                                     LookupDescriptionName, DependsOn);
    if (Index == 0) {
        CodeField = Query->fieldByName("Persona");
        DescriptionField = QLookup->fieldByName("NombrePersona");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    } else if (Index == 1) {
        // No module offers payment methods: the lookup stays hidden.
        CodeField = Query->fieldByName("fpago");
        DescriptionField = QLookup->fieldByName("FormaDePago");
        LookupClase = QStringLiteral("FormaDePago");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("nombre");
    }
}

void TEntidadMovimientoCuenta::SequencedData(int Index, TSequencedData *&Data)
{
    TValidatedDataEntity::SequencedData(Index, Data);
    if (Index == 0)
        Data = new TSequencedData("numero", "scMovimientoCuenta");
}

// Narrower than ValidParent: a payment method is a parent of the movements, but only a person can
// filter them.
bool TEntidadMovimientoCuenta::ValidFilterParent(const TDataEntityClass &Class)
{
    return Class.Clase() == QLatin1String("Persona");
}

void TEntidadMovimientoCuenta::Validate()
{
    TValidatedDataEntity::Validate();
    // Old_numero is the key as it was before the edit, so the row is found by its stored number.
    // Neither this statement nor the insert names fpago: an edit leaves it as stored, and a new
    // movement has none.
    ABMObject->setModifySql(
        {"UPDATE MovimientoCuenta SET concepto=:concepto, fecha=:fecha, persona=:persona, "
         "credito=:credito,debito=:debito,cobrado=:cobrado WHERE numero=:Old_numero"});
    ABMObject->setInsertSql(
        {"INSERT INTO MovimientoCuenta (numero,persona,fecha,credito,cobrado,debito,concepto) "
         "VALUES(:numero,:persona,:fecha,:credito,:cobrado,:debito,:concepto)"});
    ABMObject->setDeleteSql({"DELETE FROM MovimientoCuenta WHERE numero = :Old_numero"});
    // A deleted person's or payment method's movements stay, owned by 0.
    const QStringList persona{"UPDATE MovimientoCuenta SET", "persona = 0", " WHERE ",
                              " persona = :Old_numero"};
    // Owner 0 is the value both joins with Persona leave out, so such movements show no name in
    // the lookup and appear under kSinTitular among the debtors.
    AddPrePosABM(QStringLiteral("Persona"), &persona, data::UpdateKind::Delete, true);
    const QStringList fpago{"UPDATE MovimientoCuenta SET", "fpago = 0", " WHERE ",
                            " fpago = :Old_numero"};
    AddPrePosABM(QStringLiteral("FormaDePago"), &fpago, data::UpdateKind::Delete, true);
}

bool TEntidadMovimientoCuenta::UnaPersona() const
{
    // The filter is recognised by its text, with that exact case and spacing, so whoever builds a
    // person filter has to write it so. SetFilterParent's own condition has no spaces and would
    // not match; the parent test covers that case.
    return ParentEntity() != nullptr || CurrentFilter().contains(QLatin1String("persona = "));
}

Cents TEntidadMovimientoCuenta::GetByIndex(int Index)
{
    if (Index < 1 || Index > 5)
        return 0;
    if (FAccums[0] == 0 && Query->hasDatabase()) {
        // The totals run over the entity's own statement, filters and parent link included, so
        // they always equal the sum of the rows it shows.
        db::Statement st(*Query->database(), *Query->transaction());
        st.prepare(QStringLiteral("SELECT %1, %2, %3 FROM (%4) M")
                       .arg(centsOf("M.CREDITO"), centsOf("M.COBRADO"), centsOf("M.DEBITO"),
                            Query->sqlText()));
        bindLike(st, *Query);
        st.execute();
        Cents c = 0, k = 0, d = 0;
        if (st.fetch()) {
            c = readCents(st, 0);
            k = readCents(st, 1);
            d = readCents(st, 2);
        }
        st.closeCursor();
        FAccums[1] = k;
        // Collecting more than was credited leaves nothing to collect, not a negative amount.
        FAccums[2] = std::max<Cents>(c - k, 0);
        FAccums[3] = d;
        FAccums[4] = c;
        FAccums[5] = d - c;
        FAccums[0] = 1;
    }
    return FAccums[Index];
}

// Drops the totals without telling anyone, for use before a change; accumsChanged drops them and
// also calls the listener, which may then read the new ones.
void TEntidadMovimientoCuenta::invalidateAccums()
{
    FAccums[0] = 0;
}

void TEntidadMovimientoCuenta::accumsChanged()
{
    FAccums[0] = 0;
    if (OnAccumsChange)
        OnAccumsChange(this);
}

void TEntidadMovimientoCuenta::Open()
{
    // Cleared before the base class opens, so that a total asked for meanwhile is not the old one,
    // and again afterwards, since one computed halfway would otherwise be kept. The filter and
    // change handlers below follow the same pattern.
    invalidateAccums();
    TValidatedDataEntity::Open();
    accumsChanged();
}

void TEntidadMovimientoCuenta::QueryAfterOpen(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterOpen(DataSet);
    // The owner's name follows the rows from the first one on: the lookup query may have been
    // opened before them.
    if (&DataSet == Query && QLookup->isActive()) {
        QLookup->close();
        QLookup->open();
    }
    accumsChanged();
    // The warning belongs to the movements, not to the lookup query, whose opening would otherwise
    // repeat it. It comes after accumsChanged so that the balance is computed from the rows just
    // opened.
    if (&DataSet == Query)
        avisarSaldo();
}

void TEntidadMovimientoCuenta::avisarSaldo()
{
    // Warnings are given only for the account of one parent, and only where preferences can be
    // read. The thresholds are read before the balance, so the sums are not run for this while
    // warnings are off.
    if (!ParentEntity() || !PrefStore())
        return;
    const QList<Cents> umbrales = personas::umbralesAviso(*PrefStore());
    if (umbrales.isEmpty())
        return;
    const Cents saldo = Saldo();
    // One warning for each threshold crossed, all with the same balance. With thresholds of
    // 100.00, 500.00 and -20.00, a balance of 600.00 gives two calls. The crossed list is worked
    // out once, as the loop starts.
    for (qsizetype i = personas::umbralesCruzados(umbrales, saldo).size(); i > 0; --i)
        AvisoSaldo(saldo);
}

void TEntidadMovimientoCuenta::AvisoSaldo(Cents) {}

void TEntidadMovimientoCuenta::ApplyFilter(const QString &Filter, data::Query *Q,
                                           const QString &Old)
{
    invalidateAccums();
    TValidatedDataEntity::ApplyFilter(Filter, Q, Old);
    accumsChanged();
}

void TEntidadMovimientoCuenta::EntityChanged()
{
    invalidateAccums();
    TValidatedDataEntity::EntityChanged();
    accumsChanged();
}

void TEntidadMovimientoCuenta::DoEntityChanged()
{
    invalidateAccums();
    TValidatedDataEntity::DoEntityChanged();
    accumsChanged();
}

void TEntidadMovimientoCuenta::SetFilterParent(TRelatedDataEntity *Parent)
{
    TValidatedDataEntity::SetFilterParent(Parent);
    const QString first = Query->sqlLine(0);
    Query->setSql(Parent ? QStringList{first, QStringLiteral(" WHERE persona=:numero")}
                         : QStringList{first});
    // Under a parent every row has the same owner, so the column would only repeat it.
    Query->fieldByName("persona")->setVisible(!Parent);
}

void TEntidadMovimientoCuenta::QueryAfterInsert(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterInsert(DataSet);
    DataSet.fieldByName("fecha")->setValue(QDateTime::currentDateTime());
    // Under a parent the new movement has to carry its number, or the parent's condition would not
    // select it again. Without one the owner is left to be entered.
    if (TRelatedDataEntity *parent = ParentEntity())
        DataSet.fieldByName("persona")->setValue(parent->Query->fieldByName("numero")->value());
}

// Runs as an amount is assigned. A refused value is recorded with its message and the assignment
// is aborted by the exception; an accepted one clears any earlier mark. A null reads as 0 and
// passes the check for negatives.
void TEntidadMovimientoCuenta::validateAmount(data::Field &Field)
{
    const QString name = Field.fieldName().toLower();
    const Cents value = personas::toCents(Field.value());
    QString failure;
    if (value < 0) {
        failure = kNegativo;
    } else if (name == QLatin1String("cobrado")) {
        // The credit has to be entered first: while it is empty it counts as 0, and any collected
        // amount is refused. With a credit of 100.00, 100.00 collected passes and 100.01 does not,
        // as 10001 cents exceed 10000.
        const Cents credito = personas::toCents(Field.dataset()->fieldByName("Credito")->value());
        if (value > std::abs(credito))
            failure = kCobradoMayor;
    }
    if (!failure.isEmpty()) {
        AddInvalid(&Field, failure);
        throw data::Abort();
    }
    RemoveInvalid(&Field);
    if (name == QLatin1String("credito")) {
        data::Field *cobrado = Field.dataset()->fieldByName("Cobrado");
        // A credit is taken as collected in full unless told otherwise: entering 250.00 fills an
        // empty Cobrado with 250.00. An amount already there, even 0, is left alone.
        if (cobrado->isNull())
            cobrado->setValue(Field.value());
    }
}

// Repeats the amount checks on the values as they now stand, answering false where validateAmount
// throws. It is needed for the pair: lowering Credito after Cobrado was accepted does not check
// Cobrado again, and the excess is found here. A null Field goes straight to the base class.
bool TEntidadMovimientoCuenta::ValidFieldContent(data::Field *Field, bool ShowMessage)
{
    if (Field) {
        const QString name = Field->fieldName().toLower();
        if (name == QLatin1String("credito") || name == QLatin1String("debito") ||
            name == QLatin1String("cobrado")) {
            if (personas::toCents(Field->value()) < 0) {
                AddInvalid(Field, kNegativo);
                return false;
            }
        }
        if (name == QLatin1String("cobrado") &&
            personas::toCents(Field->value()) >
                personas::toCents(Field->dataset()->fieldByName("credito")->value())) {
            AddInvalid(Field, kCobradoMayor);
            return false;
        }
    }
    return TValidatedDataEntity::ValidFieldContent(Field, ShowMessage);
}

// Rebuilds the debtors list from nothing, with limits in cents. A Minimo or Maximo of 0 or less,
// or an invalid Desde, turns that limit off. The sums cover the whole table, whatever filter or
// parent the entity has at the time.
void TEntidadMovimientoCuenta::calcularDeudores(Cents Minimo, Cents Maximo, const QDateTime &Desde)
{
    FDeudores->close();
    // The index in use is let go and those of an earlier run are deleted, because the loop below
    // adds the same six names again.
    FDeudores->setIndexName(QString());
    const QStringList orders{"Saldo;ACobrar;UltimoMovimiento", "UltimoMovimiento;Saldo;ACobrar",
                             "ACobrar;Saldo;UltimoMovimiento"};
    for (const QString &name : FDeudores->indexNames())
        if (name.startsWith(QLatin1String("Index")))
            FDeudores->deleteIndex(name);
    FDeudores->createDataset();
    for (int i = 0; i < 3; ++i) {
        // Index1 to Index3 ascend by balance, last movement and amount to collect; three more
        // gives the descending twin. deudoresIndex relies on these numbers, so the order of the
        // list above and that function have to change together.
        FDeudores->addIndex(QStringLiteral("Index%1").arg(i + 1), orders[i]);
        FDeudores->addIndex(QStringLiteral("Index%1").arg(i + 4), orders[i], orders[i]);
    }
    FDeudores->setIndexName(QStringLiteral("Index1"));
    FDeudores->open();

    // One pass over the owners' sums with their person beside them: no search per debtor.
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare(
        QStringLiteral("SELECT M.PERSONA, M.C, M.K, M.D, M.ULTIMO, P.NUMERO, P.APELLIDO, P.NOMBRE, "
                       "P.TELEFONO, P.CORREO FROM (SELECT PERSONA, %1 AS C, %2 AS K, %3 AS D, "
                       "MAX(FECHA) AS ULTIMO FROM MovimientoCuenta GROUP BY PERSONA) M "
                       "LEFT JOIN Persona P ON P.NUMERO = M.PERSONA AND M.PERSONA <> 0")
            .arg(centsOf("CREDITO"), centsOf("COBRADO"), centsOf("DEBITO")));
    st.execute();
    const QDateTime desde = db::wallClockOf(Desde);
    while (st.fetch()) {
        const Cents c = readCents(st, 1), k = readCents(st, 2), d = readCents(st, 3);
        const Cents aCobrar = std::max<Cents>(c - k, 0);
        const Cents saldo = d - c;
        // An owner is listed for a positive balance, or for a balance of exactly 0 with something
        // left to collect. Debits and credits of 100.00 with 80.00 collected give balance 0 and
        // 20.00 to collect, and are listed; a balance in the person's favour is not, whatever is
        // left to collect.
        if (!(saldo > 0 || (saldo == 0 && aCobrar > 0)))
            continue;
        // The two limits work differently: one amount reaching Minimo is enough to stay, but one
        // amount above Maximo is enough to be left out. With a Minimo of 50.00, a balance of 30.00
        // stays if 60.00 is to be collected and goes if 40.00 is.
        if (Minimo > 0 && saldo < Minimo && aCobrar < Minimo)
            continue;
        if (Maximo > 0 && (saldo > Maximo || aCobrar > Maximo))
            continue;
        // Both as wall-clock readings: a stored date-time names no zone.
        const QDateTime ultimo = db::wallClockOf(st.value(4));
        // A last movement at exactly Desde still counts.
        if (desde.isValid() && ultimo < desde)
            continue;
        FDeudores->append();
        FDeudores->fieldByName("Persona")->setValue(st.value(0));
        FDeudores->fieldByName("Saldo")->setValue(personas::fromCents(saldo));
        FDeudores->fieldByName("ACobrar")->setValue(personas::fromCents(aCobrar));
        FDeudores->fieldByName("UltimoMovimiento")->setValue(ultimo);
        // Column 5 is the person's own number, null only when the join found nobody: owner 0, or a
        // number with no person behind it.
        if (st.isNull(5)) {
            // Movements of a deleted person: no one's name, telephone or address.
            FDeudores->fieldByName("Nombre")->setValue(kSinTitular);
        } else {
            const QString nombre = TEntidadPersona::nombreCompleto(
                st.value(6).toString().trimmed(), st.value(7).toString().trimmed());
            // The list's fields are shorter than the person's (the name 60 of 82, the address
            // 60 of 120): each text is cut to its field as it is put there.
            FDeudores->fieldByName("Nombre")->setValue(nombre);
            FDeudores->fieldByName("Telefono")->setValue(st.value(8));
            FDeudores->fieldByName("CorreoE")->setValue(st.value(9));
        }
        FDeudores->post();
    }
    st.closeCursor();
    // Leaves the list on its first row, the smallest balance under Index1, instead of on the last
    // one added.
    FDeudores->first();
}
