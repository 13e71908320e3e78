#pragma once

#include "modules/resguardos/engine/BkDataModule.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class TProgressForm;

namespace tolvana::resguardos {

// The backups and the restores running now. A worker counts from its creation until it is gone.
int runningBackups();
int runningRestores();

// Asks every running backup and restore to stop and waits, processing events, until all are
// gone. GUI thread only.
void stopAllAndWait();

} // namespace tolvana::resguardos

// A backup of the connected database on a worker of its own, with a progress window at the top
// right of the screen whose cancel stops it. It frees itself when done; the callback (on the GUI
// thread) is the last thing it does with the program.
class TBackupThread : public QThread
{
    Q_OBJECT

public:
    using TBackupFinishProc = std::function<void(TBackupThread *Thread)>;

    // Starts a backup at once. The password is handed to the engine and kept nowhere else.
    static TBackupThread *Create(const QString &Identificador, TBackupFinishProc Callback,
                                 bool Comprimir, const QDateTime &Fecha, const QString &Clave);
    ~TBackupThread() override;

    bool Success() const { return FSuccess; }
    // The file the backup wrote (when it succeeded).
    QString backupFile() const { return m_backupFile; }
    void DoTerminate();

protected:
    void run() override;

private:
    TBackupThread(TBackupFinishProc Callback, std::unique_ptr<TbkDataModule> Module);
    void keepCancel(TbkStage stage);

    std::unique_ptr<TbkDataModule> FModule;
    QPointer<TProgressForm> FPForm;
    TBackupFinishProc FCallback;
    bool FSuccess = false;
    std::atomic<bool> m_cancelled = false;
    QString m_backupFile;
};

// A restore on a worker of its own, behind a progress window centred over the active window. It
// frees itself when done.
class TRestoreThread : public QThread
{
    Q_OBJECT

public:
    // Starts a restore at once.
    static TRestoreThread *Create(const QString &Archivo, const QString &Clave);
    // Runs a restore and waits for its end, processing events meanwhile; answers whether the
    // database was restored. GUI thread only.
    static bool restoreAndWait(const QString &Archivo, const QString &Clave);
    ~TRestoreThread() override;

    void DoTerminate();

protected:
    void run() override;

private:
    TRestoreThread(const QString &Archivo, std::unique_ptr<TbkDataModule> Module);
    void keepCancel(TbkStage stage);

    std::unique_ptr<TbkDataModule> FModule;
    QString FArchivo;
    QPointer<TProgressForm> FPForm;
    std::atomic<bool> m_cancelled = false;
    std::shared_ptr<bool> m_result = std::make_shared<bool>(false);
};
