#include "modules/resguardos/BackupThreads.h"

#include "entity/Dialogo.h"
#include "modules/resguardos/BackupContext.h"
#include "modules/resguardos/ProgressForm.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/ui/Application.h"
#include "visual/program/RestorePause.h"

#include <QApplication>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <atomic>
#include <exception>

using namespace tolvana::resguardos;

namespace {

std::atomic<int> backups = 0;
std::atomic<int> restores = 0;

// The workers alive now, for a stop from the GUI thread (which alone touches this list).
QList<QPointer<QThread>> &live()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

// Runs `call` on the GUI thread and waits for it (at once when already there).
void onGuiThread(const std::function<void()> &call)
{
    if (QThread::currentThread() == qApp->thread())
        call();
    else
        QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
}

// Shows the stage as the window's caption, later, on the GUI thread; nothing once the window is
// gone.
void showStage(const QPointer<TProgressForm> &form, const QString &caption)
{
    if (caption.isEmpty())
        return;
    TProgressForm *target = form.data();
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target, [target, caption] { target->setWindowTitle(caption); }, Qt::QueuedConnection);
}

QString backupCaption(TbkStage stage)
{
    switch (stage) {
    case bkStarting:
    case bkFinish:
        return QStringLiteral("Realizando Copia de Seguridad");
    case bkBackup:
        return QStringLiteral("Copiando base de datos");
    case bkEncrypt:
        return QStringLiteral("Encriptando copia de seguridad");
    case bkCompress:
        return QStringLiteral("Comprimiendo copia de seguridad");
    case bkRestore:
        break;
    }
    return QString();
}

QString restoreCaption(TbkStage stage)
{
    switch (stage) {
    case bkBackup:
    case bkRestore:
        return QStringLiteral("Restableciendo base de datos");
    case bkEncrypt:
        return QStringLiteral("Desencriptando copia de seguridad");
    case bkCompress:
        return QStringLiteral("Descromprimiendo copia de seguridad");
    default:
        return QStringLiteral("Restaurando Copia de Seguridad");
    }
}

void freeForm(QPointer<TProgressForm> &form)
{
    onGuiThread([&form] {
        if (form) {
            form->hide();
            delete form.data();
        }
    });
}

} // namespace

namespace tolvana::resguardos {

int besideProgress(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QList<QPointer<QWidget>> hidden;
    const auto hide = [&hidden] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TProgressForm *>(w) && w->isVisible()) {
                hidden << w;
                w->hide();
            }
    };
    const auto show = [&hidden] {
        for (const QPointer<QWidget> &w : hidden)
            if (w)
                w->show();
    };
    onGuiThread(hide);
    const int answer = MessageDlg(text, type, buttons);
    onGuiThread(show);
    return answer;
}

void wireMessages(TbkDataModule &engine)
{
    engine.OnError = [](const QString &text) { besideProgress(text, mtError); };
    engine.OnInformation = [](const QString &text) { besideProgress(text, mtInformation); };
}

int runningBackups()
{
    return backups.load();
}

int runningRestores()
{
    return restores.load();
}

void processEventsUntil(const std::function<bool()> &done)
{
    // A timer wakes the wait at least every slice, whatever posts (or fails to post) an event.
    QTimer slice;
    slice.setInterval(200);
    slice.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

namespace {
QList<RestoreInHand *> &inHand()
{
    static QList<RestoreInHand *> all;
    return all;
}
} // namespace

RestoreInHand::RestoreInHand()
{
    // Within one that was cancelled, it starts cancelled: nothing of that restore goes on.
    for (const RestoreInHand *outer : inHand())
        m_cancelled = m_cancelled || outer->m_cancelled;
    inHand() << this;
}

RestoreInHand::~RestoreInHand()
{
    inHand().removeAll(this);
}

bool RestoreInHand::any()
{
    return !inHand().isEmpty();
}

void RestoreInHand::cancel()
{
    m_cancelled = true;
    if (onCancel)
        onCancel();
}

void stopAllAndWait()
{
    for (RestoreInHand *restore : QList<RestoreInHand *>(inHand()))
        restore->cancel();
    for (const QPointer<QThread> &thread : live()) {
        if (auto *backup = qobject_cast<TBackupThread *>(thread.data()))
            backup->DoTerminate();
        else if (auto *restore = qobject_cast<TRestoreThread *>(thread.data()))
            restore->DoTerminate();
    }
    processEventsUntil([] { return runningBackups() == 0 && runningRestores() == 0; });
}

} // namespace tolvana::resguardos

// ---------------------------------------------------------------- backup

