#include "shell/ModuleData.h"

#include "platform/sys/Error.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>

using tolvana::sys::Error;

namespace {
QString cannotLoad(const QString &FileName)
{
    return QStringLiteral("No se puede cargar el módulo ") + QFileInfo(FileName).fileName();
}
} // namespace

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

QString moduleFileRefusal(const QString &FileName)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(FileName).constData(), &info) != 0)
        return QStringLiteral("no existe");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("no es un archivo");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("otros usuarios pueden modificarlo");
    return QString();
}

TModuleData::TModuleData(const QString &ModName) : FModName(QFileInfo(ModName).fileName())
{
    const QString refusal = moduleFileRefusal(ModName);
    if (!refusal.isEmpty())
        throw Error(cannotLoad(ModName) + QStringLiteral(" (") + refusal + QStringLiteral(")"));
    FModH = ::dlopen(QFile::encodeName(ModName).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
