#include "modules/resguardos/EntidadCopiaSeguridad.h"

#include "entity/Dialogo.h"
#include "modules/resguardos/BackupContext.h"
#include "modules/resguardos/BackupThreads.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TEntidadCopiaSeguridad)

namespace {

// The stems of backups started here and not yet ended: two rows of the same second must not
// share a file.
QSet<QString> &stemsInUse()
{
    static QSet<QString> stems;
    return stems;
}

QString stemOf(const QDateTime &Fecha)
{
    return QStringLiteral("copia") + Fecha.toString(QStringLiteral("yyyyMMddhhmmss"));
}

bool stemTaken(const QString &Folder, const QString &Stem)
{
    if (stemsInUse().contains(Stem))
        return true;
    for (const char *ext : {".fbk", ".7bk", ".abk"})
        if (QFileInfo::exists(Folder + u'/' + Stem + QLatin1String(ext)))
            return true;
    return false;
}

// Moves a file to a name nothing holds, never replacing one that appears meanwhile: 0, or the
// system's error (EEXIST when the name is taken).
int moveWithoutReplacing(const QString &From, const QString &To)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: a link, which fails on a taken name, then the
    // old name goes.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

QDateTime wholeSeconds(const QDateTime &Fecha)
{
    return QDateTime(Fecha.date(),
                     QTime(Fecha.time().hour(), Fecha.time().minute(), Fecha.time().second()));
}

} // namespace

TEntidadCopiaSeguridad::TEntidadCopiaSeguridad(QObject *Owner) : TValidatedDataEntity(Owner)
{
    Query->setSql({"SELECT Numero,Fecha,Identificador,Clave,Comprimir,Observaciones FROM "
                   "CopiaSeguridad"});
    Query->setKeyFields("Numero");
    data::Field *numero = Query->addField("Numero", FieldType::Integer);
    numero->setReadOnly(true);
    numero->setRequired(true);
    numero->setVisible(false);
    numero->setDisplayWidth(4);
    data::Field *fecha = Query->addField("Fecha", FieldType::Timestamp);
    fecha->setRequired(true);
    fecha->setDisplayWidth(22);
    fecha->setEditMask(QStringLiteral("99/99/0099 90:99;1;_"));
    fecha->onGetText = [](data::Field &F, QString &Text, bool DisplayText) {
        if (DisplayText && !F.isNull())
            Text = F.asDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    };
    fecha->onValidate = [this](data::Field &F) {
        const QDateTime ahora = QDateTime::currentDateTime();
        ValidFecha(&F, false, ahora.addDays(-365), ahora.addDays(1));
    };
    data::Field *identificador =
        Query->addField("Identificador", FieldType::VarChar, data::FieldKind::Data, 120);
    identificador->setRequired(true);
    identificador->setVisible(false);
    data::Field *clave = Query->addField("Clave", FieldType::VarChar, data::FieldKind::Data, 80);
    clave->setDisplayLabel(QStringLiteral("Contraseña"));
    clave->setDisplayWidth(40);
    // Nothing of what is stored is shown: only whether there is a password.
    clave->onGetText = [](data::Field &F, QString &Text, bool DisplayText) {
        if (DisplayText)
            Text = F.asString().isEmpty() ? QString() : QStringLiteral("********");
    };
    data::Field *comprimir = Query->addField("Comprimir", FieldType::Integer);
    comprimir->setVisible(false);
    comprimir->setDisplayWidth(2);
    comprimir->onValidate = [](data::Field &F) {
        if (!F.isNull() && (F.asInteger() < 0 || F.asInteger() > 1))
            throw data::DataError(QStringLiteral("Comprimir debe ser 0 o 1"));
    };
    Query->addField("Observaciones", FieldType::BlobText);
    Query->addField("Comprimido", FieldType::VarChar, data::FieldKind::Calculated, 2);
    Query->onCalcFields = [](data::Dataset &D) {
        D.fieldByName("Comprimido")
            ->setValue(D.fieldByName("Comprimir")->asInteger() == 1 ? QStringLiteral("Sí")
                                                                    : QStringLiteral("No"));
    };
    // While a new row waits for its backup nothing else may change: its pending insert would be
    // written with another change.
    const data::Dataset::Handler locked = [this](data::Dataset &) {
        if (FPendiente)
            throw data::Abort();
    };
    Query->beforeInsert = [this, locked](data::Dataset &D) {
        locked(D);
        refuseWhileRestoring();
    };
    Query->beforeEdit = locked;
}