TBackupThread::TBackupThread(TBackupFinishProc Callback, std::unique_ptr<TbkDataModule> Module)
    : FModule(std::move(Module)), FCallback(std::move(Callback))
{
    ++backups;
    live() << this;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TBackupThread::~TBackupThread()
{
    wait();
    live().removeAll(this);
    if (!m_counted.exchange(true))
        --backups;
}

TBackupThread *TBackupThread::Create(const QString &Identificador, TBackupFinishProc Callback,
                                     bool Comprimir, const QDateTime &Fecha, const QString &Clave)
{
    std::unique_ptr<TbkDataModule> engine = BackupContext::current().makeEngine();
    engine->SetIdentificador(Identificador);
    engine->SetFecha(Fecha);
    engine->SetClave(Clave);
    engine->SetComprimir(Comprimir);
    wireMessages(*engine);
    auto *thread = new TBackupThread(std::move(Callback), std::move(engine));
    thread->FModule->OnProgress = [thread](TbkStage stage) {
        thread->keepCancel(stage);
        showStage(thread->FPForm, backupCaption(stage));
    };
    thread->start();
    return thread;
}

void TBackupThread::DoTerminate()
{
    m_cancelled = true;
    FModule->DoTerminate();
}

void TBackupThread::keepCancel(TbkStage stage)
{
    // The engine clears its stop when an operation starts: a cancel pressed before that moment
    // is asked again.
    if (stage == bkStarting && m_cancelled)
        FModule->DoTerminate();
}

void TBackupThread::run()
{
    onGuiThread([this] {
        FPForm = new TProgressForm;
        FPForm->setWindowTitle(QStringLiteral("Realizando Copia de Seguridad"));
        FPForm->OnCancel = [this] { DoTerminate(); };
        FPForm->show();
        FPForm->placeTopRight();
    });
    try {
        FSuccess = FModule->Backup();
    } catch (const std::exception &) {
        FSuccess = false;
    }
    m_backupFile = FSuccess ? FModule->backupFile() : QString();
    // The password goes with the engine's last use.
    FModule->SetClave(QString());
    freeForm(FPForm);
    if (!FSuccess)
        MessageDlg(
            QStringLiteral("La realización de la copia ha fallado. Verifique la configuración"),
            mtError, mbOK);
    if (FCallback)
        onGuiThread([this] { FCallback(this); });
    // Its work is over: its freeing, which waits for the event loop it was started from, need
    // not hold anything up.
    if (!m_counted.exchange(true))
        --backups;
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- restore

TRestoreThread::TRestoreThread(const QString &Archivo, std::unique_ptr<TbkDataModule> Module)
    : FModule(std::move(Module)), FArchivo(Archivo)
{
    ++restores;
    live() << this;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TRestoreThread::~TRestoreThread()
{
    wait();
    live().removeAll(this);
    if (!m_counted.exchange(true))
        --restores;
}

TRestoreThread *TRestoreThread::Create(const QString &Archivo, const QString &Clave)
{
    std::unique_ptr<TbkDataModule> engine = BackupContext::current().makeEngine();
    engine->SetClave(Clave);
    wireMessages(*engine);
    // Nobody may hold the database while its file is replaced: the program's connection and
    // every worker's attachment let go first and come back afterwards.
    engine->BeforeRestore = [] { onGuiThread([] { tolvana::restorepause::stopAll(); }); };
    engine->AfterRestore = [](bool restored) {
        onGuiThread([restored] { tolvana::restorepause::startAll(restored); });
    };
    auto *thread = new TRestoreThread(Archivo, std::move(engine));
    thread->FModule->OnProgress = [thread](TbkStage stage) {
        thread->keepCancel(stage);
        showStage(thread->FPForm, restoreCaption(stage));
    };
    thread->start();
    return thread;
}

bool TRestoreThread::restoreAndWait(const QString &Archivo, const QString &Clave)
{
    // Once the program is closing nothing starts: a restore would outlive it.
    if (tolvana::ui::Application::isTerminating() || tolvana::ui::Application::isBeingDestroyed() ||
        QCoreApplication::closingDown())
        return false;
    TRestoreThread *thread = Create(Archivo, Clave);
    const std::shared_ptr<bool> result = thread->m_result;
    const std::shared_ptr<std::atomic<bool>> ended = thread->m_ended;
    // Until the worker's work is over, also when the program was told to end meanwhile: the
    // caller removes the file it restores from.
    processEventsUntil([&ended] { return ended->load(); });
    return *result;
}

void TRestoreThread::DoTerminate()
{
    m_cancelled = true;
    FModule->DoTerminate();
}

void TRestoreThread::keepCancel(TbkStage stage)
{
    // The engine clears its stop when an operation starts: a cancel pressed before that moment
    // is asked again.
    if (stage == bkStarting && m_cancelled)
        FModule->DoTerminate();
}

void TRestoreThread::run()
{
    onGuiThread([this] {
        FPForm = new TProgressForm;
        FPForm->setWindowTitle(QStringLiteral("Restaurando Copia de Seguridad"));
        FPForm->OnCancel = [this] { DoTerminate(); };
        FPForm->centreOverActiveWindow();
        FPForm->show();
    });
    bool restored = false;
    try {
        restored = FModule->Restore(FArchivo);
    } catch (const std::exception &) {
        restored = false;
    }
    FModule->SetClave(QString());
    freeForm(FPForm);
    *m_result = restored;
    if (!restored && FModule->letGoOfDatabase())
        MessageDlg(QStringLiteral("Ha fallado la restauración de la base de datos. La base de "
                                  "datos puede haber quedado en estado inconsistente."),
                   mtError, mbOK);
    else if (!restored)
        // It ended before it reached the database: say so, not that it may be damaged.
        MessageDlg(QStringLiteral("No se realizó la restauración de la copia de seguridad. La "
                                  "base de datos no fue modificada."),
                   mtError, mbOK);
    else
        MessageDlg(QStringLiteral("La base de datos se ha restaurado correctamente."),
                   mtInformation, mbOK);
    if (!m_counted.exchange(true))
        --restores;
    *m_ended = true;
    // Wakes a waiter on the GUI thread.
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
}
