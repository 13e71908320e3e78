#pragma once

// The connection module (unit UDataBase): the one connection of the system, its settings, the
// enciphered stored credentials, the attempts to connect, the creation of a new database with the
// tables of every registered entity class, and the regional settings.

#include "entity/EntityBroker.h"
#include "entity/quorel_global.h"
#include "platform/config/InstallationSettings.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tolvana::config {
class IConfigManager;
}
namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

class TBDDataForm;

// The data module that owns the connection. Created once by the shell, which derives its own module
// from it; it registers itself as the broker's EntityDataBase.
//
// Settings (paths of the configuration store, all string values):
//   "DB"                          the database name
//   "DBDir/Directorio"            the databases folder (default: the users folder + "bases")
//   "DBDir/"                      the database name, written after a switch connected
//   "DBDir/" + N + "/DBuser"      the enciphered user of database N
//   "DBDir/" + N + "/DBuser2"     its enciphered password
//   "Regional", "Regional/..."    the regional settings (see applyRegionalSettings)
// N is the database name without the text up to and including its first ":", escaped as one key
// name. Stored credentials are Base64 text of their ICE encryption under the installation's key
// phrase; the plain user and password live only in the connection's parameters.
//
// Database names: "/path/file.fdb" is a local file used as it is; a name with neither ":" nor "/"
// is a file in the databases folder (".fdb" added when the name does not hold it); "host:path"
// and "host/port:path" are a server's.
//
// GUI thread only.
class QUOREL_EXPORT TEntityDataBase : public QObject
{
    Q_OBJECT

public:
    explicit TEntityDataBase(QObject *Owner = nullptr);
    ~TEntityDataBase() override;

    // ---- Components
    // The connection. It always says lc_ctype ISO8859_1; with no stored user it uses the server
    // administrator's account (its password an installation setting).
    tolvana::db::Database *MainDatabase() const { return FMainDatabase.get(); }
    // Read committed, record version, no wait: a conflicting edit fails at once instead of freezing
    // the window. Rolled back when the connection closes.
    tolvana::db::Transaction *MainTransaction() const { return FMainTransaction.get(); }

    // ---- Properties
    QString DatabaseDir() const { return FDBDir; }
    QString DatabaseName() const { return FDBName; }
    // Switches the database (ChangeDataBase).
    void SetDBName(const QString &Name);
    // The stored user and password, enciphered.
    QString userName() const { return FUser; }
    QString password() const { return FPass; }
    void SetUser(const QString &Enciphered);
    void SetPass(const QString &Enciphered);
    // Enciphers a plain user or password first.
    void SetRawUser(const QString &Plain);
    void SetRawPass(const QString &Plain);
    // Not owned: the store must outlive the module, or be unset first. A store other than the
    // current one is read at once (RetrieveConfig), which connects.
    tolvana::config::IConfigManager *ConfigManager() const { return FConfigMan; }
    void SetConfigMan(tolvana::config::IConfigManager *ConfigMan);

