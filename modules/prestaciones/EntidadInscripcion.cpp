/*
 * Keeps the enrolments of persons in services, each with a period and a price of its own. The
 * query is narrowed to the parent, a person or a service, and shows names and timetables worked
 * out per row from small caches. Choosing a service copies its price and percentage into the row,
 * and posting checks the dates and then any overlap with another enrolment. Changes to a parent
 * arrive here too: a service's new price is carried to the enrolments that still hold the old one,
 * deletions take the enrolments along, and a person who is the instructor of a service cannot be
 * deleted.
 */
#include "modules/prestaciones/EntidadInscripcion.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/prestaciones/Ahora.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/Importes.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

#include <optional>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadInscripcion)

namespace {

const QString kFinAntes = QStringLiteral("La fecha de fin de vigencia de la inscripción, debe ser "
                                         "mayor a la fecha de inscripción");
const QString kYaExiste =
    QStringLiteral("La persona ya tiene una inscripción vigente a la prestación seleccionada");
// An enrolment is current while it has no end or ends after today's midnight; the start date plays
// no part. The fee total, the price carry and the filter share this text, so they agree on which
// rows count. The parentheses keep the OR together when it is joined with AND.
const QString kVigentes = QStringLiteral("(hasta IS NULL OR hasta > CURRENT_DATE)");

// A stored amount as whole cents, in the statement itself, so comparisons and sums carry no
// binary residue.
QString cents(const QString &Value)
{
    return QStringLiteral("CAST(ROUND(%1 * 100, 0) AS BIGINT)").arg(Value);
}

// The column still holds the service's old value (both null counts as holding it).
QString holdsOld(const QString &Column)
{
    // The column name also names the parameter, so precio expects :Old_precio to be bound. IS NOT
    // DISTINCT FROM answers true for two nulls, where a plain = would give null and miss the row;
    // the cast gives the parameter a type even when its value is null.
    return cents(Column) + QStringLiteral(" IS NOT DISTINCT FROM ") +
           cents(QStringLiteral("CAST(:Old_%1 AS DOUBLE PRECISION)").arg(Column));
}

// Recognises the filter line hasta > CURRENT_DATE in any letter case. DoFilter needs it apart
// because that comparison, taken literally, would drop the enrolments with no end.
bool isVigentesMatch(const TFieldMatchList &Matches, int Index)
{
    return Matches.getFieldName(Index).compare(QLatin1String("hasta"), Qt::CaseInsensitive) == 0 &&
           Matches.Strings(Index).trimmed() == QLatin1String(">") &&
           Matches.getValue(Index).toString().trimmed().compare(QLatin1String("CURRENT_DATE"),
                                                                Qt::CaseInsensitive) == 0;
}

} // namespace

