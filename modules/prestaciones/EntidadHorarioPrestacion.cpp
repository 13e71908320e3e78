/*
 * Keeps the weekly slots of one service as an editable dataset. The constructor defines the fields
 * and their displayed texts, and Validate supplies the statements that write them. A new row gets
 * its day and hours from the current reading, may have its key edited until it is posted or
 * cancelled, and passes the checks of QueryBeforePost on its way to the table. When the entity
 * changes, the enrolments are told, since they display these slots.
 */
#include "modules/prestaciones/EntidadHorarioPrestacion.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/prestaciones/Ahora.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/FormatSettings.h"
#include "platform/db/Statement.h"
#include "platform/db/WallClock.h"

#include <cmath>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadHorarioPrestacion)

namespace {

const QString kRepetido = QStringLiteral("La prestación ya tiene un horario ese día a esa hora");
const QString kFinAntes = QStringLiteral("La hora de fin debe ser posterior a la hora de inicio");

} // namespace

TEntidadHorarioPrestacion::TEntidadHorarioPrestacion(QObject *Owner) : TValidatedDataEntity(Owner)
{
    Query->setSql({"SELECT prestacion,diasemana,inicio,fin,notas FROM HorarioPrestacion WHERE "
                   "prestacion=:numero"});
    Query->setKeyFields("prestacion;diasemana;inicio");
    data::Field *diasemana = Query->addField("diasemana", FieldType::Integer);
    diasemana->setDisplayLabel(QStringLiteral("Día"));
    diasemana->setRequired(true);
    for (const auto &[name, label] : {std::pair{"inicio", "Inicio"}, std::pair{"fin", "Fin"}}) {
        data::Field *f = Query->addField(name, FieldType::Timestamp);
        f->setDisplayLabel(QLatin1String(label));
        f->setRequired(true);
    }
    Query->addField("notas", FieldType::BlobText)->setDisplayLabel(QStringLiteral("Notas"));
    data::Field *prestacion = Query->addField("prestacion", FieldType::Integer);
    prestacion->setRequired(true);
    // The query reads a single service, so this column would show the same number on each row.
    prestacion->setVisible(false);
    // Grid widths in characters: a long day name, and a time with room to read it.
    const std::tuple<const char *, const char *, int, int> calculated[] = {
        {"Dia", "Día", 40, 12}, {"HoraInicio", "Inicio", 5, 8}, {"HoraFin", "Finalización", 5, 8}};
    for (const auto &[name, label, size, width] : calculated) {
        data::Field *f =
            Query->addField(name, FieldType::VarChar, data::FieldKind::Calculated, size);
        f->setDisplayLabel(QString::fromUtf8(label));
        f->setDisplayWidth(width);
    }
    Query->onCalcFields = [this](data::Dataset &D) { calcFields(D); };
    FForceInSort = false;
}

void TEntidadHorarioPrestacion::getCreateSQL(QStringList &List)
{
    TValidatedDataEntity::getCreateSQL(List);
    List << "CREATE TABLE HorarioPrestacion ("
         << "prestacion INTEGER NOT NULL,"
         << "diasemana INTEGER NOT NULL,"
         << "inicio TIMESTAMP NOT NULL,"
         << "fin TIMESTAMP NOT NULL,"
         << "notas BLOB,"
         << "PRIMARY KEY(prestacion,diasemana,inicio));";
}

// Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0 before the 1 is added: Sunday
// 7 gives 1, Monday 1 gives 2 and Saturday 6 gives 7.
int TEntidadHorarioPrestacion::diaSemana(QDate Fecha)
{
    return Fecha.dayOfWeek() % 7 + 1;
}

// The list of names counts from 0, so day 1 takes the first entry. A list that is too short also
// gives an empty text, because QStringList::value tolerates a missing index.
QString TEntidadHorarioPrestacion::nombreDia(int DiaSemana)
{
    const QStringList names = data::formatSettings().snapshot()->longDayNames;
    return DiaSemana >= 1 && DiaSemana <= 7 ? names.value(DiaSemana - 1) : QString();
}

