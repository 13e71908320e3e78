/*
 * Binds the Persona table to an editable entity: the constructor declares the query and its
 * fields, and Validate supplies the statements that write a row back. A new row starts with number
 * 0, and scPersona is the sequence named for the real one. The full name and the age are
 * calculated for display and are not stored. Ages and the birth date check take today's date from
 * one replaceable provider shared by the whole process. A stored column appears in the SELECT, the
 * CREATE TABLE and both write statements, so these have to change together.
 */
#include "modules/personas/EntidadPersona.h"

#include "entity/Dialogo.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/sys/LogHook.h"
#include "visual/CurrentUser.h"
#include "visual/DisplayFormats.h"

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadPersona)

namespace {

// Held in a function-local static, built on first use, so setHoy can run before any entity exists.
// The reference returned is what lets setHoy replace it.
std::function<QDate()> &hoyProvider()
{
    static std::function<QDate()> provider;
    return provider;
}

QDate hoy()
{
    const auto &provider = hoyProvider();
    // An empty provider means the system date, so passing an empty function to setHoy restores it.
    return provider ? provider() : QDate::currentDate();
}

QString counted(int Count, const char *One, const char *Many)
{
    return QString::number(Count) + QString::fromUtf8(Count == 1 ? One : Many);
}

} // namespace

TEntidadPersona::TEntidadPersona(QObject *Owner) : TDCPValidatedDataEntity(Owner)
{
    Query->setSqlText("SELECT numero,dni,apellido,nombre,correo,domicilio,telefono,nacimiento,"
                      "notas FROM Persona");
    Query->setKeyFields("numero");
    // The sizes passed here repeat the VARCHAR lengths in getCreateSQL for the stored columns.
    auto text = [this](const char *Name, const char *Label, int Width, int Size,
                       data::FieldKind Kind = data::FieldKind::Data) {
        data::Field *f = Query->addField(Name, FieldType::VarChar, Kind, Size);
        f->setDisplayLabel(QString::fromUtf8(Label));
        f->setDisplayWidth(Width);
        return f;
    };
    data::Field *numero = Query->addField("numero", FieldType::Integer);
    numero->setDisplayLabel(QStringLiteral("Número"));
    numero->setReadOnly(true);
    numero->setRequired(true);
    data::Field *dni = Query->addField("DNI", FieldType::Integer);
    dni->setDisplayLabel(QStringLiteral("D.N.I."));
    dni->setDisplayWidth(12);
    setDisplayFormat(*dni, QStringLiteral(",#########0"));
    dni->setRequired(true);
    dni->onValidate = [this](data::Field &F) { ValidMayorCero(&F, false); };
    text("APELLIDO", "Apellido", 30, 40);
    text("NOMBRE", "Nombre", 30, 40);
    // Room for both parts at full length: 40 + 2 for the separator + 40 makes 82 of the 120.
    text("NombreCompleto", "Nombre", 60, 120, data::FieldKind::Calculated);
    data::Field *nacimiento = Query->addField("nacimiento", FieldType::Timestamp);
    nacimiento->setDisplayLabel(QStringLiteral("Fecha de Nacimiento"));
    nacimiento->setDisplayWidth(10);
    setDisplayFormat(*nacimiento, QStringLiteral("dd/mm/YYYY"));
    nacimiento->setEditMask(QStringLiteral("99/99/0099"));
    nacimiento->onValidate = [this](data::Field &F) { validateNacimiento(F); };
    data::Field *edadField =
        Query->addField("Edad", FieldType::VarChar, data::FieldKind::Calculated, 30);
    edadField->setReadOnly(true);
    text("DOMICILIO", "Domicilio", 120, 120);
    text("TELEFONO", "Teléfono", 30, 60);
    text("correo", "Correo electrónico", 60, 120);
    Query->addField("NOTAS", FieldType::BlobText)->setDisplayLabel(QStringLiteral("Notas"));
    Query->onCalcFields = [this](data::Dataset &D) { calcFields(D); };
    // A search on any field finds its row whatever the order shown.
    FForceInSort = false;
}

void TEntidadPersona::getCreateSQL(QStringList &List)
{
    TDCPValidatedDataEntity::getCreateSQL(List);
    // One statement can run over many list entries and ends at the entry closing with a semicolon,
    // so an entry is not always a whole statement.
    List << "CREATE TABLE Persona ("
         << "numero INTEGER NOT NULL,"
         << "dni INTEGER NOT NULL,"
         << "apellido VARCHAR(40),"
         << "nombre VARCHAR(40),"
         << "domicilio VARCHAR(120),"
         << "telefono VARCHAR(60),"
         << "correo VARCHAR(120),"
         << "nacimiento TIMESTAMP,"
         << "notas BLOB,"
         << "PRIMARY KEY (numero));"
         << "CREATE INDEX ixPersona_apellido ON persona(apellido,nombre);"
         << "CREATE SEQUENCE scPersona;";
}

void TEntidadPersona::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    // Each group is its own fields alone: the base's one group per field would put a column of
    // the query in front of them.
    if (Index == 0)
        List << Query->fieldByName("dni");
    else if (Index == 1)
        List << Query->fieldByName("apellido") << Query->fieldByName("nombre");
}

void TEntidadPersona::SequencedData(int Index, TSequencedData *&Data)
{
    TDCPValidatedDataEntity::SequencedData(Index, Data);
    // Set after the base's call, so this choice for index 0 wins. The sequence name must match the
    // one getCreateSQL creates.
    if (Index == 0)
        Data = new TSequencedData("numero", "scPersona");
}