TEntidadInscripcion::TEntidadInscripcion(QObject *Owner) : TValidatedDataEntity(Owner)
{
    Query->setSql({"SELECT persona,prestacion,precio,porcentaje, desde, hasta, notas FROM "
                   "Inscripcion"});
    Query->setKeyFields("persona;prestacion;desde");
    Query->addField("persona", FieldType::Integer)->setDisplayLabel(QStringLiteral("Inscripto"));
    data::Field *prestacion = Query->addField("prestacion", FieldType::Integer);
    prestacion->setDisplayLabel(QStringLiteral("Prestación"));
    prestacion->onChange = [this](data::Field &F) { QueryprestacionChange(F); };
    prestaciones::formatoImporte(*Query->addField("precio", FieldType::Double), "Precio");
    data::Field *porcentaje = Query->addField("porcentaje", FieldType::Double);
    prestaciones::formatoPorcentaje(*porcentaje, "Porcentaje Gimnasio");
    porcentaje->setDisplayWidth(6);
    Query->addField("desde", FieldType::Timestamp)
        ->setDisplayLabel(QStringLiteral("Fecha de Inscripción"));
    data::Field *hasta = Query->addField("hasta", FieldType::Timestamp);
    hasta->setDisplayLabel(QStringLiteral("Vigente Hasta"));
    hasta->onValidate = [this](data::Field &F) { QueryhastaValidate(F); };
    Query->addField("notas", FieldType::BlobText)->setDisplayLabel(QStringLiteral("Notas"));
    Query->addField("NombrePrestacion", FieldType::VarChar, data::FieldKind::Calculated, 80)
        ->setDisplayLabel(QStringLiteral("Prestación"));
    Query->addField("NombrePersona", FieldType::VarChar, data::FieldKind::Calculated, 60)
        ->setDisplayLabel(QStringLiteral("Inscripto"));
    Query->addField("Horarios", FieldType::VarChar, data::FieldKind::Calculated, 260)
        ->setVisible(false);
    Query->onCalcFields = [this](data::Dataset &D) { QueryCalcFields(D); };

    QLookup->setSql({"SELECT persona, prestacion FROM Inscripcion WHERE persona = :persona AND "
                     "prestacion =:prestacion"});
    QLookup->addField("persona", FieldType::Integer);
    QLookup->addField("prestacion", FieldType::Integer);
}

TEntidadInscripcion::~TEntidadInscripcion()
{
    if (FPrestacion) {
        if (TEntityBroker *broker = EntityBroker())
            broker->releaseEntity(FPrestacion);
    }
}

QString TEntidadInscripcion::ValidParent(int Index)
{
    switch (Index) {
    case 0:
        return QStringLiteral("Persona");
    case 1:
        return QStringLiteral("Prestacion");
    default:
        return QString();
    }
}

void TEntidadInscripcion::getCreateSQL(QStringList &List)
{
    TValidatedDataEntity::getCreateSQL(List);
    // The start date is in the key, so a person may enrol in the same service again later. A null
    // end means the enrolment is open.
    List << "CREATE TABLE Inscripcion ("
         << "persona INTEGER NOT NULL,"
         << "prestacion INTEGER NOT NULL,"
         << "desde TIMESTAMP NOT NULL,"
         << "hasta TIMESTAMP,"
         << "precio FLOAT,"
         << "porcentaje FLOAT,"
         << "notas BLOB,"
         << "PRIMARY KEY(persona,prestacion,desde));"
         // A service's price change and its window find its enrolments without a full scan.
         << "CREATE INDEX ixInscripcion_prestacion ON Inscripcion (prestacion, desde);";
}

QString TEntidadInscripcion::condicionVigentes()
{
    return kVigentes;
}

void TEntidadInscripcion::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    TValidatedDataEntity::AddSortGroupFields(Index, List);
    if (Index == 0)
        List << Query->fieldByName("prestacion");
    else if (Index == 1)
        List << Query->fieldByName("precio");
}

void TEntidadInscripcion::LookupData(int Index, data::Field *&CodeField,
                                     data::Field *&DescriptionField, QString &LookupClase,
                                     QString &LookupKeyName, QString &LookupDescriptionName,
                                     int &DependsOn)
{
    TValidatedDataEntity::LookupData(Index, CodeField, DescriptionField, LookupClase, LookupKeyName,
                                     LookupDescriptionName, DependsOn);
    if (Index == 0) {
        CodeField = Query->fieldByName("persona");
        DescriptionField = Query->fieldByName("NombrePersona");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    } else if (Index == 1) {
        CodeField = Query->fieldByName("prestacion");
        DescriptionField = Query->fieldByName("NombrePrestacion");
        LookupClase = QStringLiteral("Prestacion");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("nombre");
    }
}

bool TEntidadInscripcion::ValidFilterParent(const TDataEntityClass &Class)
{
    return Class.Clase() == QLatin1String("Persona") ||
           Class.Clase() == QLatin1String("Prestacion");
}

