#pragma once

#include "platform/config/IConfigManager.h"
#include "platform/platform_global.h"

#include <QString>

namespace tolvana::config {

class PreferenceStore;

// The settings manager the shell and the modules use, over the process-wide preference store.
//
// Paths are relative to the manager's root. The program's settings live in the store's section
// named GetConfigName(); OpenRootKey() roots the manager there, and subclasses override it to root
// themselves in a section of their own:
//
//     class CuentasConfig : public TRegConfigManager {
//     protected:
//         void OpenRootKey() override { openRoot(QStringLiteral("Cuentas")); }
//     };
//
// The root is opened at the first operation rather than in the constructor, where a subclass's
// override would not yet be called. Opening throws ConfigError (RS_REGISTRY_CANT_WRITE) when the
// settings cannot be written.
//
// One manager belongs to one thread at a time (it remembers a current key); the store beneath is
// shared safely.
class TOLVANA_PLATFORM_EXPORT TRegConfigManager : public IConfigManager
{
public:
    TRegConfigManager(); // over PreferenceStore::shared()
    explicit TRegConfigManager(PreferenceStore &store);
    ~TRegConfigManager() override;
    TRegConfigManager(const TRegConfigManager &) = delete;
    TRegConfigManager &operator=(const TRegConfigManager &) = delete;

    void saveString(const QString &path, const QString &value) override;
    // Also makes the path's key the current key.
    QString getString(const QString &path) override;
    bool remove(const QString &path) override;
    bool exists(const QString &path) override;
    // Writes the whole store's pending changes (PreferenceStore::flush()).
    void flush() override;

    // The same as exists(). Callers used to read a value and then ask the key they were left on
    // whether it held the value; this asks both in one step.
    bool valueExists(const QString &path);
    // The key the last getString(), Locate() or SetToSystemRoot() was positioned at, relative to
    // the root ("" for the root itself).
    QString currentKey() const { return m_currentKey; }

    // Roots the manager at the program's settings (the GetConfigName() section), whatever
    // OpenRootKey() chose.
    void SetToSystemRoot();

    // The section of the store the program's settings are kept in.
    virtual QString GetConfigName() const;
    // Positions at the key when it exists.
    virtual bool Locate(const QString &path);

    // The store path of the root, opening it first.
    QString rootPath();
    PreferenceStore &store() const { return *m_store; }

protected:
    // Opens the root; the default is openRoot({}).
    virtual void OpenRootKey();
    // Roots the manager at section (a key path; "" for the program's settings themselves) under
    // the program's settings. Throws ConfigError when the settings cannot be written.
    void openRoot(const QString &section);
    // The store path of the program's settings: escapeKeyName(GetConfigName()).
    QString systemRootPath() const;

    // A settings manager's Load and Save of Owner/Item: they never throw. A failure answers false
    // and is logged under Context; Load leaves Value at what Owner's own key holds when Item is
    // missing.
    bool loadItem(const QString &Context, const QString &Owner, const QString &Item,
                  QString &Value);
    bool saveItem(const QString &Context, const QString &Owner, const QString &Item,
                  const QString &Value);

private:
    QString storePath(const QString &path);

    PreferenceStore *m_store;
    QString m_root;
    QString m_currentKey;
    bool m_open = false;
};

} // namespace tolvana::config

using tolvana::config::TRegConfigManager;