TEntidadCopiaSeguridad::~TEntidadCopiaSeguridad()
{
    if (!FStem.isEmpty())
        stemsInUse().remove(FStem);
}

void TEntidadCopiaSeguridad::getCreateSQL(QStringList &List)
{
    TValidatedDataEntity::getCreateSQL(List);
    List << "CREATE TABLE CopiaSeguridad ("
         << "Numero INTEGER NOT NULL,"
         << "Fecha TIMESTAMP NOT NULL,"
         << "Identificador VARCHAR(120) NOT NULL,"
         << "Clave VARCHAR(80),"
         << "Comprimir INTEGER,"
         << "Observaciones BLOB,"
         << "PRIMARY KEY(Numero));"
         << "CREATE INDEX ixCopiaSeguridad_Fecha ON CopiaSeguridad(Fecha);"
         << "CREATE GENERATOR sqCopiaSeguridad;";
}

QString TEntidadCopiaSeguridad::nombreArchivo(const QDateTime &Fecha, bool Encriptada,
                                              bool Comprimida)
{
    return stemOf(Fecha) + (Encriptada   ? QStringLiteral(".abk")
                            : Comprimida ? QStringLiteral(".7bk")
                                         : QStringLiteral(".fbk"));
}

QString TEntidadCopiaSeguridad::carpeta() const
{
    return resguardos::BackupContext::current().backupFolder();
}

QString TEntidadCopiaSeguridad::archivoActual() const
{
    if (!Query->isActive() || Query->isEmpty())
        return QString();
    return carpeta() + u'/' +
           nombreArchivo(Query->fieldByName("Fecha")->asDateTime(),
                         !Query->fieldByName("Clave")->asString().isEmpty(),
                         Query->fieldByName("Comprimir")->asInteger() == 1);
}

void TEntidadCopiaSeguridad::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    if (Index == 0)
        List << Query->fieldByName("Fecha");
}

void TEntidadCopiaSeguridad::SequencedData(int Index, TSequencedData *&Data)
{
    TValidatedDataEntity::SequencedData(Index, Data);
    if (Index == 0)
        Data = new TSequencedData("Numero", "sqCopiaSeguridad");
}

bool TEntidadCopiaSeguridad::RemoteDBServer() const
{
    return Query->hasDatabase() && db::DatabaseName::parse(Query->database()->name()).isServer();
}

void TEntidadCopiaSeguridad::Validate()
{
    TValidatedDataEntity::Validate();
    // Nothing here reaches the files of a database on a server: its register is only read.
    if (RemoteDBServer()) {
        SetReadOnly(true);
        return;
    }
    ABMObject->setModifySql(
        {"UPDATE CopiaSeguridad SET  Observaciones = :Observaciones WHERE Numero=:Old_Numero"});
    ABMObject->setInsertSql(
        {"INSERT INTO CopiaSeguridad (Numero,Fecha,Identificador,Clave,Comprimir,Observaciones) "
         "VALUES(:Numero,:Fecha,:Identificador,:Clave,:Comprimir,:Observaciones)"});
    ABMObject->setDeleteSql({"DELETE FROM CopiaSeguridad WHERE Numero = :Old_Numero"});
}

void TEntidadCopiaSeguridad::Open()
{
    borrarClavesGuardadas();
    TValidatedDataEntity::Open();
    const bool local = !RemoteDBServer();
    Query->fieldByName("Clave")->setVisible(local);
    Query->fieldByName("Comprimir")->setVisible(local);
}