void TEntidadInscripcion::SetFilterParent(TRelatedDataEntity *Parent)
{
    TValidatedDataEntity::SetFilterParent(Parent);
    // Starting again from the first line drops the condition of an earlier parent, so calls with
    // different parents do not pile up WHERE clauses.
    QStringList sql{Query->sqlLine(0)};
    data::Field *horarios = Query->fieldByName("Horarios");
    horarios->setVisible(false);
    const bool persona = Parent && Parent->clase() == QLatin1String("Persona");
    if (persona) {
        sql << QStringLiteral(" WHERE persona=:numero");
        horarios->setVisible(true);
    } else if (Parent) {
        // A parent that is not a person is taken to be a service, the only other class
        // ValidFilterParent admits.
        sql << QStringLiteral(" WHERE prestacion=:numero");
    }
    Query->setSql(sql);
    // The column the parent fixes is hidden. Under a person the service and its timetable show,
    // under a service the person shows, and with no parent both person and service show but no
    // timetable.
    Query->fieldByName("persona")->setVisible(!persona);
    Query->fieldByName("prestacion")->setVisible(!Parent || persona);
    Query->fieldByName("NombrePersona")->setVisible(!persona);
    Query->fieldByName("NombrePrestacion")->setVisible(!Parent || persona);
}

void TEntidadInscripcion::Validate()
{
    TValidatedDataEntity::Validate();
    // The start date can be edited, so the row has to be found by the one it was read with; with
    // the new date the condition would match nothing.
    const QString key = QStringLiteral(" WHERE persona=:Old_persona AND prestacion=:Old_prestacion "
                                       "AND desde=:Old_desde");
    ABMObject->setModifySql({"UPDATE Inscripcion SET notas=:notas, desde=:desde, hasta=:hasta, "
                             "precio=:precio,porcentaje=:porcentaje" +
                             key});
    // An end date typed while the enrolment is made is stored with it.
    ABMObject->setInsertSql(
        {"INSERT INTO Inscripcion (persona,prestacion,precio,porcentaje,desde,hasta,notas) "
         "VALUES(:persona,:prestacion,:precio,:porcentaje,:desde,:hasta,:notas)"});
    ABMObject->setDeleteSql({"DELETE FROM Inscripcion" + key});

    // A service's new price or percentage reaches its current enrolments that still hold the
    // old one, compared in cents; an enrolment with a price of its own keeps it.
    const QStringList precios{"UPDATE Inscripcion SET",
                              "precio = CASE WHEN " + holdsOld("precio") +
                                  " THEN CAST(:precio AS DOUBLE PRECISION) ELSE precio END,",
                              "porcentaje = CASE WHEN " + holdsOld("porcentaje") +
                                  " THEN CAST(:porcentaje AS DOUBLE PRECISION) ELSE porcentaje END",
                              " WHERE ",
                              " prestacion = :Old_numero AND " + kVigentes + " AND ",
                              "(" + holdsOld("precio") + " OR " + holdsOld("porcentaje") + ")"};
    // Each column decides for itself. If a service goes from 30.00 to 35.00 at an unchanged 40
    // percent, an enrolment at 30.00 takes 35.00. One at 25.00 and 40 percent is selected too,
    // through its percentage, but its CASE keeps 25.00.
    AddPrePosABM(QStringLiteral("Prestacion"), &precios, data::UpdateKind::Modify, true);
    const QStringList persona{"DELETE FROM Inscripcion WHERE", "persona = :Old_numero"};
    AddPrePosABM(QStringLiteral("Persona"), &persona, data::UpdateKind::Delete, true);
    const QStringList prestacion{"DELETE FROM Inscripcion WHERE", "prestacion = :Old_numero"};
    AddPrePosABM(QStringLiteral("Prestacion"), &prestacion, data::UpdateKind::Delete, true);
}

