#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <memory>
#include <optional>

class IPrefStore;
class TbkDataModule;

namespace tolvana::resguardos {

// What an engine works on: the connected database, the credentials its services log in with,
// the module's settings and the archiver program.
struct BackupContext
{
    QString databaseName;
    db::ConnectionParameters parameters;
    IPrefStore *store = nullptr;
    QString archiver; // "" for the installed one

    // The program's: the entity broker's connection and the window broker's store, unless one
    // was set. GUI thread only.
    static BackupContext current();
    // Sets the context every later engine uses (nothing: the program's again).
    static void setCurrent(std::optional<BackupContext> context);

    std::unique_ptr<TbkDataModule> makeEngine() const;
    // Where backups are kept: the one folder that writing, copying, deleting and restoring use.
    QString backupFolder() const;
    // Whether the database lies on a server: nothing here reaches its files.
    bool remote() const;
};

} // namespace tolvana::resguardos
