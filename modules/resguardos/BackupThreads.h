#pragma once

#include "entity/Dialogo.h"
#include "modules/resguardos/engine/BkDataModule.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class TProgressForm;

namespace tolvana::resguardos {

// A message box with the progress windows shown now stepped aside: they stay on top and would
// cover the box and its buttons. They come back once it is answered. Any thread.
int besideProgress(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons = mbOK);
// The engine's errors and notices go to such boxes.
void wireMessages(TbkDataModule &engine);

// The backups and the restores running now. A worker counts from its creation until its work
// (its last call on the GUI thread included) is over.
int runningBackups();
int runningRestores();

// Asks every running backup and restore to stop and waits, processing events, until all are
// gone; a restore still being checked is told to stop too (it is under way lower down on the GUI
// thread's stack, and ends when control gets back there). GUI thread only.
void stopAllAndWait();

// Runs the GUI thread's events until `done` answers true, in 200 ms slices at most, also after
// the program's event loop was told to end (which makes a nested event loop return at once).
void processEventsUntil(const std::function<bool()> &done);

// A restore in the user's hands: from the choice of the file, through its check, to the end of
// its worker. While one is alive the restore and backup actions are off and closing the program
// asks first; a close agreed to cancels it, after which it starts nothing. GUI thread only.
class RestoreInHand
{
public:
    RestoreInHand();
    ~RestoreInHand();
    RestoreInHand(const RestoreInHand &) = delete;
    RestoreInHand &operator=(const RestoreInHand &) = delete;

    // Whether any restore is in hand now.
    static bool any();
    // Stops it: `onCancel` runs (it stops the check under way), and cancelled() answers true.
    void cancel();
    bool cancelled() const { return m_cancelled; }
    std::function<void()> onCancel;

private:
    bool m_cancelled = false;
};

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
    std::atomic<bool> m_counted = false; // no longer among the running backups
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
    std::atomic<bool> m_counted = false; // no longer among the running restores
    std::shared_ptr<bool> m_result = std::make_shared<bool>(false);
    std::shared_ptr<std::atomic<bool>> m_ended = std::make_shared<std::atomic<bool>>(false);
};
