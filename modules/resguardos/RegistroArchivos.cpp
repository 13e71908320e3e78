// The register's file operations: copying a backup out, bringing a chosen file into the backup
// folder and checking a backup before it is restored.
#include "entity/Dialogo.h"
#include "modules/resguardos/BackupContext.h"
#include "modules/resguardos/BackupThreads.h"
#include "modules/resguardos/CopyThread.h"
#include "modules/resguardos/EntidadCopiaSeguridad.h"
#include "modules/resguardos/ProgressForm.h"
#include "modules/resguardos/engine/BackupFiles.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/Statement.h"
#include "platform/sys/Error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <memory>

using namespace tolvana;

namespace {

const QString kFallaValidacion = QStringLiteral(
    "Se ha producido un error.\rNo puede utilizarse la copia de seguridad especificada.\rRevise "
    "los archivos de bitácora que se encuentran en el directorio de la aplicación:\rrestore.log "
    "y backup.log");

// A copy behind a progress window whose cancel is disabled: a copy half made is no use.
TCopyThread::Outcome copiarConProgreso(const QString &Origen, const QString &Destino, bool Forzar)
{
    TProgressForm progreso;
    progreso.setWindowTitle(QStringLiteral("Copiando archivo.."));
    progreso.Button1->setEnabled(false);
    progreso.centreOverActiveWindow();
    progreso.show();
    return TCopyThread::copy(Origen, Destino, Forzar);
}

// Thrown to leave the check without a word to the user: its handler is empty, while a
// std::exception shows the failure box. Both ways still reach the removal of leftover files after
// the try.
struct Cancelado
{
};

// Compares absolute paths first, which works for names with no file yet, then canonical ones,
// which see through symbolic links. canonicalFilePath is empty for a missing file, so without the
// exists test two different missing names would count as one file.
bool mismoArchivo(const QString &A, const QString &B)
{
    return QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath() ||
           (QFileInfo::exists(A) &&
            QFileInfo(A).canonicalFilePath() == QFileInfo(B).canonicalFilePath());
}

} // namespace

int TEntidadCopiaSeguridad::CopiarResguardo(const QString &Ruta, bool Forzar)
{
    const QString origen = archivoActual();
    if (origen.isEmpty())
        return 0;
    const QString destino = QDir(Ruta).filePath(QFileInfo(origen).fileName());
    const bool existe = QFileInfo::exists(destino);
    if (existe && !Forzar)
        return 2;
    switch (copiarConProgreso(origen, destino, Forzar)) {
    case TCopyThread::Outcome::Copied:
        return 1;
    case TCopyThread::Outcome::Stopped:
        return -1;
    case TCopyThread::Outcome::Failed:
        break;
    }
    // Only a forced copy gets here with existe true: 2 then tells that the old file could not be
    // replaced, 0 that a plain copy failed.
    return existe ? 2 : 0;
}

QString TEntidadCopiaSeguridad::CopyToBackupFolder(const QString &Archivo)
{
    const QString folder = carpeta();
    if (!QDir().mkpath(folder))
        return QString();
    QString destino = QDir(folder).filePath(QFileInfo(Archivo).fileName());
    // A file chosen from the backup folder itself is used where it lies; ValidateRestore makes the
    // same comparison later to know that it has no copy to remove.
    if (mismoArchivo(destino, Archivo))
        return destino;
    // A file of that name there is another backup: it is never written over.
    destino = resguardos::freeName(destino);
    return copiarConProgreso(Archivo, destino, false) == TCopyThread::Outcome::Copied ? destino
                                                                                      : QString();
}