    // ---- Operations a descendant module may extend
    // Up to three attempts to connect to the configured database, asking for what is missing. A
    // local file that another program has open ends the attempts at once, saying so.
    // Every failure is handled and told to the user here; when the user gives up, the program is
    // asked to terminate. The flag does not change the steps.
    virtual void ConnectDatabase(bool NoDBBefore);
    // Creates the database (the configured one when Name is empty) with the tables of every class
    // registered in the process-wide entity broker: the first section of every class's definition
    // before any second section. A failure is told as "Error al crear la base de datos: %s"; when
    // it comes from the first sections, the new database is dropped.
    virtual void CreateDataBase(const QString &Name);
    // Whether the database was created while no class was registered yet (the program creates it
    // before its modules load): its tables are still to be made.
    bool tablesPending() const { return FTablesPending; }
    // Makes those tables, each class's final ones, the first section of every class before any
    // second section, without a question: the database is new. Told as CreateDataBase tells.
    void createPendingTables();
    // Reads the settings and connects. Nothing without a store.
    virtual void RetrieveConfig();
    // Writes the database name and folder. Nothing without a store.
    virtual void SaveConfig();
    // Called when the database file is not found, before the user is asked whether to create it.
    virtual void DataBaseNotFound() = 0;
    // Asks for the user and the password (and the database too, when AskDatabase) through the
    // credentials dialog. Confirmed: they apply to the connection, and are stored under the
    // database's name when the user asked to remember them (removed otherwise). Answers whether
    // the dialog was confirmed.
    virtual bool GetDBData(bool AskDatabase);
    virtual QString RetrieveSerial();
    // Whether the connected user may use the database. The attempt to connect calls it after each
    // successful attach: False closes the connection; when the user typed new credentials
    // meanwhile the attempts start again from the first, otherwise it counts as a failed attempt.
    // An exception closes it and ends the attempts.
    virtual bool CheckUserAccess();
    // The key phrase of the stored credentials (an installation setting).
    virtual QString GetSerial();
    // The databases folder, created when missing.
    virtual QString GetAppDBPath();
    // Switches to another database, with the credentials stored for it (asked for when there are
    // none). Nothing when it is the open one.
    virtual void ChangeDataBase(const QString &Name);
    // The handler the entity broker calls when an entity's table is missing: runs both sections of
    // the entity class's definition, committing after each. A failure is told as "Error al crear
    // la base de datos: %s", its section rolled back, and the handler returns normally.
    virtual void CreateTable(QObject *Sender);
    // CreateTable as a handler for the broker; it does nothing once the module is gone.
    TBrokerNotify tableCreationHandler();

    // ---- Helpers
    QString Encrypt(const QString &Text);
    QString Decrypt(const QString &Text);
    // Literals for statement text: 'yyyy/mm/dd' and 'yyyy/mm/dd hh:nn:ss', whatever the regional
    // settings; NULL for an invalid value.
    static QString DBDate(QDate Date);
    static QString DBDateTime(const QDateTime &DateTime);
    // The file or server name the connection uses for a configured name (see the class comment).
    // A given creation name gets no ".fdb" added.
    QString connectionName(const QString &Name, bool AddExtension = true) const;
    // The settings key of a database's stored credentials: "DBDir/" + N.
    static QString credentialsKey(const QString &Name);

    // How the credentials dialog is shown: the default shows it modally (GetBaseDatos when the
    // database is asked too) and answers whether it was confirmed. A test answers it as a user
    // would, filling the form's fields.
    using TCredentialsPrompt = std::function<bool(TBDDataForm &Form, bool AskDatabase)>;
    void setCredentialsPrompt(TCredentialsPrompt Prompt);

protected:
    // Attaches the connection to the name it has; throws what the data-access layer throws.
    virtual void openConnection();
    // Replaces the process-wide format settings with those of "Regional/..." unless "Regional" is
    // empty or "Windows".
    virtual void applyRegionalSettings();
    // Loads the stored credentials of a database into FUser, FPass and the connection. A stored
    // pair that does not decipher counts as none (and stays stored).
    void loadCredentials(const QString &Name);

    QString FDBDir;
    QString FDBName;
    QString FUser;
    QString FPass;
    tolvana::config::IConfigManager *FConfigMan = nullptr;

private:
    void setConnectionCredentials(const QString &User, const QString &Password);
    void setDefaultCredentials();
    bool isInDatabasesFolder(const QString &connectionName) const;
    void runSectionOfEveryClass(int Section);
    QString databasesFolderSetting();

    std::unique_ptr<tolvana::db::Database> FMainDatabase;
    std::unique_ptr<tolvana::db::Transaction> FMainTransaction;
    tolvana::config::InstallationSettings FInstalacion;
    QString FSerial;
    TCredentialsPrompt FPrompt;
    QPointer<TBDDataForm> FOwnForm;
    bool FTablesPending = false;
    // How many times the credentials dialog was confirmed: tells an access test that asked the
    // user again from one that refused on its own.
    int FCredentialsTyped = 0;
};