// Stops the deletion of a person who is the instructor of a service. The base goes first, and an
// abort it has decided stands.
void TEntidadInscripcion::BeforeParentUpdateRecord(data::Dataset &DataSet,
                                                   data::UpdateKind UpdateKind,
                                                   data::UpdateAction &UpdateAction)
{
    TValidatedDataEntity::BeforeParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
    if (UpdateKind != data::UpdateKind::Delete || UpdateAction == data::UpdateAction::Abort ||
        !Query->hasDatabase())
        return;
    bool persona = false;
    for (int i = 0; i < updateParentCount() && !persona; ++i) {
        TRelatedDataEntity *p = getUpdateParent(i);
        // The hook serves both parents, so the dataset must be traced to a person. It may be the
        // parent's own query or the dataset behind its source.
        persona = p && p->clase() == QLatin1String("Persona") &&
                  (p->Query == &DataSet || p->Source->dataset() == &DataSet);
    }
    data::Field *numero = DataSet.findField("numero");
    if (!persona || !numero)
        return;
    db::Statement st(*Query->database(), *Query->transaction());
    st.prepare("SELECT COUNT(*) FROM Prestacion WHERE instructor = :numero");
    // The stored number counts, since that is what instructor refers to, even if the field was
    // edited since.
    st.setParameter("numero", numero->hasOldValue() ? numero->oldValue() : numero->value());
    st.execute();
    const bool instruye = st.fetch() && st.value(0).toInt() > 0;
    st.closeCursor();
    if (instruye) {
        ShowMessage(NoParentUpdateMsg());
        UpdateAction = data::UpdateAction::Abort;
    }
}

// True only for a service whose price differs in whole cents. From 30.00 to 30.001 is no change,
// while from null to 0 is one, because an empty optional is not equal to a zero. Without an old
// value there is nothing to compare, and the answer is false.
bool TEntidadInscripcion::cambiaPrecio(data::Dataset *Parent) const
{
    if (!Parent || !Query->hasDatabase())
        return false;
    bool prestacion = false;
    for (int i = 0; i < updateParentCount() && !prestacion; ++i) {
        TRelatedDataEntity *p = getUpdateParent(i);
        prestacion = p && p->clase() == QLatin1String("Prestacion") &&
                     (p->Query == Parent || p->Source->dataset() == Parent);
    }
    const data::Field *precio = Parent->findField("precio");
    if (!prestacion || !precio || !precio->hasOldValue() || !Parent->findField("numero"))
        return false;
    const auto centavos = [](const QVariant &V) {
        return V.isValid() && !V.isNull() ? std::optional(personas::toCents(V.toDouble()))
                                          : std::nullopt;
    };
    return centavos(precio->oldValue()) != centavos(precio->value());
}

// The persons are collected before the base runs the registered carry: afterwards their rows no
// longer hold the old price and the query would miss them.
void TEntidadInscripcion::ApplyParentPreUpdate(data::UpdateKind UpdateKind)
{
    FLlevados.clear();
    data::Dataset *parent = ParentDataSet();
    if (UpdateKind == data::UpdateKind::Modify && cambiaPrecio(parent)) {
        // The enrolments the carry below changes: current, in the service, at its old price.
        const data::Field *numero = parent->findField("numero");
        db::Statement st(*Query->database(), *Query->transaction());
        const auto close = qScopeGuard([&st] { st.closeCursor(); });
        // A person can have two matching rows, say one enrolment ending next month and another
        // starting then, and is listed once all the same. Only the price is looked at: a change of
        // percentage alone lists nobody.
        st.prepare("SELECT DISTINCT persona FROM Inscripcion WHERE prestacion = :Old_numero AND " +
                   kVigentes + " AND " + holdsOld("precio"));
        st.setParameter("Old_numero", numero->hasOldValue() ? numero->oldValue() : numero->value());
        st.setParameter("Old_precio", parent->findField("precio")->oldValue());
        st.execute();
        while (st.fetch())
            FLlevados << st.value(0).toInt();
    }
    TValidatedDataEntity::ApplyParentPreUpdate(UpdateKind);
}

