/*
 * Keeps the Usuarios table behind an entity: its query, lookup, table creation and update
 * statements, and the rights and password rules applied when rows change. Opening the entity also
 * makes sure the program knows who its user is, and the edit, insert, delete and post handlers
 * rely on that identity to decide what is refused. A password is plain text in the field from
 * typing until the post handler turns it into its stored form. A refusal shows its message and
 * then throws, so nothing after it in a handler runs.
 */
#include "modules/usuarios/EntidadUsuarios.h"

#include "entity/Dialogo.h"
#include "modules/usuarios/Clave.h"
#include "modules/usuarios/Ingreso.h"
#include "platform/data/DataError.h"
#include "visual/CurrentUser.h"

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadUsuarios)

const QString TEntidadUsuarios::RS_SOLO_ADMINISTRADOR =
    QStringLiteral("Solamente un usuario Administrador puede administrar los Usuarios del sistema");
const QString TEntidadUsuarios::RS_CLAVE_VACIA = QStringLiteral("La clave no puede estar vacía");

namespace {

// Does not return: callers depend on the throw to stop the operation, so no else or return follows
// a call. Abort carries no text because the user has already read the message.
void refuse(const QString &Message)
{
    MessageDlg(Message, mtError, mbOK);
    throw data::Abort();
}

// A new row, or one whose password was typed over: the password field holds plain text.
bool claveNueva(const data::Dataset &DataSet, data::Field &Clave)
{
    // The state is tested first so that a new row counts even when its password was left empty;
    // comparing values alone could miss it, and the empty-password check depends on it.
    return DataSet.state() == data::DatasetState::Insert || Clave.value() != Clave.oldValue();
}

} // namespace

TEntidadUsuarios::TEntidadUsuarios(QObject *Owner) : TDCPValidatedDataEntity(Owner)
{
    Query->setSqlText("SELECT persona,nombre,clave,tipo,notas FROM Usuarios");
    Query->setKeyFields("persona");
    Query->addField("persona", FieldType::Integer)->setDisplayLabel(QStringLiteral("Persona"));
    data::Field *nombre =
        Query->addField("nombre", FieldType::VarChar, data::FieldKind::Data, kLargoNombre);
    // The width is the same constant that sizes the column in getCreateSQL and limits the names
    // tried at login, so the three change together.
    nombre->setDisplayLabel(QStringLiteral("Nombre de Usuario"));
    nombre->setRequired(true);
    data::Field *clave = Query->addField("clave", FieldType::VarChar, data::FieldKind::Data, 120);
    clave->setDisplayLabel(QStringLiteral("Contraseña"));
    clave->setRequired(true);
    clave->setVisible(false);
    data::Field *tipo = Query->addField("tipo", FieldType::Integer);
    tipo->setDisplayLabel(QStringLiteral("Tipo de Usuario"));
    tipo->setVisible(false);
    Query->addField("notas", FieldType::BlobText)->setDisplayLabel(QStringLiteral("Notas"));
    // The lambdas call virtual methods, so a descendant's override of either handler is the one
    // that runs.
    Query->beforeInsert = [this](data::Dataset &ds) { QueryBeforeInsert(ds); };
    Query->beforeEdit = [this](data::Dataset &ds) { QueryBeforeEdit(ds); };

    // The user's name is the person's, read with the row's code.
    QLookup->setSqlText(
        "SELECT U.persona, CAST(LEFT(CASE WHEN P.apellido <> '' AND P.nombre <> '' THEN "
        "P.apellido || ', ' || P.nombre ELSE COALESCE(NULLIF(P.apellido, ''), P.nombre) END, 80) "
        "AS VARCHAR(80)) AS "
        "NombrePersona FROM Usuarios U LEFT JOIN Persona P ON P.numero = U.persona WHERE "
        "U.persona=:persona");
    // The CASE above gives "Pérez, Ana" when both parts are filled and just "Ana" when the surname
    // is empty or null, since a comparison with null is not true and COALESCE falls through to the
    // first name.
    QLookup->addField("persona", FieldType::Integer);
    QLookup->addField("NombrePersona", FieldType::VarChar, data::FieldKind::Data, 80)
        ->setKeyFields("persona");
    QLookup->setMasterSource(Source);
}

void TEntidadUsuarios::getCreateSQL(QStringList &List)
{
    TDCPValidatedDataEntity::getCreateSQL(List);
    List << "CREATE TABLE Usuarios ("
         << "persona INTEGER NOT NULL,"
         << QStringLiteral("nombre VARCHAR(%1) NOT NULL,").arg(kLargoNombre)
         << "clave VARCHAR(120) NOT NULL,"
         << "tipo INTEGER,"
         << "notas BLOB,"
         << "PRIMARY KEY(persona));"
         << "CREATE INDEX ixUsuarios_tipo ON Usuarios (tipo,persona);";
}

