#include "shell/ModulePreloader.h"

#include "shell/ModuleData.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

ModulePreloader::ModulePreloader(const QString &Folder) : m_thread([this, Folder] { run(Folder); })
{}

ModulePreloader::~ModulePreloader()
{
    wait();
    for (void *handle : m_handles)
        ::dlclose(handle);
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
            const QString path = Folder + file;
            if (!moduleFileRefusal(path).isEmpty())
                continue;
            const QString checked = QFileInfo(path).canonicalFilePath();
            if (void *handle = ::dlopen(QFile::encodeName(checked).constData(), moduleOpenFlags()))
                m_handles.push_back(handle);
            else
                ::dlerror();
        }
    } catch (...) {
        // Only an early start is lost: the loader opens every file itself.
    }
}
