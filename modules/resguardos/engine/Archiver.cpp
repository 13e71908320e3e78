/*
 * Finds the 7-Zip console program, turns a job into its argument list and runs it as a child
 * process. runArchiver starts it with what archiverArguments built, then watches it in one loop
 * until it ends, is cancelled or goes past its output limits. The job's mode decides which of its
 * fields are used.
 */
#include "modules/resguardos/engine/Archiver.h"

#include "modules/resguardos/engine/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>
#include <optional>

namespace tolvana::resguardos {

QString defaultArchiver()
{
    const QString name = QStringLiteral("7za");
    // applicationDirPath needs an application object; without one only the PATH is searched.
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
    // Mode a, format 7z, level 6 and work folder /tmp give: a -t7z -mx6 -y -w/tmp/, then -- with
    // the archive and the file. -y answers the archiver's questions, as nobody is at its input.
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
    // A limit below zero does not count: an extraction with all three negative runs without
    // bounds, as adding does.
    const bool bounded = job.mode == QLatin1String("e") &&
                         (job.outputLimits.bytes >= 0 || job.outputLimits.entries >= 0 ||
                          job.outputLimits.inodes >= 0);
    ChildProcess::Options options;
    // One byte past the bound is what tells a file that reached it from one that was stopped.
    if (bounded && job.outputLimits.bytes >= 0)
        options.fileSizeLimit = job.outputLimits.bytes + 1;
    std::optional<OutputBounds> bounds;
    if (bounded)
        bounds.emplace(job.outputFolder, job.outputLimits);
    outcome.startErrno = process.start(job.program, archiverArguments(job), options);
    if (outcome.startErrno != 0) {
        outcome.startError = QString::fromLocal8Bit(std::strerror(outcome.startErrno));
        return outcome;
    }
    outcome.started = true;
    for (;;) {
        if (bounds)
            outcome.exceeded = bounds->exceeded();
        if (outcome.exceeded != OutputBound::None || cancel.load()) {
            process.kill();
            return outcome;
        }
        // With bounds this wait paces the loop and the process is only glanced at; without them
        // the 300 ms wait does.
        if (bounds)
            bounds->waitForChange(50);
        if (process.waitForEnd(bounds ? 0 : 300))
            break;
    }
    outcome.exitCode = process.exitCode();
    // Looks once more at output written since the last round, so exceeded can be set beside an
    // ordinary exit code.
    if (bounds)
        outcome.exceeded = bounds->exceeded();
    return outcome;
}

} // namespace tolvana::resguardos
