#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <functional>

namespace tolvana::ui {

// Process-wide state of the running program, and calls into the GUI thread.
class TOLVANA_PLATFORM_EXPORT Application
{
public:
    Application() = delete;

    // A request to end the program, honoured by the shell before it starts its event loop and
    // inside it.
    static bool isTerminating();
    static void setTerminating(bool terminating = true);
    // Sets the flag and ends the main event loop: the one running now, or the next one to start
    // (QCoreApplication::quit() alone is lost when no loop runs yet). Any thread.
    static void requestTerminate();

    // Set by the shell when it starts tearing the program down: background work must stop calling
    // into the GUI, and the idle updates stop.
    static bool isBeingDestroyed();
    static void setBeingDestroyed(bool beingDestroyed = true);

    static bool isGuiThread();

    // The program's title, as its main window, its message boxes and its settings name it
    // ("Tolvana 1.0", the user's name added once he is known); the application's name until the
    // program gives one. Kept apart from Qt's application display name on purpose: under X11 Qt
    // appends that name to the title of every window that does not already end with it, and each
    // window's title is its own. Any thread.
    static QString title();
    static void setTitle(const QString &title);

    // Runs the function in the GUI thread and waits for it: directly when called there (or when
    // there is no application object). Answers false, without running it, when the program is
    // being destroyed before the GUI thread gets to it: the GUI thread may be waiting for the
    // caller. An exception from the function is thrown again here.
    static bool runOnGuiThread(std::function<void()> function);
    // Queues the function for the GUI thread and returns at once, even when called there. Answers
    // false when there is no application object to run it.
    static bool postToGuiThread(std::function<void()> function);
};

} // namespace tolvana::ui
