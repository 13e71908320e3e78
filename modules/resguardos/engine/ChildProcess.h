#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace tolvana::resguardos {

// An outside program started with an argument vector (never through a shell), in a session of
// its own, so it has no terminal to wait on: its standard input reads from /dev/null (or from a
// pipe this side writes and closes), its output goes to /dev/null unless it is read here, and
// whatever it creates is owner-only. What it did not finish when this object goes is killed.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    struct Options
    {
        QByteArray input;        // written to its standard input, which then closes
        bool readOutput = false; // its standard output and error come back through output()
        // The largest file it may write (-1: as the system allows); a write past it ends it.
        qint64 fileSizeLimit = -1;
    };
    // Answers 0 when it runs, else the system's error that kept it from starting (a missing
    // program, one that may not run, one that is no program).
    int start(const QString &program, const QStringList &arguments, const Options &options);
    int start(const QString &program, const QStringList &arguments)
    {
        return start(program, arguments, Options());
    }

    // Waits at most `milliseconds` (-1: for good) for its end, reading its output meanwhile;
    // answers whether it has ended.
    bool waitForEnd(int milliseconds);
    // Ends it at once (SIGKILL) and waits for it.
    void kill();
    bool running() const { return m_pid > 0; }
    // Its exit code once ended; 255 when a signal ended it.
    int exitCode() const { return m_exitCode; }
    // What it has written so far (with readOutput), taken.
    QByteArray takeOutput();

private:
    void readAvailable();
    bool reap(bool block);

    pid_t m_pid = -1;
    int m_output = -1;
    int m_exitCode = 255;
    QByteArray m_buffer;
};

} // namespace tolvana::resguardos