void TEntidadInscripcion::AfterParentUpdateRecord(data::Dataset &DataSet,
                                                  data::UpdateKind UpdateKind,
                                                  data::UpdateAction UpdateAction)
{
    TValidatedDataEntity::AfterParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
    // Taking the list empties the member whatever the outcome, so a failed update leaves nothing
    // for the next.
    QList<int> llevados = std::exchange(FLlevados, {});
    if (UpdateAction != data::UpdateAction::Applied || llevados.isEmpty())
        return;
    // Once the service's post has stored the change.
    QMetaObject::invokeMethod(
        this,
        [this, llevados] {
            // This runs later from the event loop, where no caller could handle an exception, so
            // it is logged here. Because this object is the context of the call, Qt drops the call
            // if the object is destroyed first; the list is captured by copy, as the local one is
            // gone by then.
            try {
                PreciosLlevados(llevados);
            } catch (const std::exception &e) {
                sys::logFailure(QStringLiteral("Inscripcion: precio de la prestación"),
                                QString::fromUtf8(e.what()));
            }
        },
        Qt::QueuedConnection);
}

void TEntidadInscripcion::PreciosLlevados(const QList<int> &) {}

// Fetched on first use and kept until the destructor returns it to the broker. The result is null
// when there is no broker, which callers must check.
TDataEntity *TEntidadInscripcion::Prestacion()
{
    if (!FPrestacion) {
        if (TEntityBroker *broker = EntityBroker())
            FPrestacion = broker->getEntity(QStringLiteral("Prestacion"), etOther);
    }
    return FPrestacion;
}

// Adds the cents of every current enrolment of the person: 19.99 and 5.01 add up to exactly 2500.
// Null prices are skipped by SUM, and a person with no priced enrolment makes SUM itself null,
// which becomes 0.
personas::Cents prestaciones::montoCuota(db::Database &Database, db::Transaction &Transaction,
                                         const QVariant &Persona)
{
    if (!Persona.isValid() || Persona.isNull())
        return 0;
    db::Statement st(Database, Transaction);
    const auto close = qScopeGuard([&st] { st.closeCursor(); });
    st.prepare("SELECT SUM(" + cents("precio") + ") FROM inscripcion WHERE " + kVigentes +
               " AND persona = :persona");
    st.setParameter("persona", Persona);
    st.execute();
    return st.fetch() && !st.isNull(0) ? st.value(0).toLongLong() : 0;
}

// The total covers all current enrolments of the person in the present row, even those a filter
// hides, because it is read from the table and not from the open query.
personas::Cents TEntidadInscripcion::cuotaCents()
{
    data::Field *persona = Query->findField("persona");
    if (!Query->hasDatabase() || !Query->isActive() || !persona)
        return 0;
    return prestaciones::montoCuota(*Query->database(), *Query->transaction(), persona->value());
}

// With 1 January to 1 March stored, a new period from 1 March is accepted, because the stored end
// is not after its start, and one from 15 February is found as an overlap.
bool TEntidadInscripcion::YaExiste(data::Dataset &DataSet)
{
    if (!Query->hasDatabase())
        return false;
    data::Field *hasta = DataSet.fieldByName("hasta");
    data::Field *desde = DataSet.fieldByName("desde");
    const bool insert = DataSet.state() == data::DatasetState::Insert;
    // Any overlap of the periods [desde, hasta) of one person in one service, open ones included;
    // an edited enrolment is not compared with itself.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM inscripcion WHERE (hasta IS NULL OR hasta "
                                 "> :desde) AND persona = :persona AND prestacion =:prestacion");
    // An open new period has no upper bound, so each later enrolment overlaps it.
    if (!hasta->isNull())
        sql += QStringLiteral(" AND desde < :hasta");
    // Person and service are locked on a stored row, so the old start is enough to tell it apart.
    if (!insert)
        sql += QStringLiteral(" AND desde <> :old_desde");
    db::Statement st(*Query->database(), *Query->transaction());
    const auto close = qScopeGuard([&st] { st.closeCursor(); });
    st.prepare(sql);
    st.setParameter("desde", desde->value());
    st.setParameter("persona", DataSet.fieldByName("persona")->value());
    st.setParameter("prestacion", DataSet.fieldByName("prestacion")->value());
    // Optional parameters are bound under the same tests that put them into the text; the two must
    // be changed together.
    if (!hasta->isNull())
        st.setParameter("hasta", hasta->value());
    if (!insert)
        st.setParameter("old_desde", desde->hasOldValue() ? desde->oldValue() : desde->value());
    st.execute();
    return st.fetch() && st.value(0).toInt() > 0;
}

