#pragma once

#include <QString>
#include <atomic>
#include <thread>

// Reads the module files of a folder in on a thread of its own while the program does something
// else (connecting to the database), so that the loader, opening each file in its turn on the
// main thread, finds its bytes in memory. Only the files the loader would take are read (the
// same checks, ModuleFile); nothing of them runs here: a module's start-up code may throw or hang,
// and on this thread that would stop the loader for good (the system's loader stays locked).
class ModulePreloader
{
public:
    explicit ModulePreloader(const QString &Folder);
    // Stops reading and waits for the thread.
    ~ModulePreloader();
    ModulePreloader(const ModulePreloader &) = delete;
    ModulePreloader &operator=(const ModulePreloader &) = delete;

    // Waits until every file was read or left alone.
    void wait();

private:
    void run(const QString &Folder);

    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
