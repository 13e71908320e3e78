#pragma once

#include "modkit/BrokerSet.h"
#include "modkit/ModuleProtocol.h"

#include <QString>
#include <QStringList>
#include <functional>

// One loaded module file: its name, its library handle, the broker set its classes were
// registered into (when it registered any) and its Attach entry.
//
// Libraries are loaded with RTLD_LOCAL, so each keeps its own copy of the kit, and never unmapped:
// objects of a module's classes may outlive its detach.
class TModuleData
{
public:
    // Loads the file. Throws tolvana::sys::Error "No se puede cargar el módulo " + file name when
    // the file is refused (ModuleFile says why), cannot be loaded as a library or has no Attach.
    explicit TModuleData(const QString &ModName);
    // Detaches the module (when it attached) and frees its brokers, the globals put back after.
    ~TModuleData();
    TModuleData(const TModuleData &) = delete;
    TModuleData &operator=(const TModuleData &) = delete;

    // Attaches the module to the host's brokers; then hands it the logging routine. Throws
    // tolvana::sys::Error with the module's own message when its Attach fails.
    void SetUp(const BrokerSet &HostBrokers, IStatusText *Estatus, IPrefStore *Prefs,
               TLoggingProc Logging);

    QString ModName() const { return FModName; }
    void *ModHandle() const { return FModH; }
    // The name the system knows the library by: loading by it gives this library, never what
    // the module's own file name names by now.
    QString loadedName() const { return FLoadedName; }
    // An export of the library, or null.
    void *resolve(const char *Name) const;
    // Whether its Attach ran to the end: only such a module offers menus and is detached.
    bool attached() const { return FAttached; }

    void keepBrokers(const BrokerSet &Set) { FModBrokers = Set; }
    bool keepsBrokers() const { return FModBrokers.entity != nullptr; }

private:
    QString FModName;
    QString FLoadedName;
    void *FModH = nullptr;
    BrokerSet FModBrokers;
    TAttachProc FSetUp = nullptr;
    bool FAttached = false;
};

// Runs Hook after a module file passed its checks and before it is loaded, with the name it was
// checked under; an empty Hook runs nothing. Tests change what the name names there.
void setModuleCheckedHook(std::function<void(const QString &Path)> Hook);

// The flags every module file is opened with: bound at once, its symbols its own, never unmapped.
int moduleOpenFlags();
// The module files of a folder: normal, not hidden, named "*.qpk", in file-name order.
QStringList moduleFiles(const QString &Folder);
