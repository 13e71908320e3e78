#include "shell/ModuleData.h"

#include "platform/sys/Error.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// Only the user running the program and the system may have put code where it loads from.
bool trustedOwner(uid_t Owner)
{
    return Owner == ::getuid() || Owner == 0;
}
} // namespace

QString moduleFileRefusal(const QString &FileName)
{
    const QFileInfo entry(FileName);
    const QString folder = QFileInfo(entry.absolutePath()).canonicalFilePath();
    struct stat info
    {
    };
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("no existe");
    if (!trustedOwner(info.st_uid) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return QStringLiteral("otros usuarios pueden modificar su carpeta");
    // A link may name a file of the same folder, never one elsewhere: what the folder's
    // permissions guard is only what lies in it.
    const QString target = entry.canonicalFilePath();
    if (target.isEmpty())
        return QStringLiteral("no existe");
    if (QFileInfo(target).absolutePath() != folder)
        return QStringLiteral("es un enlace a otra carpeta");
    if (::stat(QFile::encodeName(target).constData(), &info) != 0)
        return QStringLiteral("no existe");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("no es un archivo");
    if (!trustedOwner(info.st_uid))
        return QStringLiteral("pertenece a otro usuario");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("otros usuarios pueden modificarlo");
    return QString();
}

TModuleData::TModuleData(const QString &ModName) : FModName(QFileInfo(ModName).fileName())
{
    const QString refusal = moduleFileRefusal(ModName);
    if (!refusal.isEmpty())
        throw Error(cannotLoad(ModName) + QStringLiteral(" (") + refusal + QStringLiteral(")"));
    // The file checked, not whatever a link might name by the time the library is opened.
    const QString checked = QFileInfo(ModName).canonicalFilePath();
    FModH = ::dlopen(QFile::encodeName(checked).constData(), moduleOpenFlags());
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
