/*
 * Describes two related tables as entities: persons, and the movements that belong to a person.
 * Each constructor gives its query the SQL, the key and the typed fields, while the static
 * getCreateSQL supplies the matching table definition, so a column changed in one has to be
 * changed in the other. A movement reaches persons twice: its main query is limited to one parent
 * person, and QLookup fetches the name for the number held in the current movement.
 */
#include "tests/visual/ReportEntities.h"

using tolvana::data::FieldKind;
using tolvana::db::FieldType;

TOLVANA_ENTITY_CLASS(TRpPersona)
TOLVANA_ENTITY_CLASS(TRpMovimiento)

TRpPersona::TRpPersona(QObject *owner) : TRelatedDataEntity(owner)
{
    Query->setSql({"SELECT numero, nombre FROM RpPersona ORDER BY numero"});
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
    Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 30)->setDisplayLabel("Nombre");
}

void TRpPersona::getCreateSQL(QStringList &List)
{
    // The 30 characters of nombre are repeated as the size of NOMBRE in the constructor and of
    // NOMBREPERSONA in the movements' lookup.
    List << "CREATE TABLE RpPersona (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(30));";
}

TRpMovimiento::TRpMovimiento(QObject *owner) : TRelatedDataEntity(owner)
{
    // The parameter is named after the parent's key NUMERO, not after the movement's own numero:
    // with person 1 it selects the rows whose persona is 1.
    Query->setSql({"SELECT numero, persona, fecha, importe, notas FROM RpMovimiento",
                   "WHERE persona = :numero ORDER BY numero"});
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
    Query->addField("PERSONA", FieldType::Integer)->setDisplayLabel("Persona");
    Query->addField("FECHA", FieldType::Date)->setDisplayLabel("Fecha");
    Query->addField("IMPORTE", FieldType::Double)->setDisplayLabel("Importe");
    Query->addField("NOTAS", FieldType::BlobText)->setDisplayLabel("Notas");
    // The aliases have to agree with the two fields added below and with the name LookupData asks
    // QLookup for.
    QLookup->setSql({"SELECT numero AS persona, nombre AS nombrepersona FROM RpPersona WHERE "
                     "numero = :persona"});
    QLookup->addField("PERSONA", FieldType::Integer);
    QLookup->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Data, 30)
        ->setKeyFields("PERSONA");
    QLookup->setMasterSource(Source);
}

void TRpMovimiento::getCreateSQL(QStringList &List)
{
    List << "CREATE TABLE RpMovimiento (numero INTEGER NOT NULL PRIMARY KEY, persona INTEGER, "
            "fecha DATE, importe DOUBLE PRECISION, notas BLOB SUB_TYPE TEXT);";
}

// The index goes unused because LookupCount is 1. Code comes from the movement itself and
// Description from QLookup, whereas the last two names are the real columns of RpPersona, not the
// aliases.
void TRpMovimiento::LookupData(int, tolvana::data::Field *&Code, tolvana::data::Field *&Description,
                               QString &LookupClase, QString &LookupKeyName,
                               QString &LookupDescriptionName, int &DependsOn)
{
    DependsOn = -1;
    Code = Query->fieldByName("PERSONA");
    Description = QLookup->fieldByName("NOMBREPERSONA");
    LookupClase = "Persona";
    LookupKeyName = "numero";
    LookupDescriptionName = "nombre";
}