void TEntidadCopiaSeguridad::borrarClavesGuardadas()
{
    // Rows written by older versions may hold the password itself: only whether there was one
    // is needed (a restore asks for it), so the marker takes its place. A register that cannot
    // be changed (not there yet, read-only) is left as it is.
    if (!Query->hasDatabase() || !Query->database()->isOpen())
        return;
    try {
        db::Transaction own(*Query->database());
        own.start();
        db::Statement table(*Query->database(), own);
        table.prepare(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                                     "'COPIASEGURIDAD'"));
        table.execute();
        if (!table.fetch())
            return; // made later, empty
        table.closeCursor();
        db::Statement update(*Query->database(), own);
        update.prepare(QStringLiteral("UPDATE CopiaSeguridad SET Clave = :marca WHERE Clave <> "
                                      "'' AND Clave <> :marca"));
        update.setParameter(QStringLiteral("marca"), marcaClave());
        update.execute();
        own.commit();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("CopiaSeguridad"), QString::fromLocal8Bit(e.what()));
    }
}

QString TEntidadCopiaSeguridad::NewIdentificador()
{
    db::Statement search(*Query->database(), *Query->transaction());
    search.prepare(
        QStringLiteral("SELECT Numero FROM CopiaSeguridad WHERE Identificador = :Identificador"));
    QRandomGenerator *random = QRandomGenerator::global();
    for (;;) {
        QString identificador;
        while (identificador.size() <= 39) {
            const int run = 15 + int(random->bounded(15));
            for (int i = 0; i < run; ++i)
                identificador += QChar(u'a' + int(random->bounded(26)));
        }
        search.setParameter(QStringLiteral("Identificador"), identificador);
        search.execute();
        const bool taken = search.fetch();
        search.closeCursor();
        if (!taken)
            return identificador;
    }
}

void TEntidadCopiaSeguridad::QueryAfterInsert(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterInsert(DataSet);
    for (const char *name : {"Clave", "Fecha", "Comprimir"})
        DataSet.fieldByName(name)->setReadOnly(false);
    DataSet.fieldByName("Fecha")->setValue(wholeSeconds(QDateTime::currentDateTime()));
    DataSet.fieldByName("Identificador")->setValue(NewIdentificador());
    DataSet.fieldByName("Comprimir")->setValue(1);
    FGenCopia = true;
}

void TEntidadCopiaSeguridad::QueryAfterEdit(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterEdit(DataSet);
    // A backup's file is named by its moment and made as it was: only the notes change.
    for (const char *name : {"Clave", "Fecha", "Comprimir"})
        DataSet.fieldByName(name)->setReadOnly(true);
    FGenCopia = false;
}

void TEntidadCopiaSeguridad::QueryBeforePost(data::Dataset &DataSet)
{
    if (!FGenCopia || DataSet.state() != data::DatasetState::Insert) {
        TValidatedDataEntity::QueryBeforePost(DataSet);
        return;
    }
    refuseWhileRestoring();
    // The password leaves the row before the row is kept anywhere: the marker takes its place.
    data::Field *clave = DataSet.fieldByName("Clave");
    const QString typed = clave->asString();
    clave->setValue(typed.isEmpty() ? QVariant() : QVariant(marcaClave()));
    // A moment whose name another backup holds is moved on: a backup never writes over another.
    data::Field *fecha = DataSet.fieldByName("Fecha");
    QDateTime moment = wholeSeconds(fecha->asDateTime());
    const QString folder = carpeta();
    while (stemTaken(folder, stemOf(moment)))
        moment = moment.addSecs(1);
    if (moment != fecha->asDateTime())
        fecha->setValue(moment);
    try {
        TValidatedDataEntity::QueryBeforePost(DataSet);
    } catch (...) {
        clave->setValue(typed.isEmpty() ? QVariant() : QVariant(typed));
        throw;
    }
    FClaveNueva = typed;
    FStem = stemOf(moment);
    stemsInUse().insert(FStem);
}

void TEntidadCopiaSeguridad::QueryAfterPost(data::Dataset &DataSet)
{
    if (!FGenCopia) {
        TValidatedDataEntity::QueryAfterPost(DataSet);
        return;
    }
    FGenCopia = false;
    setLocked(true);
    const QString clave = std::exchange(FClaveNueva, QString());
    QPointer<TEntidadCopiaSeguridad> self(this);
    TBackupThread::Create(
        DataSet.fieldByName("Identificador")->asString(),
        [self](TBackupThread *Thread) {
            if (self)
                self->backupEnded(Thread);
        },
        DataSet.fieldByName("Comprimir")->asInteger() > 0,
        DataSet.fieldByName("Fecha")->asDateTime(), clave);
    // The post's action ends when control is back in the event loop; the row is written (or
    // dropped) when the backup ends.
}

