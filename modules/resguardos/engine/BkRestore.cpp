// Opening a backup file for restore, and the restore itself.
#include "modules/resguardos/engine/Archiver.h"
#include "modules/resguardos/engine/BackupCipher.h"
#include "modules/resguardos/engine/BackupError.h"
#include "modules/resguardos/engine/BackupFiles.h"
#include "modules/resguardos/engine/BackupLog.h"
#include "modules/resguardos/engine/BackupSettings.h"
#include "modules/resguardos/engine/BackupTrailers.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "modules/resguardos/engine/NoTerminal.h"
#include "modules/resguardos/engine/RestoreSwap.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace tolvana;
using namespace tolvana::resguardos;

namespace {

// How long a restore waits for another program's start-up to let go of the restore lock.
constexpr int kRestoreLockWaitMs = 3000;
// How long a restore waits for the last attachment of the program's own engine to let go of the
// database once the program has closed it.
constexpr int kHoldWaitMs = 3000;
// What an extraction leaves free on its disk, for the restore after it and everybody else.
constexpr qint64 kExtractionMarginBytes = qint64(128) * 1024 * 1024;

QString kindOf(const QString &file)
{
    return file.right(3).toLower();
}

// The server backup's name for a backup file: its ".?bk" turned into ".fbk", never an existing
// file's name.
QString preparedName(const QString &archivo)
{
    const QString name = QFileInfo(archivo).fileName();
    const bool backupKind = name.size() > 4 && name.at(name.size() - 4) == '.' &&
                            name.endsWith(QLatin1String("bk"), Qt::CaseInsensitive);
    return freeName(backupKind ? withKind(archivo, QStringLiteral("fbk"))
                               : archivo + QStringLiteral(".fbk"));
}

void renameFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw BackupError(QStringLiteral("No se puede renombrar %1 como %2: %3")
                              .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

// Copies all of `source` but its last `dropped` bytes into a new owner-only file.
void copyCut(const QString &source, const QString &target, qint64 dropped)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(
            QStringLiteral("No se puede leer el archivo %1: %2").arg(source, in.errorString()));
    const std::unique_ptr<QFile> out = createPrivateFile(target);
    qint64 left = in.size() - dropped;
    while (left > 0) {
        const QByteArray slice = in.read(qMin<qint64>(left, 1 << 20));
        if (slice.isEmpty() || out->write(slice) != slice.size())
            throw BackupError(QStringLiteral("No se puede copiar el archivo %1").arg(source));
        left -= slice.size();
    }
    if (!out->flush())
        throw BackupError(QStringLiteral("No se puede copiar el archivo %1").arg(source));
}

} // namespace

TorResult TbkDataModule::OpenRestore(const QString &archivo)
{
    if (!m_log)
        m_log = std::make_unique<BackupLog>(QStringLiteral("restore.log"));
    SetEtapa(bkStarting);
    FTerminate = false;
    FIdentificador.clear();
    FFecha = QDateTime();
    m_preparedFile.clear();
    try {
        return openPrepared(archivo);
    } catch (const sys::Error &e) {
        note(e.message());
        throw;
    }
}

