/*
 * Runs a backup from the server's service to the finished file, and drives the archiver for
 * packing and unpacking. Backup() passes one local file through up to three forms, .fbk, .7bk and
 * .abk, and deletes the earlier form once the next is complete. A guard owns the file in hand, so
 * a return or exception before the end removes it. FTerminate is the stop flag handed to the
 * service, the archiver and the cipher, and it is tested again between steps. Failures travel as
 * exceptions, which Backup() turns into a log note and false.
 */
#include "modules/resguardos/engine/BkDataModule.h"

#include "modules/resguardos/engine/Archiver.h"
#include "modules/resguardos/engine/BackupCipher.h"
#include "modules/resguardos/engine/BackupError.h"
#include "modules/resguardos/engine/BackupFiles.h"
#include "modules/resguardos/engine/BackupLog.h"
#include "modules/resguardos/engine/BackupSettings.h"
#include "modules/resguardos/engine/BackupTrailers.h"
#include "platform/config/Folders.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

using namespace tolvana;
using namespace tolvana::resguardos;

namespace {

// What a backup's archive holds: the server backup, one file.
constexpr qint64 kBackupEntries = 1;

void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush is part of the test because QFile buffers: a full disk may show up only when the
    // bytes leave the buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw BackupError(
            QStringLiteral("No se puede escribir el archivo %1: %2").arg(path, file.errorString()));
}

// The command line as the log shows it: each argument with blanks in double quotation marks.
QString commandLine(const QString &program, const QStringList &arguments)
{
    QStringList shown;
    for (const QString &part : QStringList{program} + arguments)
        shown << (part.contains(' ') ? '"' + part + '"' : part);
    return shown.join(' ');
}

} // namespace

TbkDataModule::TbkDataModule(const QString &databaseName,
                             const db::ConnectionParameters &parameters, IPrefStore *store)
    : m_databaseName(databaseName), m_parameters(parameters), m_store(store)
{}

TbkDataModule::~TbkDataModule() = default;

void TbkDataModule::SetEtapa(TbkStage stage)
{
    // The stage is stored before the handler runs, so a handler that asks Etapa() gets the new
    // one.
    FEtapa = stage;
    if (OnProgress)
        OnProgress(stage);
}

void TbkDataModule::ReportError(const QString &text)
{
    FLastEMess = text;
    if (OnError)
        OnError(text);
}

void TbkDataModule::ReportInformation(const QString &text)
{
    if (OnInformation)
        OnInformation(text);
}

void TbkDataModule::note(const QString &text)
{
    if (m_log)
        m_log->note(text);
}

QString TbkDataModule::databaseFile() const
{
    const db::DatabaseName name = db::DatabaseName::parse(m_databaseName);
    // A bare name is looked for in the bases folder under the users folder; other names already
    // carry their path.
    if (name.kind == db::DatabaseName::Kind::BareName)
        return getUsersFolder() + QStringLiteral("bases/") + name.path;
    return name.path;
}

