#include "modules/resguardos/engine/Archiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sys/stat.h>

namespace tolvana::resguardos {

QString defaultArchiver()
{
    const QString name = QStringLiteral("7za");
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(name));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

namespace {
QString withSeparator(const QString &folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}
} // namespace

QStringList archiverArguments(const ArchiverJob &job)
{
    QStringList arguments = {job.mode, QStringLiteral("-t") + job.format,
                             QStringLiteral("-mx") + QString::number(job.level),
                             QStringLiteral("-y"),
                             QStringLiteral("-w") + withSeparator(job.workFolder)};
    if (job.mode == QLatin1String("e"))
        arguments << QStringLiteral("-o") + withSeparator(job.outputFolder);
    arguments << job.archive;
    if (job.mode == QLatin1String("a"))
        arguments << job.file;
    return arguments;
}

ArchiverOutcome runArchiver(const ArchiverJob &job, const std::atomic<bool> &cancel)
{
    ArchiverOutcome outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // The archive holds the whole database: nobody else may read it, not even while it is made.
    process.setChildProcessModifier([] { ::umask(077); });
    process.start(job.program, archiverArguments(job));
    if (!process.waitForStarted(-1)) {
        outcome.startError = process.errorString();
        return outcome;
    }
    outcome.started = true;
    while (!process.waitForFinished(300)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (cancel.load()) {
            process.kill();
            process.waitForFinished(-1);
            return outcome;
        }
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 255;
    return outcome;
}

} // namespace tolvana::resguardos
