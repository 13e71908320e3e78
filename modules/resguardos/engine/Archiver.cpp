#include "modules/resguardos/engine/Archiver.h"

#include "modules/resguardos/engine/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>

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
    // Folders are given whole, and "--" ends the switches: no name is ever read as a switch.
    const auto absolute = [](const QString &path) { return QFileInfo(path).absoluteFilePath(); };
    QStringList arguments = {job.mode, QStringLiteral("-t") + job.format,
                             QStringLiteral("-mx") + QString::number(job.level),
                             QStringLiteral("-y"),
                             QStringLiteral("-w") + withSeparator(absolute(job.workFolder))};
    if (job.mode == QLatin1String("e"))
        arguments << QStringLiteral("-o") + withSeparator(absolute(job.outputFolder));
    arguments << QStringLiteral("--") << absolute(job.archive);
    if (job.mode == QLatin1String("a"))
        arguments << absolute(job.file);
    return arguments;
}

ArchiverOutcome runArchiver(const ArchiverJob &job, const std::atomic<bool> &cancel)
{
    ArchiverOutcome outcome;
    // The archive holds the whole database: nobody else may read it, not even while it is made.
    ChildProcess process;
    outcome.startErrno = process.start(job.program, archiverArguments(job));
    if (outcome.startErrno != 0) {
        outcome.startError = QString::fromLocal8Bit(std::strerror(outcome.startErrno));
        return outcome;
    }
    outcome.started = true;
    while (!process.waitForEnd(300)) {
        if (cancel.load()) {
            process.kill();
            return outcome;
        }
    }
    outcome.exitCode = process.exitCode();
    return outcome;
}

} // namespace tolvana::resguardos
