#include "modkit/ZerboConfigManager.h"

#include "platform/sys/LogHook.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <exception>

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
    return QGuiApplication::applicationDisplayName();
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

bool TZerboConfigManager::Save(const QString &Owner, const QString &Item, const QString &Value)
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

TZerboConfigManager &ZerboConfigManager()
{
    // Made at its first use rather than as the file is loaded: a program that carries the kit
    // would otherwise pick its settings file before its main() chose where settings live.
    static TZerboConfigManager manager;
    return manager;
}
