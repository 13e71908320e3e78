/*
 * Adds to the account movements the user who entered each one, and limits what restricted users
 * may change. A new row is stamped in QueryAfterInsert, checked in ValidFieldContent and written
 * by the insert statement that Validate sets. Editing and deleting pass through QueryBeforeEdit
 * and QueryBeforeDelete, which refuse with a message and an Abort unless a CambioDelSistema is in
 * force. The usuario column itself comes from getCreateSQL for a new table and from AlterTable for
 * an existing one.
 */
#include "modules/usuarios/EntidadMovimientoCuentaUsuario.h"

#include "entity/Dialogo.h"
#include "platform/data/DataError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "visual/CurrentUser.h"

#include <QScopeGuard>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadMovimientoCuentaUsuario)

const QString TEntidadMovimientoCuentaUsuario::RS_BORRAR_SOLO_ADMINISTRADOR =
    QStringLiteral("Solo un usuario administrador puede borrar movimientos");
const QString TEntidadMovimientoCuentaUsuario::RS_CAMBIAR_SOLO_ADMINISTRADOR = QStringLiteral(
    "Solamente los administradores pueden cambiar movimientos realizados por otros usuarios");

namespace {

// "Apellido, Nombre" of a person row, or whichever of the two there is.
QString nombreDe(const char *Alias)
{
    // The alias is pasted into the SQL as it is, so it must be a plain table alias. With 'Pérez'
    // and 'Ana' the result is 'Pérez, Ana'; with an empty or NULL apellido the comparison does not
    // hold and the ELSE gives 'Ana'. When both are NULL, as for a person not found by a LEFT JOIN,
    // the name is NULL.
    return QStringLiteral("CASE WHEN %1.apellido <> '' AND %1.nombre <> '' THEN %1.apellido || "
                          "', ' || %1.nombre ELSE COALESCE(NULLIF(%1.apellido, ''), %1.nombre) END")
        .arg(QLatin1String(Alias));
}

} // namespace

TEntidadMovimientoCuentaUsuario::TEntidadMovimientoCuentaUsuario(QObject *Owner)
    : TEntidadMovimientoCuenta(Owner)
{
    // The column has to be in this SELECT for the usuario field added below to have a value to
    // read.
    Query->setSql({"SELECT numero, fecha, persona, fpago, credito, cobrado, debito, "
                   "concepto,usuario FROM MovimientoCuenta"});
    data::Field *usuario = Query->addField("usuario", FieldType::Integer);
    usuario->setDisplayLabel(QStringLiteral("Registró"));
    usuario->setVisible(false);
    // Checked by ValidFieldContent instead: a row stored before the column existed has none,
    // and whoever may change it must be able to post the change.
    usuario->setRequired(false);
    Query->beforeEdit = [this](data::Dataset &ds) { QueryBeforeEdit(ds); };

    // The names are read with the row's codes, as the owner's is: a user is the person behind
    // him, and the -1, -2 and -129 of unidentified users name nobody.
    QLookup->setSql(
        {QStringLiteral("SELECT M.persona, M.fpago, M.usuario, CAST(NULL AS VARCHAR(80)) AS "
                        "FormaDePago, CAST(LEFT(%1, 60) AS VARCHAR(60)) AS NombrePersona, "
                        "CAST(LEFT(%2, 80) AS VARCHAR(80)) AS NombreUsuario FROM MovimientoCuenta "
                        "M LEFT JOIN Persona "
                        "P ON P.numero = M.persona AND M.persona <> 0 LEFT JOIN Persona U ON "
                        "U.numero = M.usuario AND M.usuario > 0 WHERE M.Numero=:Numero")
             .arg(nombreDe("P"), nombreDe("U"))});
    // For a usuario of -2 the second LEFT JOIN above finds no person, yet the movement's row still
    // comes back, with NombreUsuario NULL.
    QLookup->addField("usuario", FieldType::Integer);
    QLookup->addField("NombreUsuario", FieldType::VarChar, data::FieldKind::Data, 80)
        ->setKeyFields("usuario");
}

void TEntidadMovimientoCuentaUsuario::getCreateSQL(QStringList &List)
{
    // The base class fills the list first; the column is then put ahead of the primary key clause,
    // which is why its text ends in a comma. A list without an entry that starts with PRIMARY is
    // left as it is.
    TEntidadMovimientoCuenta::getCreateSQL(List);
    for (qsizetype i = 0; i < List.size(); ++i)
        if (List[i].startsWith(QLatin1String("PRIMARY"), Qt::CaseInsensitive)) {
            List.insert(i, QStringLiteral("usuario INTEGER,"));
            // The insertion pushes the PRIMARY entry to i + 1, where the loop would meet it again
            // and insert without end.
            break;
        }
}

// Looks just for the usuario column. When the question itself fails, the failure is logged and the
// table counts as different.
bool TEntidadMovimientoCuentaUsuario::TableDifferent()
{
    try {
        return !columnExists(QStringLiteral("MovimientoCuenta"), QStringLiteral("usuario"));
    } catch (const std::exception &e) {
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
        return true;
    }
}

void TEntidadMovimientoCuentaUsuario::AlterTable()
{
    TEntidadMovimientoCuenta::AlterTable();
    db::Database *database = Query->database();
    db::Transaction *transaction = Query->transaction();
    // Without a connection or a transaction the column is not added, and nothing is reported.
    if (!database || !transaction)
        return;
    try {
        transaction->ensureActive();
        db::Statement::executeImmediate(*database, *transaction,
                                        QStringLiteral("ALTER TABLE MovimientoCuenta ADD usuario "
                                                       "INTEGER"));
        // The transaction is the query's own, so anything pending in it is committed along with
        // the new column; the retaining commit leaves it usable for the query.
        transaction->commitRetaining();
    } catch (const std::exception &e) {
        // The column is there already, or cannot be added now: the table stays as it was.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
        // A rollback that fails too is logged in its turn, so that it does not hide the first
        // failure or leave this method as an exception.
        try {
            if (transaction->isActive())
                transaction->rollbackRetaining();
        } catch (const std::exception &rollback) {
            sys::logFailure(clase(), QString::fromUtf8(rollback.what()));
        }
    }
}