TorResult TbkDataModule::openPrepared(const QString &archivo)
{
    m_settings = std::make_unique<BackupSettings>(BackupSettings::read(m_store));
    const QString kind = kindOf(archivo);
    const bool archiveContent = contentKind(archivo) != ContentKind::Other;
    if (kind == QLatin1String("fbk") ||
        (kind != QLatin1String("abk") && kind != QLatin1String("7bk") && !archiveContent)) {
        m_preparedFile = archivo;
        FFecha = dateFromName(archivo);
        return FFecha.isValid() ? orUntrusted : orUndated;
    }

    QString archive = archivo;
    RemoveOnExit decrypted;
    if (kind == QLatin1String("abk")) {
        SetEtapa(bkEncrypt);
        const QString plain = freeName(withKind(archivo, QStringLiteral("7bk")));
        DecryptResult result = DecryptResult::Damaged;
        {
            const std::unique_ptr<QFile> out = createPrivateFile(plain);
            decrypted.reset(plain);
            result = decryptFile(archivo, *out, FClave, FTerminate);
            if (!out->flush())
                throw BackupError(QStringLiteral("No se puede escribir el archivo %1: %2")
                                      .arg(plain, out->errorString()));
        }
        switch (result) {
        case DecryptResult::Ok:
            break;
        case DecryptResult::Mismatch:
            return orMismatch;
        case DecryptResult::Damaged:
        case DecryptResult::Cancelled:
            return orFailed;
        }
        archive = plain;
        // A backup encrypted without compression is the server backup itself.
        if (contentKind(plain) == ContentKind::Other) {
            const QString target = preparedName(archivo);
            renameFile(plain, target);
            decrypted.reset(target);
            const Identification id = readIdentification(target);
            FIdentificador = id.identificador;
            FFecha = id.fecha;
            m_preparedFile = decrypted.release();
            return orOk;
        }
    }

    RemoveOnExit extracted(extract(archive, !decrypted.path().isEmpty(), preparedName(archivo)));
    if (FTerminate)
        return orFailed;
    const Identification id = readIdentification(extracted.path());
    FIdentificador = id.identificador;
    FFecha = id.fecha;
    m_preparedFile = extracted.release();
    return orOk;
}

// Extracts the server backup from an archive followed by its compression trailer into `target`.
// The trailer is cut first (the archiver refuses gzip and bzip2 data followed by anything), from
// the archive itself when it is our own intermediate file, else from a copy.
QString TbkDataModule::extract(const QString &archive, bool ownArchive, const QString &target)
{
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly) || in.size() < compressionTrailerSize)
        throw BackupError(QStringLiteral("No se puede leer el archivo %1").arg(archive));
    in.seek(in.size() - compressionTrailerSize);
    const CompressionParameters stored = parseCompressionTrailer(in.read(compressionTrailerSize));
    const qint64 cutSize = in.size() - compressionTrailerSize;
    in.close();

    int level = stored.level;
    QString format = stored.format;
    if (!stored.valid) {
        ReportInformation(QStringLiteral(
            "El resguardo no tiene especificado el formato de compresión utilizado.\rSi la "
            "restauración falla, cambie la configuración para utilizar otro formato de "
            "compresión."));
        level = 0;
        format = formatOf(contentKind(archive));
    }

    const QString folder = QFileInfo(target).absolutePath();
    RemoveOnExit copy;
    QString toExtract = archive;
    if (ownArchive) {
        if (!QFile::resize(archive, cutSize))
            throw BackupError(QStringLiteral("No se puede escribir el archivo %1").arg(archive));
    } else {
        toExtract = freeName(QDir(folder).filePath(QFileInfo(archive).fileName() + ".tmp"));
        copyCut(archive, toExtract, compressionTrailerSize);
        copy.reset(toExtract);
    }

    // Into a private folder of its own, whatever name the archive gives its file (a bzip2 one
    // names it after the archive), then under the name chosen here.
    QTemporaryDir output(QDir(folder).filePath(QStringLiteral(".extraer-XXXXXX")));
    if (!output.isValid())
        throw BackupError(QStringLiteral("No se puede crear una carpeta en %1").arg(folder));
    // A crafted or damaged archive may expand without end: it stops before it fills the disk,
    // which often holds the database too.
    qint64 limit = m_extractionLimit;
    if (limit < 0) {
        const qint64 available = QStorageInfo(folder).bytesAvailable();
        if (available >= 0)
            limit = qMax<qint64>(0, available - kExtractionMarginBytes);
    }
    RunArchiver(toExtract, QStringLiteral("e"), level, format, output.path(), limit);
    const QFileInfoList files = QDir(output.path()).entryInfoList(QDir::Files | QDir::Hidden);
    if (files.size() != 1)
        throw BackupError(
            QStringLiteral("El archivo %1 no contiene una copia de seguridad").arg(archive));
    renameFile(files.first().absoluteFilePath(), target);
    return target;
}