// Goes from the user's consent to a copy in the backup folder, then to the engine's check on a
// worker thread, then to the questions its outcome calls for. Only a yes to each question asked
// fills resultado.
QString TEntidadCopiaSeguridad::ValidateRestore(const QString &Archivo, const QString &Clave)
{
    if (MessageDlg(QStringLiteral("La restauración de copias de seguridad es una operación "
                                  "destructiva.\rSi continúa perderá los datos que tiene "
                                  "actualmente la base de datos del programa.\r¿Desea continuar?"),
                   mtConfirmation, mbYes | mbNo) != mrYes)
        return QString();
    // Meanwhile the restore is in hand: a close agreed to stops what is under way (the copy into
    // the folder at the program's end, the check below at once), and nothing follows it.
    resguardos::RestoreInHand enCurso;
    const QString copia = CopyToBackupFolder(Archivo);
    // An empty name stands for a failed copy and for a stopped one, so cancelled is looked at
    // first: a stop ends without the error box.
    if (copia.isEmpty() && enCurso.cancelled())
        return QString();
    if (copia.isEmpty()) {
        MessageDlg(QStringLiteral("No puede hacerse una copia del resguardo al directorio de "
                                  "copias de seguridad."),
                   mtError, mbYes);
        return QString();
    }
    // What this check made and nobody will restore goes.
    const bool copiaPropia = !mismoArchivo(copia, Archivo);
    QString resultado;
    QString preparado;
    try {
        std::unique_ptr<TbkDataModule> engine = resguardos::BackupContext::current().makeEngine();
        engine->SetClave(Clave);
        resguardos::wireMessages(*engine);
        auto progreso = std::make_unique<TProgressForm>();
        progreso->setWindowTitle(QStringLiteral("Validando copia de seguridad"));
        progreso->OnCancel = [e = engine.get()] { e->DoTerminate(); };
        progreso->centreOverActiveWindow();
        progreso->show();

        // Decrypting and extracting take a while: on a worker, while the window stays alive.
        enCurso.onCancel = [e = engine.get()] { e->DoTerminate(); };
        // enCurso outlives the engine, which dies with the try block. The guard, declared after
        // the engine, runs before it is destroyed and takes the hook away, so a later cancel
        // cannot reach a dead object.
        const auto sinMotor = qScopeGuard([&enCurso] { enCurso.onCancel = {}; });
        // A cancel that came before the hook was set never reached the engine, so the flag is
        // looked at again before the worker starts.
        if (enCurso.cancelled())
            throw Cancelado();
        TorResult abierto = orFailed;
        std::exception_ptr falla;
        std::atomic<bool> terminado = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                abierto = engine->OpenRestore(copia);
            } catch (...) {
                // An exception leaving the worker's function would end the program; it is kept
                // here and thrown again on the calling thread.
                falla = std::current_exception();
            }
            // Set last, once abierto or falla is written. The empty queued call then gives the
            // application's event loop something to wake for.
            terminado = true;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        }));
        worker->start();
        resguardos::processEventsUntil([&terminado] { return terminado.load(); });
        // The worker may still be using these locals by reference just after the flag is set;
        // joining it lets them be read and destroyed.
        worker->wait();
        // It stays on top: gone before anything is asked, so it covers no box.
        progreso.reset();
        // Taken before anything below can throw, so the prepared file is known, and removed, even
        // when the check was cancelled or failed.
        preparado = engine->preparedFile();
        // A close agreed to meanwhile: nothing more is asked or prepared.
        if (enCurso.cancelled())
            throw Cancelado();
        if (falla)
            std::rethrow_exception(falla);

        bool seguir = false;
        switch (abierto) {
        case orOk:
            seguir = true;
            break;
        case orUntrusted:
            seguir = MessageDlg(QStringLiteral("La fecha de realización, de la copia de seguridad, "
                                               "no es confiable. ¿Desea continuar?"),
                                mtWarning, mbYes | mbNo) == mrYes;
            break;
        case orUndated:
            seguir = MessageDlg(QStringLiteral("La copia de seguridad no es confiable, dado que no "
                                               "puede determinarse la fecha de realización. "
                                               "¿Desea continuar?"),
                                mtWarning, mbYes | mbNo) == mrYes;
            break;
        case orMismatch:
            MessageDlg(QStringLiteral("La contraseña de la copia de seguridad no coincide, o bien "
                                      "el archivo está corrupto."),
                       mtError, mbOK);
            break;
        case orFailed:
            MessageDlg(kFallaValidacion, mtError, mbOK);
            break;
        }
        // Only a strictly later Fecha counts: for a backup of 10:00, rows of 09:00 and 10:00 give
        // 0 and no question, while one of 11:00 gives 1 and asks. Without a valid date or a
        // database the comparison is skipped.
        if (seguir && engine->Fecha().isValid() && Query->hasDatabase()) {
            db::Statement later(*Query->database(), *Query->transaction());
            later.prepare(QStringLiteral("SELECT COUNT(*) FROM CopiaSeguridad WHERE Fecha > :f"));
            later.setParameter(QStringLiteral("f"), engine->Fecha());
            later.execute();
            if (later.fetch() && later.value(0).toInt() > 0)
                seguir = MessageDlg(QStringLiteral("Está recuperando una copia de seguridad "
                                                   "anterior a la última copia de seguridad "
                                                   "realizada en el sistema. ¿Desea continuar?"),
                                    mtWarning, mbYes | mbNo) == mrYes;
        }
        if (seguir)
            resultado = preparado;
    } catch (const Cancelado &) {
    } catch (const std::exception &) {
        MessageDlg(kFallaValidacion, mtError, mbOK);
    }
    if (resultado.isEmpty() && !preparado.isEmpty() && !mismoArchivo(preparado, copia) &&
        !mismoArchivo(preparado, Archivo))
        QFile::remove(preparado);
    // The copy stays only when it is itself the file to restore. If the engine prepared a third
    // file, a yes keeps that one and drops the copy, a refusal drops both, and the chosen file
    // stays.
    if (copiaPropia && !mismoArchivo(copia, resultado))
        QFile::remove(copia);
    return resultado;
}
