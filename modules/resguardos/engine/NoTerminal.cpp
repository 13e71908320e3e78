#include "modules/resguardos/engine/NoTerminal.h"

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tolvana::resguardos {

void leaveTerminal()
{
    if (::isatty(STDIN_FILENO)) {
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO); // dup2 leaves the new descriptor open across exec
            ::close(null);
        }
    }
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return; // none
    // A session leader giving up its terminal hangs up its own foreground group: that signal is
    // not for this program. Output already on the terminal (stdout, stderr) keeps working.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous;
    const bool leader = ::getsid(0) == ::getpid();
    if (leader)
        ::sigaction(SIGHUP, &ignore, &previous);
    ::ioctl(terminal, TIOCNOTTY);
    if (leader)
        ::sigaction(SIGHUP, &previous, nullptr);
    ::close(terminal);
}

} // namespace tolvana::resguardos
