#include "shell/config/QuimbraConfigManager.h"

#include "platform/config/PreferenceStore.h"
#include "platform/sys/LogHook.h"

#include <QMutexLocker>
#include <exception>

namespace {

const QString kContext = QStringLiteral("TQuimbraConfigManager");

} // namespace

TQuimbraConfigManager::TQuimbraConfigManager() = default;

TQuimbraConfigManager::TQuimbraConfigManager(tolvana::config::PreferenceStore &Store)
    : TRegConfigManager(Store)
{}

QString TQuimbraConfigManager::GetConfigName() const
{
    return QStringLiteral("Quimbra 1.0");
}

bool TQuimbraConfigManager::Locate(const QString &path)
{
    QMutexLocker lock(&FLock);
    return TRegConfigManager::Locate(path);
}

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
    try {
        Value = TRegConfigManager::getString(Owner + u'/');
        const QString path = Owner + u'/' + Item;
        if (!TRegConfigManager::exists(path))
            return false;
        Value = TRegConfigManager::getString(path);
        return true;
    } catch (const std::exception &e) {
        // A caller with no value falls back to its default; the cause is kept for whoever looks.
        tolvana::sys::logFailure(kContext, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TQuimbraConfigManager::Save(const QString &Owner, const QString &Item, const QString &Value)
{
    QMutexLocker lock(&FLock);
    try {
        TRegConfigManager::saveString(Owner + u'/' + Item, Value);
        return true;
    } catch (const std::exception &e) {
        tolvana::sys::logFailure(kContext, QString::fromUtf8(e.what()));
        return false;
    }
}

TQuimbraConfigManager &QuimbraConfigManager()
{
    static TQuimbraConfigManager manager;
    return manager;
}
