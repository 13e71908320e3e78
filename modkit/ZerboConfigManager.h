#pragma once

#include "entity/EntityTypes.h"
#include "platform/config/TRegConfigManager.h"

#include <QRecursiveMutex>
#include <QString>

// The kit's own settings store: the program key "Tolvana 1.0" under the settings named after the
// application's title. Each module file carries its own instance; the modules keep their settings
// in the program's store handed to Attach instead, so nothing they write goes here unless a module
// chooses to.
class TZerboConfigManager : public TRegConfigManager, public IPrefStore
{
public:
    TZerboConfigManager(); // over the process-wide preference store
    explicit TZerboConfigManager(tolvana::config::PreferenceStore &Store);

    // The application's title.
    QString GetConfigName() const override;

    void saveString(const QString &path, const QString &value) override;
    QString getString(const QString &path) override;

    // As the program's store: Value := the default value of key Owner; when the key holds a value
    // named Item, Value := that value and the answer is true. Never throws: a failure answers
    // false.
    bool Load(const QString &Owner, const QString &Item, QString &Value) override;
    // Writes Value at Owner + "/" + Item. Never throws: a failure answers false.
    bool Save(const QString &Owner, const QString &Item, const QString &Value) override;

protected:
    void OpenRootKey() override;

private:
    QRecursiveMutex FLock;
};

// The module's one instance.
TZerboConfigManager &ZerboConfigManager();