bool TbkDataModule::Backup()
{
    m_log = std::make_unique<BackupLog>(QStringLiteral("backup.log"));
    // Clears a stop left from an earlier operation, which would otherwise end this one at its
    // first check.
    FTerminate = false;
    m_backupFile.clear();
    SetEtapa(bkStarting);
    RemoveOnExit current; // the backup file in hand, until the backup has succeeded
    try {
        m_settings = std::make_unique<BackupSettings>(BackupSettings::read(m_store));
        const db::DatabaseName location = db::DatabaseName::parse(m_databaseName);
        // A server writes the file on its own machine, where nothing here can reserve a name.
        const QString fbk = location.isServer()
                                ? m_settings->folder + '/' + backupStem(FFecha) + ".fbk"
                                : reserveBackupFile(m_settings->folder, FFecha);
        // The guard is armed only for a file reserved here. For a server the path belongs to
        // another machine, and removing it locally could hit an unrelated file.
        if (!location.isServer())
            current.reset(fbk);

        SetEtapa(bkBackup);
        QStringList lines;
        const db::ServiceResult result = db::backup(
            m_databaseName, fbk, m_parameters.user, m_parameters.password,
            [&](const QString &line) { lines << line; }, &FTerminate);
        m_log->notes(lines);
        // The flag is tested as well as the result, since a stop may arrive after the service has
        // finished. On return the guard deletes the local file.
        if (result == db::ServiceResult::Cancelled || FTerminate)
            return false;
        // A server backup ends here: the compression and encryption below work on a local file.
        if (location.isServer()) {
            SetEtapa(bkFinish);
            m_backupFile = fbk;
            return !FTerminate;
        }

        // A plain .fbk stays just as the service wrote it. The identification goes in before
        // compression or encryption, so it ends up inside the archive or the ciphertext.
        if (FComprimir || !FClave.isEmpty()) {
            note(QStringLiteral("agregando identificador de copia de seguridad"));
            appendTo(fbk, identificationTrailer(FIdentificador, FFecha));
        }

        if (FComprimir) {
            note(QStringLiteral("comprimiendo copia de seguridad ") + fbk);
            const QString archive = withKind(fbk, QStringLiteral("7bk"));
            // Tested before the guard below is armed, so that an archive made by someone else
            // since the name was reserved is not deleted on the way out. RunArchiver() derives the
            // same name from fbk.
            if (QFileInfo::exists(archive))
                throw BackupError(QStringLiteral("El archivo %1 ya existe").arg(archive));
            RemoveOnExit archiveGuard(archive);
            // The archiver builds the archive under "<archive>.tmp" and renames it when done: one
            // stopped before that leaves the part it wrote there.
            const QString archiverPart = archive + QStringLiteral(".tmp");
            // A part file that was already there is not ours, so the guard then stays empty. After
            // a successful run the part has been renamed and the removal finds nothing.
            RemoveOnExit partGuard(QFileInfo::exists(archiverPart) ? QString() : archiverPart);
            try {
                // When compressing, level and format come from the settings, so the values passed
                // here are not used.
                RunArchiver(fbk, QStringLiteral("a"), 0, QString());
            } catch (...) {
                // Only the note is written here; the file itself goes when the guard `current` is
                // destroyed.
                note(QStringLiteral("eliminando archivo previo ") + fbk);
                throw;
            }
            note(QStringLiteral("eliminando archivo previo ") + fbk);
            QFile::remove(fbk);
            // Ownership moves from one guard to the other without a gap: from here a failure
            // removes the archive, as the .fbk is already gone.
            current.reset(archiveGuard.release());
            note(QStringLiteral("archivo comprimido: ") + archive);
            if (FTerminate)
                return false;
            note(QStringLiteral("agregando parámetros de compresión"));
            // Added after the archiver has finished, since it follows the archive's own bytes, and
            // before encryption, so that the cipher covers it too.
            appendTo(archive, compressionTrailer(m_settings->level, m_settings->format));
        }

        if (!FClave.isEmpty()) {
            note(QStringLiteral("encriptando copia de seguridad"));
            SetEtapa(bkEncrypt);
            const QString plain = current.path();
            const QString encrypted = withKind(plain, QStringLiteral("abk"));
            RemoveOnExit encryptedGuard;
            bool done = false;
            {
                // The inner block closes the output before the plain file is deleted. The guard is
                // armed only once creation has succeeded, so an .abk that already existed survives
                // the exception.
                const std::unique_ptr<QFile> out = createPrivateFile(encrypted);
                encryptedGuard.reset(encrypted);
                done = encryptFile(plain, *out, FClave, FTerminate);
                // Forces buffered bytes out while the plain file still exists, so a failed write
                // is reported before the source is removed.
                if (!out->flush())
                    throw BackupError(QStringLiteral("No se puede escribir el archivo %1: %2")
                                          .arg(encrypted, out->errorString()));
            }
            note(QStringLiteral("eliminando archivo previo: ") + plain);
            QFile::remove(plain);
            current.reset(encryptedGuard.release());
            // A cancelled encryption leaves an incomplete .abk. It is already in `current`, so
            // this return deletes it.
            if (!done)
                return false;
            note(QStringLiteral("encriptación finalizada: ") + encrypted);
        }

        SetEtapa(bkFinish);
        if (FTerminate)
            return false;
        // Releasing the guard is what keeps the file, so it must come after the last check for a
        // stop.
        m_backupFile = current.release();
        return true;
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const sys::Error *>(&e);
        note(error ? error->message() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void TbkDataModule::RunArchiver(const QString &file, const QString &mode, int level,
                                const QString &format, const QString &outputFolder,
                                qint64 outputLimit)
{
    SetEtapa(bkCompress);
    const bool extracting = mode == QLatin1String("e");
    // What the archiver does, as its notes tell it.
    const QString work = extracting ? QStringLiteral("extracción") : QStringLiteral("compresión");
    // Backup() has loaded the settings by now; this covers a call made without it.
    if (!m_settings)
        m_settings = std::make_unique<BackupSettings>(BackupSettings::read(m_store));
    ArchiverJob job;
    job.program = m_archiver.isEmpty() ? defaultArchiver() : m_archiver;
    job.mode = mode;
    // An extraction prefers the level and format it is given, and falls back to the settings when
    // they are 0 or empty.
    job.level = extracting && level > 0 ? level : m_settings->level;
    job.format = extracting && !format.isEmpty() ? format : m_settings->format;
    job.workFolder = QFileInfo(file).absolutePath();
    job.outputFolder = outputFolder;
    job.archive = extracting ? file : withKind(file, QStringLiteral("7bk"));
    job.file = file;
    if (extracting)
        job.outputLimits = {outputLimit, kBackupEntries, m_extractionInodeMargin};
    note(commandLine(job.program.isEmpty() ? QStringLiteral("7za") : job.program,
                     archiverArguments(job)));

    // Preset to "not started, no such file", so that finding no archiver program takes the same
    // error path as a failed start.
    ArchiverOutcome outcome{false, 255, ENOENT, QString::fromLocal8Bit(std::strerror(ENOENT))};
    if (!job.program.isEmpty()) {
        note(extracting ? QStringLiteral("extrayendo archivo..")
                        : QStringLiteral("comprimiendo archivo.."));
        outcome = runArchiver(job, FTerminate);
    }
    if (!outcome.started) {
        note(QStringLiteral("No se puede realizar la %1 (%2):%3")
                 .arg(work, QString::number(outcome.startErrno), outcome.startError));
        throw BackupError(outcome.startError);
    }
    // Tested before the exit code, because here the run was stopped for passing a bound and the
    // user needs that reason rather than a number.
    if (outcome.exceeded != OutputBound::None) {
        const QString stopped = QStringLiteral("la extracción se detuvo y lo extraído se eliminó.");
        QString text;
        switch (outcome.exceeded) {
        case OutputBound::Entries:
            text = QStringLiteral("La copia de seguridad contiene más de un archivo: ") + stopped;
            break;
        case OutputBound::Inodes:
            text = QStringLiteral("No hay espacio para extraer la copia de seguridad: quedaban "
                                  "menos de %1 entradas de archivo libres en el disco; ")
                       .arg(m_extractionInodeMargin) +
                   stopped;
            break;
        default:
            text = QStringLiteral("No hay espacio para extraer la copia de seguridad: ocupaba más "
                                  "de %1 bytes del disco; ")
                       .arg(outputLimit) +
                   stopped;
        }
        note(text);
        ReportError(text);
        throw BackupError(text);
    }
    if (outcome.exitCode == 0)
        return;
    note(QStringLiteral("No se puede realizar la %1 (%2)").arg(work).arg(outcome.exitCode));
    // Code 8 is the archiver's code for lack of memory and gets its own message to the user; it
    // still throws like other non-zero codes.
    if (outcome.exitCode == 8)
        ReportError(QStringLiteral("No hay memoria suficiente para realizar la %1").arg(work));
    throw BackupError(QStringLiteral("Error %1").arg(outcome.exitCode));
}
