#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class IPrefStore;

namespace tolvana::resguardos {
class BackupLog;
class DatabaseHold;
struct BackupSettings;
} // namespace tolvana::resguardos

// The stages an operation goes through, in this order.
enum TbkStage { bkStarting, bkBackup, bkRestore, bkEncrypt, bkCompress, bkFinish };

// What opening a backup for restore found.
enum TorResult {
    orFailed,    // it cannot be restored (stopped, damaged, unreadable)
    orMismatch,  // the password does not match, or the file is damaged
    orUntrusted, // the date comes only from the file's name
    orUndated,   // no date is known
    orOk,        // the date was read from the file
};

// Backup and restore of the connected database: the server's backup and restore services, then
// compression by the archiver and encryption with a password, and on restore the way back. One
// engine serves one operation, on the thread that calls it (a worker's, for backups and
// restores); only DoTerminate() and Etapa() may be called from another thread meanwhile. Its
// handlers are called on the engine's thread.
//
// Files: every intermediate file is owner-only and goes on every path out; a backup never
// writes over an existing file; a restore never touches the database until the restored copy is
// complete.
class TbkDataModule
{
public:
    // The connected database's name ("/path/x.fdb", a bare name in the databases folder, or
    // "host:path") and the connection's user and password. `store` holds the module's settings
    // (may be null: every default).
    TbkDataModule(const QString &databaseName, const tolvana::db::ConnectionParameters &parameters,
                  IPrefStore *store = nullptr);
    ~TbkDataModule();
    TbkDataModule(const TbkDataModule &) = delete;
    TbkDataModule &operator=(const TbkDataModule &) = delete;

    QString Clave() const { return FClave; }
    void SetClave(const QString &clave) { FClave = clave; }
    TbkStage Etapa() const { return FEtapa.load(); }
    bool Comprimir() const { return FComprimir; }
    void SetComprimir(bool comprimir) { FComprimir = comprimir; }
    QDateTime Fecha() const { return FFecha; }
    void SetFecha(const QDateTime &fecha) { FFecha = fecha; }
    QString Identificador() const { return FIdentificador; }
    void SetIdentificador(const QString &identificador) { FIdentificador = identificador; }
    bool Terminate() const { return FTerminate.load(); }
    QString LastErrorMessage() const { return FLastEMess; }

    // The file a successful backup wrote; the server backup that OpenRestore() prepared.
    QString backupFile() const { return m_backupFile; }
    QString preparedFile() const { return m_preparedFile; }
    // Whether the last Restore() got as far as letting go of the database (before that, nothing
    // of it was touched).
    bool letGoOfDatabase() const { return m_letGo; }

    std::function<void(TbkStage)> OnProgress;
    // An error for the user ("" never); without a handler it is only kept in LastErrorMessage()
    // and the log.
    std::function<void(const QString &)> OnError;
    // A note for the user that does not stop the operation.
    std::function<void(const QString &)> OnInformation;
    // Around the replacement of the database by a restore: before, every attachment to it (the
    // program's connection, the workers') must end; after, they come back, and `restored` says
    // whether the windows' data should be reopened (false after a failure).
    std::function<void()> BeforeRestore;
    std::function<void(bool restored)> AfterRestore;
    // Between keeping the current database aside and renaming the restored one over it (tests
    // end the process there).
    std::function<void()> BetweenSwapSteps;

    // The archiver program to run (default: defaultArchiver()).
    void setArchiver(const QString &program) { m_archiver = program; }
    // The most bytes extracting a backup for restore may take from its disk (-1, the default:
    // the free space of the backup's folder less a margin), and the free inodes it leaves on
    // that disk. Past either, or past the one file a backup holds, the extraction stops, what it
    // wrote goes, and the user is told why.
    void setExtractionLimit(qint64 bytes) { m_extractionLimit = bytes; }
    void setExtractionInodeMargin(qint64 inodes) { m_extractionInodeMargin = inodes; }

    bool Backup();
    // Prepares a backup file for restore: decrypts and extracts it into a server backup
    // (preparedFile()) next to it, and reads its identifier and date. Throws
    // tolvana::sys::Error when the prepared file's identification cannot be read.
    TorResult OpenRestore(const QString &archivo);
    // Restores a server backup, or prepares another backup file first and removes what it
    // prepared afterwards. A stop or a failure answers false and leaves the database as it was.
    // A database another program has open is not replaced (the engine does not even begin),
    // and from the moment BeforeRestore() has run until the restored file is in place no
    // program can open it.
    bool Restore(const QString &archivo);
    // Asks the running operation to stop; it waits for the server's service before it deletes
    // anything.
    void DoTerminate() { FTerminate = true; }

private:
    void SetEtapa(TbkStage stage);
    void ReportError(const QString &text);
    void ReportInformation(const QString &text);
    void note(const QString &text);
    // Runs the archiver on `file` ("a": into its ".7bk"; "e": the archive `file` into
    // `outputFolder`, which may take at most `outputLimit` bytes from its disk, -1 for no bound,
    // and hold one file).
    // Throws BackupError when it fails.
    void RunArchiver(const QString &file, const QString &mode, int level, const QString &format,
                     const QString &outputFolder = {}, qint64 outputLimit = -1);
    QString extract(const QString &archive, bool ownArchive, const QString &target);
    TorResult openPrepared(const QString &archivo);
    void replaceDatabase(const QString &database, const QString &restored,
                         const tolvana::resguardos::DatabaseHold *hold);
    QString databaseFile() const;

    QString FClave;
    std::atomic<TbkStage> FEtapa = bkStarting;
    bool FComprimir = false;
    QDateTime FFecha;
    QString FIdentificador;
    std::atomic<bool> FTerminate = false;
    QString FLastEMess;

    QString m_databaseName;
    tolvana::db::ConnectionParameters m_parameters;
    IPrefStore *m_store;
    QString m_archiver;
    qint64 m_extractionLimit = -1;
    qint64 m_extractionInodeMargin = 1024;
    std::unique_ptr<tolvana::resguardos::BackupLog> m_log;
    std::unique_ptr<tolvana::resguardos::BackupSettings> m_settings;
    QString m_backupFile;
    QString m_preparedFile;
    bool m_letGo = false;
};
