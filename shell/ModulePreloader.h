#pragma once

#include <QString>
#include <thread>
#include <vector>

// Maps the module files of a folder on a thread of its own while the program does something
// else (connecting to the database), so that the loader's own opening of each file, in its turn
// and on the main thread, finds the library in place. Each file passes the same checks as for
// the loader (moduleFileRefusal) before it is opened, with the same flags; a file that fails
// either is left alone, and the loader then refuses it with its own message. The libraries stay
// mapped either way (they are opened never to be unmapped), so the only difference is when the
// mapping happens.
class ModulePreloader
{
public:
    explicit ModulePreloader(const QString &Folder);
    // Waits for the thread and gives back its handles.
    ~ModulePreloader();
    ModulePreloader(const ModulePreloader &) = delete;
    ModulePreloader &operator=(const ModulePreloader &) = delete;

    // Waits until every file was opened or left alone.
    void wait();

private:
    void run(const QString &Folder);

    std::vector<void *> m_handles;
    std::thread m_thread;
};