void TEntidadUsuarios::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    // Each group is its own fields alone: the base's one group per field would put a column of
    // the query in front of them.
    if (Index == 0)
        List << Query->fieldByName("nombre");
}

void TEntidadUsuarios::LookupData(int Index, data::Field *&CodeField,
                                  data::Field *&DescriptionField, QString &LookupClase,
                                  QString &LookupKeyName, QString &LookupDescriptionName)
{
    TDCPValidatedDataEntity::LookupData(Index, CodeField, DescriptionField, LookupClase,
                                        LookupKeyName, LookupDescriptionName);
    // Index 0 ties the persona code to the Persona entity; for other indexes whatever the base put
    // in the references stays.
    if (Index == 0) {
        CodeField = Query->fieldByName("persona");
        DescriptionField = QLookup->fieldByName("NombrePersona");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    }
}

// The inherited open comes first. identificarUsuario returns at once when a user is already set,
// so later opens do not ask again.
void TEntidadUsuarios::Open()
{
    TDCPValidatedDataEntity::Open();
    usuarios::identificarUsuario(Query->database(), Query->transaction());
}

void TEntidadUsuarios::Validate()
{
    TDCPValidatedDataEntity::Validate();
    // persona is not in the SET list, so an update never moves a user to another person; the row
    // is found by the code it had before the edit.
    ABMObject->setModifySql({"UPDATE Usuarios SET notas=:notas,tipo=:tipo,nombre=:nombre,"
                             "clave=:clave WHERE persona=:Old_persona"});
    ABMObject->setInsertSql({"INSERT INTO Usuarios (persona,nombre,clave,tipo,notas) VALUES "
                             "(:persona,:nombre,:clave,:tipo,:notas)"});
    ABMObject->setDeleteSql({"DELETE FROM Usuarios WHERE persona = :Old_persona"});
    // A deleted person's user row goes before the person.
    const QStringList persona{"DELETE FROM Usuarios WHERE", "persona = :Old_numero"};
    // The parameter is Old_numero because the statement runs with the deletion of a Persona row,
    // whose key is numero, not with a change of this entity's own rows.
    AddPrePosABM(QStringLiteral("Persona"), &persona, data::UpdateKind::Delete, true);
}

void TEntidadUsuarios::QueryBeforeInsert(data::Dataset &)
{
    if (usuarioRestringido())
        refuse(RS_SOLO_ADMINISTRADOR);
}

void TEntidadUsuarios::QueryBeforeEdit(data::Dataset &DataSet)
{
    // A restricted user whose persona is 7 may edit row 7, but is refused on row 8.
    if (usuarioRestringido() && DataSet.fieldByName("persona")->asInteger() != usuarioActual())
        refuse(RS_SOLO_ADMINISTRADOR);
}

void TEntidadUsuarios::QueryAfterInsert(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterInsert(DataSet);
    // A new user starts without the administrator bit, and the form's check box has a definite
    // value to show.
    DataSet.fieldByName("tipo")->setValue(0);
}

void TEntidadUsuarios::QueryBeforeDelete(data::Dataset &DataSet)
{
    // This holds for the restricted user's own row too: he may edit it but not delete it.
    if (usuarioRestringido())
        refuse(RS_SOLO_ADMINISTRADOR);
    TDCPValidatedDataEntity::QueryBeforeDelete(DataSet);
}

void TEntidadUsuarios::QueryBeforePost(data::Dataset &DataSet)
{
    // A user may keep his own row up to date, never make himself an administrator.
    if (usuarioRestringido()) {
        const data::Field *tipo = DataSet.fieldByName("tipo");
        // A null old value converts to 0, so a stored null and a 0 count as the same type, while
        // going from 0 to 32 is refused.
        if (tipo->asInteger() != tipo->oldValue().toLongLong())
            refuse(RS_SOLO_ADMINISTRADOR);
    }
    data::Field *clave = DataSet.fieldByName("clave");
    // Decided once, before anything below touches the field, and used for both the empty check and
    // the conversion.
    const bool nueva = claveNueva(DataSet, *clave);
    if (nueva && clave->asString().isEmpty())
        refuse(RS_CLAVE_VACIA);
    TDCPValidatedDataEntity::QueryBeforePost(DataSet);
    // An edit that changes only the notes leaves nueva false, so the stored text stays as it is;
    // converting it again would make a stored form of a stored form, and the user's password would
    // no longer match.
    if (nueva)
        clave->setValue(usuarios::guardarClave(clave->asString()));
}
