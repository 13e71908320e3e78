/*
 * Turns paths relative to the manager's root into store paths and hands the work to the
 * PreferenceStore. The root is resolved lazily: storePath() asks rootPath(), which on first use
 * runs the virtual OpenRootKey(), so even a first read throws when the settings cannot be written.
 * Opening a root also clears the current key, which is relative to it. loadItem() and saveItem()
 * wrap the throwing calls and turn exceptions into a logged false.
 */
#include "platform/config/TRegConfigManager.h"

#include "platform/config/KeyName.h"
#include "platform/config/PreferenceStore.h"
#include "platform/sys/LogHook.h"

#include <exception>

namespace tolvana::config {

namespace {

// An empty key adds no slash, because a leading one would name an empty key, which the store
// rejects.
QString join(const QString &key, const QString &path)
{
    return key.isEmpty() ? path : key + u'/' + path;
}

QString withoutTrailingSlash(QString path)
{
    if (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

TRegConfigManager::TRegConfigManager() : TRegConfigManager(PreferenceStore::shared()) {}

TRegConfigManager::TRegConfigManager(PreferenceStore &store) : m_store(&store) {}

TRegConfigManager::~TRegConfigManager() = default;

void TRegConfigManager::saveString(const QString &path, const QString &value)
{
    m_store->setValue(storePath(path), value);
}

QString TRegConfigManager::getString(const QString &path)
{
    // Read before the key is set: a first call opens the root, which clears m_currentKey.
    const QString value = m_store->value(storePath(path));
    const qsizetype slash = path.lastIndexOf(u'/');
    // "DBDir/Directorio" leaves "DBDir" as the current key; a path without a slash leaves the
    // root, "".
    m_currentKey = slash < 0 ? QString() : path.left(slash);
    return value;
}

bool TRegConfigManager::remove(const QString &path)
{
    return m_store->remove(storePath(path));
}

bool TRegConfigManager::exists(const QString &path)
{
    return m_store->exists(storePath(path));
}

void TRegConfigManager::flush()
{
    m_store->flush();
}

bool TRegConfigManager::valueExists(const QString &path)
{
    return exists(path);
}

void TRegConfigManager::SetToSystemRoot()
{
    // Checked first, so a throw leaves the previous root and current key as they were.
    m_store->ensureWritable();
    m_root = systemRootPath();
    m_currentKey.clear();
    m_open = true;
}

QString TRegConfigManager::GetConfigName() const
{
    return QStringLiteral("Tolvana");
}

bool TRegConfigManager::Locate(const QString &path)
{
    if (!m_store->keyExists(join(rootPath(), path)))
        return false;
    m_currentKey = withoutTrailingSlash(path);
    return true;
}

QString TRegConfigManager::rootPath()
{
    if (!m_open)
        OpenRootKey();
    // An override that opened nothing leaves the manager at the program's settings.
    if (!m_open)
        openRoot(QString());
    return m_root;
}

void TRegConfigManager::OpenRootKey()
{
    openRoot(QString());
}

void TRegConfigManager::openRoot(const QString &section)
{
    m_store->ensureWritable();
    const QString key = withoutTrailingSlash(section);
    m_root = key.isEmpty() ? systemRootPath() : join(systemRootPath(), key);
    m_currentKey.clear();
    m_open = true;
}

QString TRegConfigManager::systemRootPath() const
{
    // Escaping keeps a name that holds "/" a single key instead of a nested path.
    return escapeKeyName(GetConfigName());
}

QString TRegConfigManager::storePath(const QString &path)
{
    // "" joins to "<root>/": the root key's default value, as for any other key.
    return join(rootPath(), path);
}

bool TRegConfigManager::loadItem(const QString &Context, const QString &Owner, const QString &Item,
                                 QString &Value)
{
    try {
        // Value is overwritten here even if the result is false later; only a throw from this read
        // leaves it untouched.
        Value = getString(Owner + u'/');
        const QString path = Owner + u'/' + Item;
        if (!exists(path))
            return false;
        Value = getString(path);
        return true;
    } catch (const std::exception &e) {
        // A caller with no value falls back to its default; the cause is kept for whoever looks.
        sys::logFailure(Context, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TRegConfigManager::saveItem(const QString &Context, const QString &Owner, const QString &Item,
                                 const QString &Value)
{
    try {
        // Success means the store took the value, which may not have reached the file yet.
        saveString(Owner + u'/' + Item, Value);
        return true;
    } catch (const std::exception &e) {
        sys::logFailure(Context, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace tolvana::config
