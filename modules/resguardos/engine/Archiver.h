#pragma once

#include "modules/resguardos/engine/OutputBounds.h"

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
    // Extraction only: what the output may take from its disk (bytes, entries, the free inodes
    // the disk keeps). The archiver is ended as soon as it goes past any of them.
    OutputLimits outputLimits;
};

QStringList archiverArguments(const ArchiverJob &job);

struct ArchiverOutcome
{
    bool started = false;
    int exitCode = 255; // 255 also when `cancel` or the output's bounds ended it
    int startErrno = 0; // the system's error that kept it from starting
    QString startError; // its text
    OutputBound exceeded = OutputBound::None; // the bound its output went past
};

// Runs the job and waits for it, polling `cancel` every 300 ms; a raised flag ends the process.
// An output past its bounds ends it too (no file of it grows past the bound in bytes, and the
// output is looked at every 50 ms and whenever an entry appears in its folder). Whatever the
// archiver creates is owner-only; it has no terminal and nothing on its input.
ArchiverOutcome runArchiver(const ArchiverJob &job, const std::atomic<bool> &cancel);

} // namespace tolvana::resguardos