void TEntidadInscripcion::keysEditable(data::Dataset &DataSet, bool Editable)
{
    // The modify statement addresses the row by them and does not write them.
    for (const char *name : {"persona", "prestacion"})
        DataSet.fieldByName(name)->setReadOnly(!Editable);
}

// The timetable's visibility is read before the base call, which may alter it, and put back
// afterwards. The names follow their code columns, whose visibility SetFilterParent decides.
void TEntidadInscripcion::CleanCalculatedFields()
{
    const bool horarios = Query->fieldByName("Horarios")->isVisible();
    TValidatedDataEntity::CleanCalculatedFields();
    Query->fieldByName("NombrePersona")->setVisible(Query->fieldByName("persona")->isVisible());
    Query->fieldByName("NombrePrestacion")
        ->setVisible(Query->fieldByName("prestacion")->isVisible());
    Query->fieldByName("Horarios")->setVisible(horarios);
    Query->setAutoCalcFields(true);
    Query->onCalcFields = [this](data::Dataset &D) { QueryCalcFields(D); };
}

// Sql must take :codigo and return the text in its first column. A number with no row is
// remembered as an empty text, so it is not queried again for each row. Each table needs its own
// cache, as person 5 and service 5 share the key 5.
QString TEntidadInscripcion::nombre(QHash<qint64, QString> &Cache, const char *Sql,
                                    const QVariant &Codigo)
{
    if (!Codigo.isValid() || Codigo.isNull() || !Query->hasDatabase())
        return QString();
    const qint64 key = Codigo.toLongLong();
    const auto known = Cache.constFind(key);
    if (known != Cache.constEnd())
        return *known;
    db::Statement st(*Query->database(), *Query->transaction());
    const auto close = qScopeGuard([&st] { st.closeCursor(); });
    st.prepare(QString::fromLatin1(Sql));
    st.setParameter("codigo", key);
    st.execute();
    const QString text = st.fetch() ? st.value(0).toString().trimmed() : QString();
    Cache.insert(key, text);
    return text;
}

void TEntidadInscripcion::QueryBeforeOpen(data::Dataset &DataSet)
{
    // The timetables stay: they change through the services and schedules entities, which say
    // so (EntityChanged).
    if (&DataSet == Query) {
        FNombresPersona.clear();
        FNombresPrestacion.clear();
    }
    TValidatedDataEntity::QueryBeforeOpen(DataSet);
}

void TEntidadInscripcion::QueryAfterOpen(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterOpen(DataSet);
    if (&DataSet == Query)
        keysEditable(DataSet, false);
}

// The caches go before the base call, so that whatever it reads again is worked out afresh. This
// is also where a changed timetable is let go of.
void TEntidadInscripcion::EntityChanged()
{
    FHorarios.clear();
    FNombresPersona.clear();
    FNombresPrestacion.clear();
    TValidatedDataEntity::EntityChanged();
}

