#include "modkit/ZerboConfigManager.h"

#include "platform/ui/Application.h"

#include <QMutexLocker>

namespace {

const QString kContext = QStringLiteral("TZerboConfigManager");

// The same key the program keeps its own settings under.
const QString kProgramKey = QStringLiteral("Tolvana 1.0");

} // namespace

TZerboConfigManager::TZerboConfigManager() = default;

TZerboConfigManager::TZerboConfigManager(tolvana::config::PreferenceStore &Store)
    : TRegConfigManager(Store)
{}

QString TZerboConfigManager::GetConfigName() const
{
    return tolvana::ui::Application::title();
}

void TZerboConfigManager::OpenRootKey()
{
    SetToSystemRoot();
    openRoot(kProgramKey);
}

void TZerboConfigManager::saveString(const QString &path, const QString &value)
{
    QMutexLocker lock(&FLock);
    TRegConfigManager::saveString(path, value);
}

QString TZerboConfigManager::getString(const QString &path)
{
    QMutexLocker lock(&FLock);
    return TRegConfigManager::getString(path);
}

bool TZerboConfigManager::Load(const QString &Owner, const QString &Item, QString &Value)
{
    QMutexLocker lock(&FLock);
    return loadItem(kContext, Owner, Item, Value);
}

bool TZerboConfigManager::Save(const QString &Owner, const QString &Item, const QString &Value)
{
    QMutexLocker lock(&FLock);
    return saveItem(kContext, Owner, Item, Value);
}

TZerboConfigManager &ZerboConfigManager()
{
    // Made at its first use rather than as the file is loaded: a program that carries the kit
    // would otherwise pick its settings file before its main() chose where settings live.
    static TZerboConfigManager manager;
    return manager;
}
