/*
 * Sets up the services entity over two queries: Query carries the stored columns, and QLookup
 * follows the current row through Source to read the instructor's name. Validate supplies the
 * statements that write a row, and a new row holds number 0 until the sequence named in
 * SequencedData gives it a real one. Posts, deletes and refreshes are passed up through
 * refreshParent, and a change is announced to the enrolments through the broker. The overrides run
 * the inherited step first, except DoRefresh, which starts with the parent, and
 * AddSortGroupFields, which leaves the base out.
 */
#include "modules/prestaciones/EntidadPrestacion.h"

#include "entity/EntityBroker.h"
#include "modules/prestaciones/Importes.h"
#include "platform/data/Dataset.h"
#include "visual/InMemoryDataEntity.h"

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadPrestacion)

TEntidadPrestacion::TEntidadPrestacion(QObject *Owner) : TDCPValidatedDataEntity(Owner)
{
    Query->setSql({"select numero,precio,nombre,instructor,porcentaje,notas from Prestacion"});
    Query->setKeyFields("numero");
    data::Field *numero = Query->addField("numero", FieldType::Integer);
    numero->setDisplayLabel(QStringLiteral("Número"));
    numero->setReadOnly(true);
    numero->setRequired(true);
    data::Field *nombre = Query->addField("nombre", FieldType::VarChar, data::FieldKind::Data, 60);
    nombre->setDisplayLabel(QStringLiteral("Nombre"));
    nombre->setRequired(true);
    Query->addField("instructor", FieldType::Integer)
        ->setDisplayLabel(QStringLiteral("Instructor"));
    prestaciones::formatoImporte(*Query->addField("precio", FieldType::Double), "Precio");
    data::Field *porcentaje = Query->addField("porcentaje", FieldType::Double);
    prestaciones::formatoPorcentaje(*porcentaje, "Porcentaje Gimnasio");
    porcentaje->setDisplayWidth(8);
    Query->addField("notas", FieldType::BlobText)->setDisplayLabel(QStringLiteral("Notas"));

    // The instructor's name is read with the row's code, so the window and the timetable show it
    // without a search of their own.
    QLookup->setSql(
        {"SELECT S.instructor, CAST(LEFT(CASE WHEN P.apellido <> '' AND P.nombre <> "
         "'' THEN P.apellido || ', ' || P.nombre ELSE COALESCE(NULLIF(P.apellido, ''), "
         "P.nombre) END, 60) AS VARCHAR(60)) AS NombreInstructor FROM Prestacion S LEFT "
         "JOIN Persona P ON P.numero = S.instructor WHERE S.numero=:numero"});
    // With both names filled in, the query gives "Pérez, Ana"; with one of them empty or null it
    // gives the other alone. The LEFT JOIN keeps the row of a service without an instructor, with
    // a null name. The cut to 60 characters matches the size of the field declared below.
    QLookup->addField("instructor", FieldType::Integer);
    data::Field *nombreInstructor =
        QLookup->addField("NombreInstructor", FieldType::VarChar, data::FieldKind::Data, 60);
    nombreInstructor->setDisplayLabel(QStringLiteral("Instructor"));
    nombreInstructor->setDisplayWidth(120);
    nombreInstructor->setKeyFields("instructor");
    QLookup->setMasterSource(Source);
    FForceInSort = false;
}

// The list holds fragments, not whole statements: the table's text runs over several entries up to
// its closing semicolon, so their order matters. The sequence created last is the one
// SequencedData names, and nombre has the length its field declares in the constructor.
void TEntidadPrestacion::getCreateSQL(QStringList &List)
{
    TDCPValidatedDataEntity::getCreateSQL(List);
    List << "CREATE TABLE prestacion ("
         << "numero INTEGER NOT NULL,"
         << "nombre VARCHAR(60) NOT NULL,"
         << "precio FLOAT,"
         << "porcentaje FLOAT,"
         << "instructor INTEGER,"
         << "notas BLOB,"
         << "PRIMARY KEY(numero));"
         << "CREATE INDEX prestacion_nombre ON prestacion (nombre);"
         << "CREATE SEQUENCE scPrestacion;";
}

TDataEntity *TEntidadPrestacion::Horarios()
{
    return getChildEntityWithLookups(this, QStringLiteral("HorarioPrestacion"));
}

void TEntidadPrestacion::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    // Each group is its own fields alone: the base's one group per field would put a column of
    // the query in front of them.
    if (Index == 0)
        List << Query->fieldByName("numero");
    else if (Index == 1)
        List << Query->fieldByName("nombre");
}

