#pragma once

#include "entity/EntityTypes.h"
#include "platform/config/TRegConfigManager.h"

#include <QRecursiveMutex>
#include <QString>

// The program's one settings store: every setting of the shell, of the connection module, of the
// entities, windows and module pages lives under the program key "Tolvana 1.0" of the "Quimbra
// 1.0" settings. It serves the connection module as IConfigManager and the rest as IPrefStore.
//
// Any thread: the server-news thread and the modules' workers read it while the GUI thread
// writes. Every operation runs whole under one lock, so the key a read positions the store on is
// the one it reads from.
class TQuimbraConfigManager : public TRegConfigManager, public IPrefStore
{
public:
    TQuimbraConfigManager(); // over the process-wide preference store
    explicit TQuimbraConfigManager(tolvana::config::PreferenceStore &Store);

    QString GetConfigName() const override;
    bool Locate(const QString &path) override;

    void saveString(const QString &path, const QString &value) override;
    QString getString(const QString &path) override;
    bool remove(const QString &path) override;
    bool exists(const QString &path) override;
    void flush() override;

    // Value := the default value of key Owner ("" mostly); when the key holds a value named Item,
    // Value := that value and the answer is true. Never throws: a failure answers false.
    bool Load(const QString &Owner, const QString &Item, QString &Value) override;
    // Writes Value at Owner + "/" + Item. Never throws: a failure answers false.
    bool Save(const QString &Owner, const QString &Item, const QString &Value) override;

    static QString programKey() { return QStringLiteral("Tolvana 1.0"); }

protected:
    void OpenRootKey() override;

private:
    QRecursiveMutex FLock;
};

// The process-wide store, made at its first use.
TQuimbraConfigManager &QuimbraConfigManager();