QString TEntidadHorarioPrestacion::hora(const QDateTime &Valor)
{
    return Valor.isValid() ? data::formatSettings().snapshot()->format(Valor.time(), "hh:nn")
                           : QString();
}

QDateTime TEntidadHorarioPrestacion::inicioNuevo(const QDateTime &Ahora)
{
    const QDateTime now = db::wallClockOf(Ahora);
    // Counted in hours, 10:20 is 10.33 and gives 10:00, 10:30 also gives 10:00, and 11:30 gives
    // 12:00. At 23:45 the result is 24, which added to the date's midnight carries the start into
    // the next day.
    const double hours = now.time().msecsSinceStartOfDay() / 3600000.0;
    // The default rounding mode takes a half to the even neighbour.
    const int hour = static_cast<int>(std::nearbyint(hours));
    return db::wallClock(now.date()).addSecs(qint64(hour) * 3600);
}

void TEntidadHorarioPrestacion::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    // Each group is its own fields alone: the base's one group per field would put a column of
    // the query in front of them.
    if (Index == 0)
        List << Query->fieldByName("diasemana") << Query->fieldByName("inicio");
}

bool TEntidadHorarioPrestacion::ValidFilterParent(const TDataEntityClass &Class)
{
    return Class.Clase() == QLatin1String("Prestacion");
}

// The base runs first, so the visibility, the automatic calculation and the handler set here are
// what remains afterwards.
void TEntidadHorarioPrestacion::CleanCalculatedFields()
{
    TValidatedDataEntity::CleanCalculatedFields();
    for (const char *name : {"Dia", "HoraInicio", "HoraFin"})
        Query->fieldByName(name)->setVisible(true);
    Query->setAutoCalcFields(true);
    Query->onCalcFields = [this](data::Dataset &D) { calcFields(D); };
}

void TEntidadHorarioPrestacion::Validate()
{
    TValidatedDataEntity::Validate();
    // The update writes only the end and the notes, in step with keysEditable, which locks the day
    // and start of a stored row. The Old_ parameters find the row by the key it was read with.
    ABMObject->setModifySql(
        {"UPDATE HorarioPrestacion SET fin=:fin, notas =:notas WHERE "
         "prestacion=:Old_prestacion AND diasemana =:Old_diasemana AND inicio=:Old_inicio"});
    ABMObject->setInsertSql(
        {"INSERT INTO HorarioPrestacion (prestacion,diasemana,inicio,fin,notas) "
         "VALUES(:prestacion,:diasemana,:inicio,:fin,:notas)"});
    ABMObject->setDeleteSql({"DELETE FROM HorarioPrestacion WHERE prestacion = :Old_prestacion AND "
                             "diasemana=:Old_diasemana AND inicio=:Old_inicio"});
    const QStringList borrar{"DELETE FROM HorarioPrestacion WHERE prestacion=:numero"};
    AddPrePosABM(QStringLiteral("Prestacion"), &borrar, data::UpdateKind::Delete, true);
}

// The flag belongs to the field and not to a row, so it holds for the whole dataset: an insert
// opens it, and both post and cancel must close it again, or stored rows would accept a new key.
void TEntidadHorarioPrestacion::keysEditable(data::Dataset &DataSet, bool Editable)
{
    for (const char *name : {"diasemana", "inicio"})
        DataSet.fieldByName(name)->setReadOnly(!Editable);
}

void TEntidadHorarioPrestacion::QueryAfterOpen(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterOpen(DataSet);
    if (&DataSet == Query)
        keysEditable(DataSet, false);
}

// The keys are unlocked before the defaults are written into them. A reading of Wednesday 10:45
// proposes day 4 from 11:00 to 12:00.
void TEntidadHorarioPrestacion::QueryAfterInsert(data::Dataset &DataSet)
{
    keysEditable(DataSet, true);
    TValidatedDataEntity::QueryAfterInsert(DataSet);
    const QDateTime now = prestaciones::ahora();
    const QDateTime inicio = inicioNuevo(now);
    DataSet.fieldByName("diasemana")->setValue(diaSemana(now.date()));
    DataSet.fieldByName("inicio")->setValue(inicio);
    DataSet.fieldByName("fin")->setValue(inicio.addSecs(3600));
}