// The code comes from Query but the text shown comes from QLookup, so a picked person's number is
// what gets stored. The name is called NombreInstructor here and NombreCompleto in the Persona
// entity. DependsOn stays as the base left it.
void TEntidadPrestacion::LookupData(int Index, data::Field *&CodeField,
                                    data::Field *&DescriptionField, QString &LookupClase,
                                    QString &LookupKeyName, QString &LookupDescriptionName,
                                    int &DependsOn)
{
    TDCPValidatedDataEntity::LookupData(Index, CodeField, DescriptionField, LookupClase,
                                        LookupKeyName, LookupDescriptionName, DependsOn);
    if (Index == 0) {
        CodeField = Query->fieldByName("instructor");
        DescriptionField = QLookup->fieldByName("NombreInstructor");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    }
}

void TEntidadPrestacion::SequencedData(int Index, TSequencedData *&Data)
{
    TDCPValidatedDataEntity::SequencedData(Index, Data);
    // The object is allocated here and handed out through Data; nothing in this class keeps or
    // deletes it.
    if (Index == 0)
        Data = new TSequencedData("numero", "scPrestacion");
}

void TEntidadPrestacion::Validate()
{
    TDCPValidatedDataEntity::Validate();
    // The row is found by its old number, and numero is not among the columns set, so an update
    // cannot renumber a service.
    ABMObject->setModifySql(
        {"UPDATE Prestacion SET  nombre = :nombre, porcentaje =:porcentaje, "
         "instructor=:instructor,precio=:precio,notas=:notas WHERE numero=:Old_numero"});
    ABMObject->setInsertSql(
        {"INSERT INTO Prestacion (numero,precio,nombre,instructor,porcentaje,notas) "
         "VALUES(:numero,:precio,:nombre,:instructor,:porcentaje,:notas)"});
    ABMObject->setDeleteSql({"DELETE FROM Prestacion WHERE numero = :Old_numero"});
}

void TEntidadPrestacion::QueryAfterInsert(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterInsert(DataSet);
    // The stored number comes from the sequence when the row is written.
    data::Field *numero = DataSet.fieldByName("numero");
    // The constructor made numero read-only, so the lock is lifted just to write the placeholder 0
    // and then put back as it was found.
    const bool readOnly = numero->isReadOnly();
    numero->setReadOnly(false);
    numero->setValue(0);
    numero->setReadOnly(readOnly);
}

void TEntidadPrestacion::QueryAfterPost(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterPost(DataSet);
    // A new service has its number only now: the instructor's name is read for it.
    if (&DataSet == Query && QLookup->isActive()) {
        // Closing and opening runs the query again with the number the row has now.
        QLookup->close();
        QLookup->open();
    }
    refreshParent();
}

void TEntidadPrestacion::QueryAfterDelete(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterDelete(DataSet);
    refreshParent();
}

void TEntidadPrestacion::QueryAfterOpen(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterOpen(DataSet);
    // The instructor's name follows the rows from the first one on: the lookup query may have
    // been opened before them.
    if (&DataSet == Query && QLookup->isActive()) {
        QLookup->close();
        QLookup->open();
    }
}

void TEntidadPrestacion::DoRefresh()
{
    // The parent goes first, so this entity's own refresh runs after the parent has read its rows
    // again.
    refreshParent();
    TDCPValidatedDataEntity::DoRefresh();
}

// Does nothing without a parent, or when the parent works on in-memory data, where a refresh is
// not needed to see the change.
void TEntidadPrestacion::refreshParent()
{
    TRelatedDataEntity *parent = ParentEntity();
    if (!parent)
        return;
    // An in-memory parent already holds what this entity wrote.
    if (parent->inherits("TInMemoryDataEntity") &&
        static_cast<TInMemoryDataEntity *>(parent)->UseInMemoryData())
        return;
    // The flag is raised for this one refresh and then returned to its earlier value, so a parent
    // that already had it set keeps it.
    const bool keep = parent->PreserveChildPos;
    parent->PreserveChildPos = true;
    parent->Refresh();
    parent->PreserveChildPos = keep;
}

void TEntidadPrestacion::DoEntityChanged()
{
    TDCPValidatedDataEntity::DoEntityChanged();
    // Enrolments are told by class name, so this module part needs no pointer to their instances;
    // without a broker only the inherited step runs.
    if (TEntityBroker *broker = EntityBroker())
        broker->classChanged(QStringLiteral("Inscripcion"));
}
