#include "modules/resguardos/CopyThread.h"

#include "modules/resguardos/engine/BackupFiles.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

TCopyThread::TCopyThread(const QString &Origen, const QString &Destino, bool Forzar,
                         QObject *parent)
    : QThread(parent), FOrigen(Origen), FDestino(Destino), FForzar(Forzar)
{}

void TCopyThread::run()
{
    FSuccess = false;
    if (!QFileInfo(FOrigen).isFile() || (QFileInfo::exists(FDestino) && !FForzar))
        return;
    const QString partial = tolvana::resguardos::freeName(FDestino + QStringLiteral(".part"));
    if (!QFile::copy(FOrigen, partial)) {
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

bool TCopyThread::copy(const QString &Origen, const QString &Destino, bool Forzar)
{
    TCopyThread thread(Origen, Destino, Forzar);
    QEventLoop loop;
    connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread.start();
    loop.exec();
    thread.wait();
    return thread.Success();
}