// The parent fills its own half of the person and service pair, and the user chooses the other.
// Both fields are unlocked first so that they can be set.
void TEntidadInscripcion::QueryAfterInsert(data::Dataset &DataSet)
{
    keysEditable(DataSet, true);
    TValidatedDataEntity::QueryAfterInsert(DataSet);
    DataSet.fieldByName("desde")->setValue(prestaciones::ahora());
    if (TRelatedDataEntity *parent = ParentEntity()) {
        const QVariant numero = parent->Query->fieldByName("numero")->value();
        if (parent->clase() == QLatin1String("Persona"))
            DataSet.fieldByName("persona")->setValue(numero);
        else
            DataSet.fieldByName("prestacion")->setValue(numero);
    }
}

void TEntidadInscripcion::QueryBeforePost(data::Dataset &DataSet)
{
    // The start may have moved past an end typed before it.
    data::Field *desde = DataSet.fieldByName("desde");
    data::Field *hasta = DataSet.fieldByName("hasta");
    // An end equal to the start is refused as well, since the period would be empty. An open end
    // passes.
    if (!desde->isNull() && !hasta->isNull() &&
        db::wallClockOf(hasta->value()) <= db::wallClockOf(desde->value())) {
        MessageDlg(kFinAntes, mtError, mbOK);
        throw data::Abort();
    }
    // Asked only once the dates are in order, because the overlap test assumes an end after the
    // start.
    if (YaExiste(DataSet)) {
        MessageDlg(kYaExiste, mtError, mbOK);
        throw data::Abort();
    }
    TValidatedDataEntity::QueryBeforePost(DataSet);
}

void TEntidadInscripcion::QueryAfterPost(data::Dataset &DataSet)
{
    keysEditable(DataSet, false);
    TValidatedDataEntity::QueryAfterPost(DataSet);
}

void TEntidadInscripcion::QueryAfterCancel(data::Dataset &DataSet)
{
    keysEditable(DataSet, false);
    TValidatedDataEntity::QueryAfterCancel(DataSet);
}

// Date and time both count: with a start on 10 May at 09:00, an end on 10 May at 00:00 is refused.
// While the start is null, any end date passes.
void TEntidadInscripcion::QueryhastaValidate(data::Field &Sender)
{
    // An enrolment that ended stays ended: a cleared end date counts as one before the start.
    data::Field *desde = Sender.dataset()->fieldByName("desde");
    if (!Sender.isNull() &&
        (desde->isNull() || db::wallClockOf(Sender.value()) > db::wallClockOf(desde->value())))
        return;
    MessageDlg(kFinAntes, mtError, mbOK);
    throw data::Abort();
}

// The copied price and percentage become the enrolment's own and are what a later price carry
// compares. A cleared service, a missing broker or an unknown number leaves the present values
// alone.
void TEntidadInscripcion::QueryprestacionChange(data::Field &Sender)
{
    if (Sender.isNull())
        return;
    TDataEntity *servicios = Prestacion();
    if (!servicios)
        return;
    if (!servicios->Active())
        servicios->Open();
    if (!servicios->Query->locate("numero", Sender.value()))
        return;
    data::Dataset *ds = Sender.dataset();
    ds->fieldByName("precio")->setValue(servicios->Query->fieldByName("precio")->value());
    ds->fieldByName("porcentaje")->setValue(servicios->Query->fieldByName("porcentaje")->value());
}

