#include "modules/resguardos/CopyThread.h"

#include "modules/resguardos/engine/BackupFiles.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>
#include <unistd.h>

TCopyThread::TCopyThread(const QString &Origen, const QString &Destino, bool Forzar,
                         QObject *parent)
    : QThread(parent), FOrigen(Origen), FDestino(Destino), FForzar(Forzar)
{}

std::function<void(TCopyThread &)> &TCopyThread::pieceWritten()
{
    static std::function<void(TCopyThread &)> watcher;
    return watcher;
}

bool TCopyThread::copyPieces(const QString &Partial)
{
    QFile from(FOrigen);
    QFile to(Partial);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    to.setPermissions(from.permissions());
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (m_stop)
            return false;
        const qint64 read = from.read(piece.data(), piece.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (to.write(piece.constData(), read) != read)
            return false;
        if (const auto &watcher = pieceWritten())
            watcher(*this);
    }
    // On the disk before it takes the target's name: a crash leaves the old file or the new one.
    return to.flush() && ::fsync(to.handle()) == 0;
}

void TCopyThread::run()
{
    const auto done = qScopeGuard([this] { m_done = true; });
    FSuccess = false;
    if (!QFileInfo(FOrigen).isFile() || (QFileInfo::exists(FDestino) && !FForzar))
        return;
    const QString partial = tolvana::resguardos::freeName(FDestino + QStringLiteral(".part"));
    // A stop asked for after the last piece still leaves the target alone.
    if (!copyPieces(partial) || m_stop) {
        QFile::remove(partial);
        return;
    }
    // A rename replaces the target in one step: an existing file stays whole until then.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(FDestino).constData()) != 0) {
        QFile::remove(partial);
        return;
    }
    FSuccess = true;
}

TCopyThread::Outcome TCopyThread::copy(const QString &Origen, const QString &Destino, bool Forzar)
{
    TCopyThread thread(Origen, Destino, Forzar);
    QEventLoop loop;
    connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread.start();
    loop.exec();
    // The loop ends before the copy only when the program is told to end (which ends every
    // event loop): the copy stops instead of holding the program up.
    const bool stopped = !thread.m_done;
    if (stopped)
        thread.requestStop();
    thread.wait();
    if (thread.Success())
        return Outcome::Copied;
    return stopped ? Outcome::Stopped : Outcome::Failed;
}
