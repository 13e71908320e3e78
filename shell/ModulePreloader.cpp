#include "shell/ModulePreloader.h"

#include "shell/ModuleData.h"
#include "shell/ModuleFile.h"

ModulePreloader::ModulePreloader(const QString &Folder) : m_thread([this, Folder] { run(Folder); })
{}

ModulePreloader::~ModulePreloader()
{
    m_stop = true;
    wait();
}

void ModulePreloader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ModulePreloader::run(const QString &Folder)
{
    try {
        for (const QString &file : moduleFiles(Folder)) {
            if (m_stop)
                return;
            ModuleFile(Folder + file).readIn(m_stop);
        }
    } catch (...) {
        // Only an early start is lost (no memory for a name, say): the loader reads every file
        // itself.
    }
}
