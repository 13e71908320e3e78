/*
 * Puts one lock around the inherited settings operations and fixes the names under which they are
 * kept. The public operations take the lock and then hand the work to the base class, which does
 * the reading and writing.
 */
#include "shell/config/QuimbraConfigManager.h"

#include "platform/config/PreferenceStore.h"

#include <QMutexLocker>

namespace {

const QString kContext = QStringLiteral("TQuimbraConfigManager");

} // namespace

TQuimbraConfigManager::TQuimbraConfigManager() = default;

// Works over the store given here instead of the process-wide one.
TQuimbraConfigManager::TQuimbraConfigManager(tolvana::config::PreferenceStore &Store)
    : TRegConfigManager(Store)
{}

QString TQuimbraConfigManager::GetConfigName() const
{
    return QStringLiteral("Quimbra 1.0");
}

bool TQuimbraConfigManager::Locate(const QString &path)
{
    // The mutex is recursive, so a thread already holding it can enter another locked operation
    // without deadlocking.
    QMutexLocker lock(&FLock);
    return TRegConfigManager::Locate(path);
}

// Returns to the system root first, so the program key is opened from there and not from wherever
// an earlier operation left the position.
void TQuimbraConfigManager::OpenRootKey()
{
    SetToSystemRoot();
    openRoot(programKey());
}

void TQuimbraConfigManager::saveString(const QString &path, const QString &value)
{
    QMutexLocker lock(&FLock);
    TRegConfigManager::saveString(path, value);
}

QString TQuimbraConfigManager::getString(const QString &path)
{
    QMutexLocker lock(&FLock);
    return TRegConfigManager::getString(path);
}

bool TQuimbraConfigManager::remove(const QString &path)
{
    QMutexLocker lock(&FLock);
    return TRegConfigManager::remove(path);
}

bool TQuimbraConfigManager::exists(const QString &path)
{
    QMutexLocker lock(&FLock);
    return TRegConfigManager::exists(path);
}

void TQuimbraConfigManager::flush()
{
    QMutexLocker lock(&FLock);
    TRegConfigManager::flush();
}

bool TQuimbraConfigManager::Load(const QString &Owner, const QString &Item, QString &Value)
{
    QMutexLocker lock(&FLock);
    return loadItem(kContext, Owner, Item, Value);
}

bool TQuimbraConfigManager::Save(const QString &Owner, const QString &Item, const QString &Value)
{
    QMutexLocker lock(&FLock);
    return saveItem(kContext, Owner, Item, Value);
}

TQuimbraConfigManager &QuimbraConfigManager()
{
    // Initialisation of a local static is thread-safe, so simultaneous first calls still make one
    // manager.
    static TQuimbraConfigManager manager;
    return manager;
}
