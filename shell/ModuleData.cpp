#include "shell/ModuleData.h"

#include "platform/sys/Error.h"
#include "shell/ModuleFile.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

using tolvana::sys::Error;

namespace {
QString cannotLoad(const QString &FileName)
{
    return QStringLiteral("No se puede cargar el módulo ") + QFileInfo(FileName).fileName();
}
} // namespace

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
    const ModuleFile file(ModName);
    if (!file.refusal().isEmpty())
        throw Error(cannotLoad(ModName) + QStringLiteral(" (") + file.refusal() +
                    QStringLiteral(")"));
    // By the name it was checked under, which nobody else can change.
    FModH = ::dlopen(QFile::encodeName(file.path()).constData(), moduleOpenFlags());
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
