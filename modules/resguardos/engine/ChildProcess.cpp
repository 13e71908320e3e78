/*
 * Starts a program with fork and exec, feeds it its input, gathers its output without blocking and
 * turns its end into an exit code. start() returns once the exec has succeeded or failed;
 * waitForEnd() then alternates between draining the pipe into m_buffer and asking whether the
 * child has ended. m_pid ties the methods together: it is positive from the fork until reap() has
 * collected the child, so kill() cannot signal a number the system has since given to another
 * process.
 */
#include "modules/resguardos/engine/ChildProcess.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tolvana::resguardos {

namespace {

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Only what is safe between fork and exec in a program with threads: system calls.
[[noreturn]] void childSide(const char *program, char *const *argv, int input, int output,
                            int report, qint64 fileSizeLimit)
{
    ::setsid();
    ::umask(077);
    // Soft and hard limit are both set, so an unprivileged program cannot raise it again. An
    // ignored signal stays ignored across exec, hence the reset of SIGXFSZ.
    if (fileSizeLimit >= 0) {
        const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(input >= 0 ? input : null, 0);
    ::dup2(output >= 0 ? output : null, 1);
    ::dup2(output >= 0 ? output : null, 2);
    ::execv(program, argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (running())
        kill();
    closeFd(m_output);
}

int ChildProcess::start(const QString &program, const QStringList &arguments,
                        const Options &options)
{
    // Built before the fork, because the child of a program with threads may not allocate memory.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words{path};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0 || (options.readOutput && ::pipe2(output, O_CLOEXEC) != 0)) {
        const int error = errno;
        for (int *fd : {&report[0], &report[1], &input[0], &input[1], &output[0], &output[1]})
            closeFd(*fd);
        return error;
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        childSide(path.constData(), argv.data(), input[0], output[1], report[1],
                  options.fileSizeLimit);
    // Saved first: the closes below may overwrite errno.
    const int forkError = errno;
    // While this copy of the write end stayed open, the read below would never see the end of the
    // pipe after a successful exec.
    closeFd(report[1]);
    closeFd(input[0]);
    closeFd(output[1]);
    if (pid < 0) {
        for (int *fd : {&report[0], &input[1], &output[0]})
            closeFd(*fd);
        return forkError;
    }
    m_pid = pid;
    // The exec closes the report pipe; an error number on it means the exec failed.
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    closeFd(report[0]);
    // The child has already left through _exit, so the blocking reap is short; it leaves no zombie
    // and makes running() false.
    if (got == sizeof error) {
        closeFd(input[1]);
        closeFd(output[0]);
        reap(true);
        return error;
    }
    // Its input: what was given, then the end (a question it asks is answered by nothing).
    const struct sigaction ignore = {};
    struct sigaction previous;
    struct sigaction quiet = ignore;
    // A program that ends without reading its input would otherwise kill this process with
    // SIGPIPE; now the write fails with EPIPE and the loop stops.
    quiet.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &quiet, &previous);
    for (qsizetype done = 0; done < options.input.size();) {
        const ssize_t put = ::write(input[1], options.input.constData() + done,
                                    size_t(options.input.size() - done));
        if (put <= 0 && errno != EINTR)
            break;
        if (put > 0)
            done += put;
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    closeFd(input[1]);
    m_output = output[0];
    if (m_output >= 0)
        ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    return 0;
}

void ChildProcess::readAvailable()
{
    if (m_output < 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, got);
            continue;
        }
        // Zero is the end of the output; a negative result, such as EAGAIN on an empty pipe, keeps
        // the descriptor for the next call.
        if (got == 0)
            closeFd(m_output);
        return;
    }
}

bool ChildProcess::reap(bool block)
{
    if (m_pid <= 0)
        return true;
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    // An exit with 3 gives 3; a signal, or a failed waitpid, gives 255.
    m_exitCode = done == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    m_pid = -1;
    return true;
}

bool ChildProcess::waitForEnd(int milliseconds)
{
    int waited = 0;
    for (;;) {
        readAvailable();
        if (reap(false)) {
            // Picks up what was written between the read above and the end.
            readAvailable();
            return true;
        }
        if (milliseconds >= 0 && waited >= milliseconds)
            return false;
        // With 120 the slices are 50, 50 and 20; with 0 the child is checked once, without
        // waiting.
        const int slice = milliseconds < 0 ? 50 : qMin(50, milliseconds - waited);
        if (m_output >= 0) {
            pollfd watched{m_output, POLLIN, 0};
            ::poll(&watched, 1, slice);
        } else {
            ::usleep(useconds_t(slice) * 1000);
        }
        waited += slice;
    }
}

void ChildProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    reap(true);
    // Also replaces the code of a child that ended by itself just before the signal.
    m_exitCode = 255;
}

QByteArray ChildProcess::takeOutput()
{
    readAvailable();
    return std::exchange(m_buffer, QByteArray());
}

} // namespace tolvana::resguardos