void TEntidadMovimientoCuentaUsuario::LookupData(int Index, data::Field *&CodeField,
                                                 data::Field *&DescriptionField,
                                                 QString &LookupClase, QString &LookupKeyName,
                                                 QString &LookupDescriptionName, int &DependsOn)
{
    TEntidadMovimientoCuenta::LookupData(Index, CodeField, DescriptionField, LookupClase,
                                         LookupKeyName, LookupDescriptionName, DependsOn);
    // Adds one lookup after those of the base class. Indexes start at 0: if the base has two, they
    // are 0 and 1, and the user's is 2. The qualified call asks for the base's own count, whatever
    // an override answers. DependsOn stays as the base call left it.
    if (Index == TEntidadMovimientoCuenta::LookupCount()) {
        CodeField = Query->fieldByName("usuario");
        DescriptionField = QLookup->fieldByName("NombreUsuario");
        LookupClase = QStringLiteral("Persona");
        LookupKeyName = QStringLiteral("numero");
        LookupDescriptionName = QStringLiteral("NombreCompleto");
    }
}

bool TEntidadMovimientoCuentaUsuario::ValidFieldContent(data::Field *Field, bool ShowMessage)
{
    // Every new movement carries who entered it; an old one that never did may still change.
    if (Field && Field->fieldName().compare(QLatin1String("usuario"), Qt::CaseInsensitive) == 0 &&
        Field->dataset() && Field->dataset()->state() == data::DatasetState::Insert &&
        Field->isNull()) {
        const QString message =
            QStringLiteral("Debe especificar un contenido para %1").arg(Field->displayName());
        // The parameter hides the global function of the same name, hence the "::" in the call.
        // Without a message on screen, the problem is recorded against the field through
        // AddInvalid.
        if (ShowMessage)
            ::ShowMessage(message);
        else
            AddInvalid(Field, message);
        return false;
    }
    return TEntidadMovimientoCuenta::ValidFieldContent(Field, ShowMessage);
}

void TEntidadMovimientoCuentaUsuario::Validate()
{
    TEntidadMovimientoCuenta::Validate();
    // Set after the base call, so that this statement, which includes usuario, is the one that
    // stands; without it the stamp of a new row would not reach the table.
    ABMObject->setInsertSql(
        {"INSERT INTO MovimientoCuenta (numero,persona,fecha,credito,cobrado,debito,concepto,"
         "usuario) VALUES(:numero,:persona,:fecha,:credito,:cobrado,:debito,:concepto,:usuario)"});
}

void TEntidadMovimientoCuentaUsuario::QueryAfterInsert(data::Dataset &DataSet)
{
    TEntidadMovimientoCuenta::QueryAfterInsert(DataSet);
    // The stamp is no code typed to be looked up: -1, -2 and -129 name no person, and the person
    // behind a user is not asked for.
    data::Field *usuario = DataSet.fieldByName("usuario");
    const data::Field::ValidateHandler validate = usuario->onValidate;
    usuario->onValidate = nullptr;
    // Puts the handler back even when setting the value throws. It refers to the locals above,
    // which are declared earlier and so outlive it.
    auto restore = qScopeGuard([&] { usuario->onValidate = validate; });
    usuario->setValue(usuarioActual());
}

void TEntidadMovimientoCuentaUsuario::QueryBeforeEdit(data::Dataset &DataSet)
{
    if (cambioDelSistema() || !usuarioRestringido())
        return;
    data::Field *usuario = DataSet.findField(QStringLiteral("usuario"));
    // A row with no author counts as user 0. For user 7, a row stamped 7 may be edited, while one
    // stamped 5 or holding NULL is refused.
    const int autor = usuario && !usuario->isNull() ? int(usuario->asInteger()) : 0;
    if (autor != usuarioActual()) {
        MessageDlg(RS_CAMBIAR_SOLO_ADMINISTRADOR, mtError, mbOK);
        // The user has already seen the reason; the exception is what keeps the dataset from
        // entering edit mode.
        throw data::Abort();
    }
}

void TEntidadMovimientoCuentaUsuario::QueryBeforeDelete(data::Dataset &DataSet)
{
    // Stricter than editing: the author is not looked at, so a restricted user cannot delete even
    // his own movements.
    if (!cambioDelSistema() && usuarioRestringido()) {
        MessageDlg(RS_BORRAR_SOLO_ADMINISTRADOR, mtError, mbOK);
        throw data::Abort();
    }
    TEntidadMovimientoCuenta::QueryBeforeDelete(DataSet);
}

// Lifts the limits on editing and deleting for as long as the object lives. It keeps a reference,
// so the entity must outlive it.
TEntidadMovimientoCuentaUsuario::CambioDelSistema::CambioDelSistema(
    TEntidadMovimientoCuentaUsuario &Entity)
    : m_entity(Entity)
{
    // A count and not a flag, so these objects may be nested: two take it from 0 to 2, and the end
    // of the inner one leaves 1, with the outer still in force.
    ++m_entity.FCambiosDelSistema;
}

TEntidadMovimientoCuentaUsuario::CambioDelSistema::~CambioDelSistema()
{
    --m_entity.FCambiosDelSistema;
}