// Does not return: the exception leaves QueryBeforePost before the base's own step is reached.
void TEntidadHorarioPrestacion::refuse(const QString &Message)
{
    MessageDlg(Message, mtError, mbOK);
    throw data::Abort();
}

void TEntidadHorarioPrestacion::QueryBeforePost(data::Dataset &DataSet)
{
    data::Field *inicio = DataSet.fieldByName("inicio");
    data::Field *fin = DataSet.fieldByName("fin");
    // Only times of day are compared, so a slot cannot run past midnight: 23:00 to 00:30 is
    // refused, as is an end equal to the start.
    if (!inicio->isNull() && !fin->isNull() &&
        db::wallClockOf(fin->value()).time() <= db::wallClockOf(inicio->value()).time())
        refuse(kFinAntes);
    data::Field *dia = DataSet.fieldByName("diasemana");
    // An edit needs no such test, because the day and start of a stored row are locked.
    if (DataSet.state() == data::DatasetState::Insert && !inicio->isNull() && !dia->isNull() &&
        Query->hasDatabase()) {
        // The stored start carries the day it was made on: a slot is its time of day.
        const QTime at = db::wallClockOf(inicio->value()).time();
        // The primary key alone would let a slot in twice, as 10:00 stored on two dates makes two
        // different timestamps. Comparing hour and minute finds both; seconds are ignored.
        db::Statement st(*Query->database(), *Query->transaction());
        st.prepare("SELECT COUNT(*) FROM HorarioPrestacion WHERE prestacion = :prestacion AND "
                   "diasemana = :diasemana AND EXTRACT(HOUR FROM inicio) = :hora AND "
                   "EXTRACT(MINUTE FROM inicio) = :minuto");
        st.setParameter("prestacion", DataSet.fieldByName("prestacion")->value());
        st.setParameter("diasemana", dia->value());
        st.setParameter("hora", at.hour());
        st.setParameter("minuto", at.minute());
        st.execute();
        const bool taken = st.fetch() && st.value(0).toInt() > 0;
        // The cursor is closed before refuse can open a dialog and throw.
        st.closeCursor();
        if (taken)
            refuse(kRepetido);
    }
    TValidatedDataEntity::QueryBeforePost(DataSet);
}

void TEntidadHorarioPrestacion::QueryAfterPost(data::Dataset &DataSet)
{
    keysEditable(DataSet, false);
    TValidatedDataEntity::QueryAfterPost(DataSet);
}

void TEntidadHorarioPrestacion::QueryAfterCancel(data::Dataset &DataSet)
{
    keysEditable(DataSet, false);
    TValidatedDataEntity::QueryAfterCancel(DataSet);
}

// Fills the three displayed texts from the row's own values; a null source gives a null text.
void TEntidadHorarioPrestacion::calcFields(data::Dataset &DataSet)
{
    data::Field *dia = DataSet.fieldByName("diasemana");
    DataSet.fieldByName("Dia")->setValue(dia->isNull() ? QVariant()
                                                       : QVariant(nombreDia(dia->asInteger())));
    for (const auto &[from, to] :
         {std::pair{"inicio", "HoraInicio"}, std::pair{"fin", "HoraFin"}}) {
        data::Field *f = DataSet.fieldByName(from);
        DataSet.fieldByName(to)->setValue(
            f->isNull() ? QVariant() : QVariant(hora(db::wallClockOf(f->value()))));
    }
}

// The broker's notice makes the enrolments drop the timetable texts they have cached; without it
// they would go on showing the old slots.
void TEntidadHorarioPrestacion::DoEntityChanged()
{
    TValidatedDataEntity::DoEntityChanged();
    if (TEntityBroker *broker = EntityBroker())
        broker->classChanged(QStringLiteral("Inscripcion"));
}