// Builds one line per slot, such as Monday: 09:00 - 10:00, each ended by a line break. A service
// without slots is cached as an empty text, which stays until EntityChanged.
QString TEntidadInscripcion::horariosDe(const QVariant &Prestacion)
{
    if (!Prestacion.isValid() || Prestacion.isNull() || !Query->hasDatabase())
        return QString();
    const qint64 key = Prestacion.toLongLong();
    const auto known = FHorarios.constFind(key);
    if (known != FHorarios.constEnd())
        return *known;
    db::Statement st(*Query->database(), *Query->transaction());
    const auto close = qScopeGuard([&st] { st.closeCursor(); });
    // Ordering by inicio itself would go by the date each slot carries: an 18:00 slot dated in
    // March would precede a 09:00 one dated in May.
    st.prepare("SELECT diasemana, inicio, fin FROM HorarioPrestacion WHERE prestacion = "
               ":prestacion ORDER BY diasemana, EXTRACT(HOUR FROM inicio), EXTRACT(MINUTE FROM "
               "inicio)");
    st.setParameter("prestacion", key);
    st.execute();
    QString text;
    while (st.fetch())
        text += TEntidadHorarioPrestacion::nombreDia(st.value(0).toInt()) + QStringLiteral(": ") +
                TEntidadHorarioPrestacion::hora(db::wallClockOf(st.value(1))) +
                QStringLiteral(" - ") +
                TEntidadHorarioPrestacion::hora(db::wallClockOf(st.value(2))) + QLatin1Char('\n');
    FHorarios.insert(key, text);
    return text;
}

void TEntidadInscripcion::QueryCalcFields(data::Dataset &DataSet)
{
    try {
        // Names the lookups compute are left to them.
        data::Field *persona = DataSet.fieldByName("NombrePersona");
        // Surname and name are joined by a comma only when both have text; otherwise the one that
        // has it is shown alone. Hidden fields are skipped, which spares a query.
        if (persona->isVisible() && !getFieldLookup(persona))
            persona->setValue(nombre(FNombresPersona,
                                     "SELECT CASE WHEN apellido <> '' AND nombre <> '' THEN "
                                     "apellido || ', ' || nombre ELSE COALESCE(NULLIF(apellido, "
                                     "''), nombre) END FROM Persona WHERE numero = :codigo",
                                     DataSet.fieldByName("persona")->value()));
        data::Field *prestacion = DataSet.fieldByName("NombrePrestacion");
        if (prestacion->isVisible() && !getFieldLookup(prestacion))
            prestacion->setValue(nombre(FNombresPrestacion,
                                        "SELECT nombre FROM Prestacion WHERE numero = :codigo",
                                        DataSet.fieldByName("prestacion")->value()));
        data::Field *horarios = DataSet.fieldByName("Horarios");
        if (horarios->isVisible()) {
            const QString text = horariosDe(DataSet.fieldByName("prestacion")->value());
            horarios->setValue(text.isEmpty() ? QVariant() : QVariant(text));
        }
    } catch (const std::exception &e) {
        // What cannot be read shows empty; the rows still show.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
}

// Replaces the line hasta > CURRENT_DATE by the condition for current enrolments and leaves the
// other lines to MakeFilter.
void TEntidadInscripcion::DoFilter(TFieldMatchList &Matches, bool Add)
{
    int vigentes = -1;
    for (int i = 0; i < Matches.Count() && vigentes < 0; ++i)
        if (isVigentesMatch(Matches, i))
            vigentes = i;
    if (vigentes < 0) {
        TValidatedDataEntity::DoFilter(Matches, Add);
        return;
    }
    TFieldMatchList rest = Matches;
    rest.Delete(vigentes);
    QList<QPair<QString, QVariant>> values;
    QString text;
    if (rest.Count() > 0)
        MakeFilter(rest, values, text);
    // With a remaining condition on persona the result reads (persona condition) AND (hasta IS
    // NULL OR hasta > CURRENT_DATE). The parentheses stop an OR in the first part from taking in
    // the second.
    text = text.isEmpty() ? kVigentes : QStringLiteral("(%1) AND %2").arg(text, kVigentes);
    if (Add && !FCurrentFilter.isEmpty())
        text = QStringLiteral("(") + text + QStringLiteral(") AND (") + FCurrentFilter +
               QStringLiteral(")");
    // The filter still in force goes in as the third argument, so FCurrentFilter is replaced only
    // after this call.
    ApplyFilter(text, Query, FCurrentFilter);
    FCurrentFilter = text;
    FCurrentFilters = values;
}
