#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

// The outside 7-Zip console archiver, run with an argument vector (never through a shell).
namespace tolvana::resguardos {

// "7za" beside the program when it is there, else the one on the PATH; "" when neither.
QString defaultArchiver();

struct ArchiverJob
{
    QString program;
    QString mode;       // "a": add `file` to `archive`; "e": extract `archive` into `outputFolder`
    int level = 6;      // -mx
    QString format;     // -t
    QString workFolder; // -w, where the archiver keeps its temporary files
    QString outputFolder; // -o, extraction only
    QString archive;
    QString file; // adding only
    // Extraction only: the most bytes the output folder may come to hold (-1: no bound). The
    // archiver is ended as soon as it writes past it.
    qint64 outputLimit = -1;
};

QStringList archiverArguments(const ArchiverJob &job);

struct ArchiverOutcome
{
    bool started = false;
    int exitCode = 255;     // 255 also when `cancel` or the output's bound ended it
    int startErrno = 0;     // the system's error that kept it from starting
    QString startError;     // its text
    bool overLimit = false; // its output went past the bound
};

// Runs the job and waits for it, polling `cancel` every 300 ms; a raised flag ends the process.
// An output past its bound ends it too (no file of it grows past the bound, and the folder's
// whole is looked at every 50 ms). Whatever the archiver creates is owner-only; it has no
// terminal and nothing on its input.
ArchiverOutcome runArchiver(const ArchiverJob &job, const std::atomic<bool> &cancel);

} // namespace tolvana::resguardos