bool TbkDataModule::Restore(const QString &archivo)
{
    m_log = std::make_unique<BackupLog>(QStringLiteral("restore.log"));
    FTerminate = false;
    m_letGo = false;
    SetEtapa(bkStarting);
    RemoveOnExit prepared;
    bool closed = false;
    bool restored = false;
    try {
        QString fbk = archivo;
        if (kindOf(archivo) != QLatin1String("fbk")) {
            TorResult opened = orFailed;
            try {
                opened = OpenRestore(archivo);
            } catch (const sys::Error &) {
                return false; // in the log already
            }
            if (m_preparedFile != archivo)
                prepared.reset(m_preparedFile);
            // A server backup under another name (".gbk") is restored as it is: its date, known
            // only from its name or not at all, was for the check to ask about.
            const bool plain =
                m_preparedFile == archivo && (opened == orUntrusted || opened == orUndated);
            if ((opened != orOk && !plain) || FTerminate) {
                note(QStringLiteral(
                    "restauración no realizada: la base de datos no fue modificada"));
                return false;
            }
            fbk = m_preparedFile;
        }
        if (!QFileInfo::exists(fbk))
            return false;
        if (db::DatabaseName::parse(m_databaseName).isServer())
            return false;

        // Restored beside the database (the file its name stands for, when that is a link),
        // which stays as it is until the copy is complete.
        const QString database = resolvedFile(databaseFile());
        // Held to the end: another program's start-up leaves this restore's files alone, and a
        // second restore of the same database does not begin. What an earlier restore cut short
        // left under the restoring name is of no use to anyone; what is not a regular file there
        // is somebody else's, and the restore does not go on.
        const QString restoring = restoringName(database);
        std::unique_ptr<RestoreLock> lock;
        try {
            lock = RestoreLock::take(database, kRestoreLockWaitMs);
            const QString problem = lock ? sideFileProblem(restoring) : QString();
            if (!problem.isEmpty())
                throw BackupError(
                    QStringLiteral("No se puede usar el archivo %1: %2").arg(restoring, problem));
        } catch (const BackupError &e) {
            ReportError(e.message());
            note(FLastEMess);
            return false;
        }
        if (!lock) {
            ReportError(
                QStringLiteral("Otro programa está restaurando la base de datos %1").arg(database));
            note(FLastEMess);
            return false;
        }
        RemoveOnExit copy(restoring);
        QFile::remove(copy.path());
        SetEtapa(bkRestore);
        // The engine must never wait for an answer on a terminal (a file that ends early).
        leaveTerminal();
        closed = true;
        m_letGo = true;
        if (BeforeRestore)
            BeforeRestore();
        // The program's own connection is closed now, so a database still open is open in
        // another program: nothing is restored that could not take its place. From here to the
        // rename nobody can open it.
        const std::unique_ptr<DatabaseHold> hold = DatabaseHold::take(database, kHoldWaitMs);
        QStringList lines;
        const db::ServiceResult result = db::restore(
            fbk, copy.path(), m_parameters.user, m_parameters.password,
            [&](const QString &line) { lines << line; }, &FTerminate);
        m_log->notes(lines);
        if (result == db::ServiceResult::Cancelled || FTerminate) {
            ReportError(QStringLiteral(
                "Se ha interrumpido la restauración. No puede garantizarse que la base de datos "
                "se encuentre en un estado que permita su uso.\rRevise los archivos de bitácora "
                "que se encuentran en el directorio de la aplicación:\rrestore.log y backup.log"));
        } else {
            replaceDatabase(database, copy.release(), hold.get());
            restored = true;
        }
        SetEtapa(bkFinish);
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const sys::Error *>(&e);
        const QString message = error ? error->message() : QString::fromLocal8Bit(e.what());
        note(message);
        if (dynamic_cast<const DatabaseInUse *>(&e))
            ReportError(message);
        else if (closed)
            ReportError(
                QStringLiteral("Se produjo un error durante la restauración: %1").arg(message));
    }
    if (closed && AfterRestore)
        AfterRestore(restored);
    return restored;
}

void TbkDataModule::replaceDatabase(const QString &database, const QString &restored,
                                    const DatabaseHold *hold)
{
    RemoveOnExit restoredGuard(restored);
    swapIn(database, restored, BetweenSwapSteps, hold);
    restoredGuard.release();
    note(QStringLiteral("base de datos restaurada: ") + database);
}
