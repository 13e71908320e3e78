// The tests that need a real X11 display: this program starts a virtual one (Xvfb) of its own,
// on a display number the server picks, and runs Qt on it through the xcb platform. Otherwise as
// every test program (see support/TestMain.cpp). Listing the tests needs no display.
#include "platform/db/Client.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The virtual display: its number once it accepts connections, or -1.
struct VirtualDisplay
{
    pid_t server = -1;
    int number = -1;

    VirtualDisplay()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        server = fork();
        if (server == 0) {
            close(ready[0]);
            // Its warnings about the machine's folders are not the tests' output.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        if (server < 0) {
            close(ready[0]);
            return;
        }
        // The server writes its display number once it is ready.
        std::string text;
        pollfd wait{ready[0], POLLIN, 0};
        while (text.find('\n') == std::string::npos && poll(&wait, 1, 60000) > 0) {
            char bytes[16];
            const ssize_t got = read(ready[0], bytes, sizeof bytes);
            if (got <= 0)
                break;
            text.append(bytes, size_t(got));
        }
        close(ready[0]);
        if (text.find('\n') != std::string::npos)
            number = std::atoi(text.c_str());
    }

    ~VirtualDisplay()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

bool listingOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (listingOnly(argc, argv)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    const VirtualDisplay display;
    if (display.number < 0) {
        std::fputs(
            "Xvfb could not be started: these tests need it (scripts/setup.sh installs it)\n",
            stderr);
        return 1;
    }
    ::setenv("DISPLAY", (":" + std::to_string(display.number)).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    tolvana::test::TestEnvironment environment;
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        tolvana::db::shutdownClient();
    }
    return result;
}