void TEntidadCopiaSeguridad::refuseWhileRestoring()
{
    // A backup taken while the database is being replaced would copy either one, or neither.
    if (!resguardos::RestoreInHand::any() && resguardos::runningRestores() == 0)
        return;
    resguardos::besideProgress(QStringLiteral("No puede realizarse una copia de seguridad mientras "
                                              "se restaura la base de datos."),
                               mtError);
    throw data::Abort();
}

void TEntidadCopiaSeguridad::setLocked(bool Locked)
{
    FPendiente = Locked;
    if (Locked)
        Query->disableControls();
    else
        Query->enableControls();
}

void TEntidadCopiaSeguridad::backupEnded(TBackupThread *Thread)
{
    const bool success = Thread->Success();
    setLocked(false);
    stemsInUse().remove(FStem);
    FStem.clear();
    if (success) {
        if (!nombrarArchivo(Thread->backupFile()))
            TValidatedDataEntity::QueryAfterPost(*Query);
    } else {
        Query->cancelUpdates();
        DoEntityChanged();
    }
    if (onBackupEnded)
        onBackupEnded(success);
}

bool TEntidadCopiaSeguridad::nombrarArchivo(const QString &Escrito)
{
    if (Escrito.isEmpty() ||
        QFileInfo(Escrito).absoluteFilePath() == QFileInfo(archivoActual()).absoluteFilePath())
        return false;
    // Another file took the row's name after the row was checked, and the backup went under
    // another one: it is given the name of the next free moment, which the row then takes.
    const QString folder = carpeta();
    const bool encriptada = !Query->fieldByName("Clave")->asString().isEmpty();
    const bool comprimida = Query->fieldByName("Comprimir")->asInteger() == 1;
    QDateTime moment = wholeSeconds(Query->fieldByName("Fecha")->asDateTime());
    for (;;) {
        moment = moment.addSecs(1);
        if (stemTaken(folder, stemOf(moment)))
            continue;
        const QString destino = folder + u'/' + nombreArchivo(moment, encriptada, comprimida);
        const int error = moveWithoutReplacing(Escrito, destino);
        if (error == 0)
            break;
        if (error != EEXIST) {
            // The row must not name another file: it goes, and the file stays as it is.
            const QString why = QStringLiteral("No se puede renombrar %1 como %2: %3")
                                    .arg(Escrito, destino, QString::fromLocal8Bit(strerror(error)));
            sys::logFailure(QStringLiteral("copia de seguridad"), why);
            Query->cancelUpdates();
            DoEntityChanged();
            MessageDlg(QStringLiteral("La copia de seguridad quedó en el archivo %1, pero no pudo "
                                      "registrarse.")
                           .arg(Escrito),
                       mtError, mbOK);
            return true;
        }
    }
    // The pending insert takes the moment, then is written as any other.
    data::Field *fecha = Query->fieldByName("Fecha");
    Query->edit();
    fecha->setReadOnly(false);
    fecha->setValue(moment);
    fecha->setReadOnly(true);
    Query->post();
    return true;
}

void TEntidadCopiaSeguridad::QueryBeforeDelete(data::Dataset &DataSet)
{
    if (FPendiente)
        throw data::Abort();
    TValidatedDataEntity::QueryBeforeDelete(DataSet);
    const QString file = archivoActual();
    FDeleteFile = QFileInfo::exists(file) ? file : QString();
}

void TEntidadCopiaSeguridad::QueryAfterDelete(data::Dataset &DataSet)
{
    TValidatedDataEntity::QueryAfterDelete(DataSet);
    const QString file = std::exchange(FDeleteFile, QString());
    if (!file.isEmpty() &&
        MessageDlg(QStringLiteral("¿Desea eliminar también el archivo físico del resguardo?"),
                   mtConfirmation, mbYes | mbNo) == mrYes)
        QFile::remove(file);
}
