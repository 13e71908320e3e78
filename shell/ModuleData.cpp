#include "shell/ModuleData.h"

#include "platform/sys/Error.h"
#include "shell/ModuleFile.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <functional>
#include <link.h>

using tolvana::sys::Error;

namespace {
QString cannotLoad(const QString &FileName)
{
    return QStringLiteral("No se puede cargar el módulo ") + QFileInfo(FileName).fileName();
}

std::function<void(const QString &)> &checkedHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// The name the system knows a loaded library by.
QByteArray systemName(void *Handle)
{
    link_map *map = nullptr;
    if (::dlinfo(Handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}
} // namespace

void setModuleCheckedHook(std::function<void(const QString &Path)> Hook)
{
    checkedHook() = std::move(Hook);
}

int moduleOpenFlags()
{
    return RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
}

QStringList moduleFiles(const QString &Folder)
{
    QStringList files;
    const QDir dir(Folder);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.qpk")}, QDir::Files | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries)
        files << entry.fileName();
    return files;
}

TModuleData::TModuleData(const QString &ModName) : FModName(QFileInfo(ModName).fileName())
{
    ModuleFile file(ModName);
    if (!file.refusal().isEmpty())
        throw Error(cannotLoad(ModName) + QStringLiteral(" (") + file.refusal() +
                    QStringLiteral(")"));
    if (checkedHook())
        checkedHook()(file.path());
    // Through the descriptor the checks ran on: its name reaches the file checked, whatever the
    // file's own name names by now.
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(file.descriptor());
    try {
        FModH = ::dlopen(name.constData(), moduleOpenFlags());
    } catch (...) {
        // Its start-up code threw: the system may know the half-loaded library by this name.
        file.keepOpen();
        throw;
    }
    // The system takes a later library opened by the same name for this one, so a descriptor
    // that gave its name stays open, as the library stays mapped: for good. A file loaded before
    // (by another start) keeps the name it was loaded by, and this descriptor goes.
    if (FModH) {
        const QByteArray known = systemName(FModH);
        if (known == name)
            file.keepOpen();
        FLoadedName = QFile::decodeName(known);
    }
    if (!FModH) {
        const char *why = ::dlerror();
        throw Error(cannotLoad(ModName) +
                    (why ? QStringLiteral(" (") + QString::fromLocal8Bit(why) + QStringLiteral(")")
                         : QString()));
    }
    FSetUp = reinterpret_cast<TAttachProc>(resolve("Attach"));
    if (!FSetUp)
        throw Error(cannotLoad(ModName));
}

TModuleData::~TModuleData()
{
    const BrokerSet globals = currentBrokers();
    try {
        if (FAttached) {
            if (auto detach = reinterpret_cast<TDetachProc>(resolve("Detach")))
                detach();
        }
        // The library stays mapped (RTLD_NODELETE): the brokers' class records and any object
        // the module made may still point into it.
        if (FModBrokers.entity)
            freeBrokerSet(FModBrokers);
    } catch (...) {
    }
    installBrokers(globals);
}

void *TModuleData::resolve(const char *Name) const
{
    return FModH ? ::dlsym(FModH, Name) : nullptr;
}

void TModuleData::SetUp(const BrokerSet &HostBrokers, IStatusText *Estatus, IPrefStore *Prefs,
                        TLoggingProc Logging)
{
    QString error;
    if (!FSetUp(HostBrokers.entity, HostBrokers.form, HostBrokers.report, Estatus, Prefs, &error))
        throw Error(error);
    FAttached = true;
    if (auto setLogging = reinterpret_cast<TSetLoggingProcProc>(resolve("SetLoggingProc")))
        setLogging(Logging);
}
