#include "modules/resguardos/engine/Archiver.h"

#include "modules/resguardos/engine/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>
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

// The bytes of the files in a folder and below it, links not followed.
qint64 bytesIn(const QString &folder)
{
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        struct stat info;
        if (::lstat(QFile::encodeName(files.next()).constData(), &info) == 0)
            total += info.st_size;
    }
    return total;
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
    const bool bounded = job.mode == QLatin1String("e") && job.outputLimit >= 0;
    ChildProcess::Options options;
    // One byte past the bound is what tells a file that reached it from one that was stopped.
    if (bounded)
        options.fileSizeLimit = job.outputLimit + 1;
    outcome.startErrno = process.start(job.program, archiverArguments(job), options);
    if (outcome.startErrno != 0) {
        outcome.startError = QString::fromLocal8Bit(std::strerror(outcome.startErrno));
        return outcome;
    }
    outcome.started = true;
    const auto overLimit = [&] { return bounded && bytesIn(job.outputFolder) > job.outputLimit; };
    while (!process.waitForEnd(bounded ? 50 : 300)) {
        if (overLimit()) {
            process.kill();
            outcome.overLimit = true;
            return outcome;
        }
        if (cancel.load()) {
            process.kill();
            return outcome;
        }
    }
    outcome.exitCode = process.exitCode();
    outcome.overLimit = overLimit();
    return outcome;
}

} // namespace tolvana::resguardos