void TEntidadPersona::SetUpDivisibles(QStringList &List)
{
    TDCPValidatedDataEntity::SetUpDivisibles(List);
    List << "NombreCompleto"
         << "Apellido"
         << "Nombre";
}

void TEntidadPersona::Validate()
{
    TDCPValidatedDataEntity::Validate();
    // The row is found by its old number, and the UPDATE never writes numero, so an edit cannot
    // change the key that Usuarios refers to.
    ABMObject->setModifySql(
        {"UPDATE Persona SET dni = :dni, nombre = :nombre, apellido = :apellido, domicilio = "
         ":domicilio, telefono=:telefono, correo = :correo, nacimiento = :nacimiento, notas = "
         ":notas WHERE numero = :Old_numero"});
    ABMObject->setInsertSql(
        {"INSERT INTO Persona (numero,dni,apellido,nombre,domicilio,telefono,correo,nacimiento,"
         "notas) VALUES(:numero,:dni,:apellido,:nombre,:domicilio,:telefono,:correo,:nacimiento,"
         ":notas)"});
    ABMObject->setDeleteSql({"DELETE FROM Persona WHERE numero = :Old_numero"});
}

QString TEntidadPersona::nombreCompleto(const QString &Apellido, const QString &Nombre)
{
    if (!Apellido.isEmpty() && !Nombre.isEmpty())
        return Apellido + QStringLiteral(", ") + Nombre;
    return Apellido.isEmpty() ? Nombre : Apellido;
}

QString TEntidadPersona::edad(const QDate &Nacimiento, const QDate &Hoy)
{
    // Refusing a birth after Hoy here also keeps the month count below from going negative.
    if (!Nacimiento.isValid() || !Hoy.isValid() || Nacimiento > Hoy)
        return QString();
    // Whole months since birth: a month is complete once its day of the month comes round (a
    // birth on the 31st completes it on the last day of a shorter month).
    int months = (Hoy.year() - Nacimiento.year()) * 12 + Hoy.month() - Nacimiento.month();
    // Born on 31 January 2024, on 29 February: dueDay is min(31, 29) = 29, so the month is
    // complete and the age is "1 Mes". On 28 February it is not, and the age is "28 Días".
    const int dueDay = std::min(Nacimiento.day(), Hoy.daysInMonth());
    if (Hoy.day() < dueDay)
        --months;
    // 287 months, for instance, give 287 / 12 = 23, "23 Años": the 11 months left over are
    // dropped.
    if (months >= 12)
        return counted(months / 12, " Año", " Años");
    if (months >= 1)
        return counted(months, " Mes", " Meses");
    const int days = static_cast<int>(Nacimiento.daysTo(Hoy));
    return days == 0 ? QString() : counted(days, " Día", " Días");
}

void TEntidadPersona::setHoy(std::function<QDate()> Hoy)
{
    hoyProvider() = std::move(Hoy);
}

void TEntidadPersona::QueryAfterInsert(data::Dataset &DataSet)
{
    TDCPValidatedDataEntity::QueryAfterInsert(DataSet);
    // The stored number comes from the sequence when the row is written.
    data::Field *numero = DataSet.fieldByName("numero");
    // The constructor made numero read-only, so the lock is lifted just for this write and then
    // put back as it was.
    const bool readOnly = numero->isReadOnly();
    numero->setReadOnly(false);
    numero->setValue(0);
    numero->setReadOnly(readOnly);
}

void TEntidadPersona::calcFields(data::Dataset &DataSet)
{
    DataSet.fieldByName("NombreCompleto")
        ->setValue(nombreCompleto(DataSet.fieldByName("apellido")->asString(),
                                  DataSet.fieldByName("nombre")->asString()));
    data::Field *nacimiento = DataSet.fieldByName("nacimiento");
    const QString text = nacimiento->isNull() ? QString() : edad(nacimiento->asDate(), hoy());
    // A missing age is set as null rather than as empty text.
    DataSet.fieldByName("Edad")->setValue(text.isEmpty() ? QVariant() : QVariant(text));
}

void TEntidadPersona::validateNacimiento(data::Field &Field)
{
    if (Field.isNull())
        return;
    // It only informs: the date typed stays. With today in 2024, a birth in 1933 gives 91 and
    // shows the message, 1934 gives 90 and does not.
    if (hoy().year() - Field.asDate().year() > 90)
        MessageDlg(QStringLiteral("La persona tiene más de 90 años"), mtInformation, mbOK);
}

void TEntidadPersona::QueryBeforeDelete(data::Dataset &DataSet)
{
    // The users table is queried only for a restricted user, since the first test decides for the
    // others. Throwing before the base's handler leaves its work undone for a refused row.
    if (usuarioRestringido() && esUsuario(DataSet.fieldByName("numero")->value())) {
        MessageDlg(QStringLiteral("Solamente un usuario Administrador puede administrar los "
                                  "Usuarios del sistema"),
                   mtError, mbOK);
        throw data::Abort();
    }
    TDCPValidatedDataEntity::QueryBeforeDelete(DataSet);
}

bool TEntidadPersona::esUsuario(const QVariant &Numero)
{
    if (!Query->hasDatabase())
        return false;
    try {
        db::Statement st(*Query->database(), *Query->transaction());
        st.prepare(QStringLiteral("SELECT 1 FROM Usuarios WHERE persona = :persona"));
        st.setParameter(QStringLiteral("persona"), Numero);
        st.execute();
        const bool found = st.fetch();
        st.closeCursor();
        return found;
    } catch (const std::exception &e) {
        // No users table: nobody is a user.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
        return false;
    }
}
