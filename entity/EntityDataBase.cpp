#include "entity/EntityDataBase.h"

#include "entity/BDDataForm.h"
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityTypes.h"
#include "entity/TableDefinition.h"
#include "platform/config/ConfigError.h"
#include "platform/config/Folders.h"
#include "platform/config/IConfigManager.h"
#include "platform/config/KeyName.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/StringCipher.h"
#include "platform/data/DataError.h"
#include "platform/data/FormatSettings.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

namespace status = tolvana::db::status;
using tolvana::db::DatabaseError;
using DbName = tolvana::db::DatabaseName;

const QString RS_OPSYS_ERROR = QStringLiteral("El sistema operativo ha reportado un error: %1.\rNo "
                                              "se puede continuar la ejecución del programa.");
const QString RS_CREATE_DATABASE =
    QStringLiteral("No se encuentra la base de datos. ¿Desea crearla?");
const QString RS_CANT_RUN_NO_DATABASE =
    QStringLiteral("El sistema no puede funcionar sin conexión a la base de datos.");
const QString RS_BAD_USER_PASS =
    QStringLiteral("El usuario o contraseña no son válidos para conectar a la base de datos.");
const QString RS_DB_CREATE_ERROR = QStringLiteral("Error al crear la base de datos: %1");
const QString RS_CHANGE_DB = QStringLiteral("¿Desea especificar otra base de datos?");
const QString RS_DB_IN_USE =
    QStringLiteral("La base de datos está siendo usada por otro programa; ciérrela allí o use un "
                   "servidor Firebird (servidor:ruta)");

const QString kDefaultUser = QStringLiteral("SYSDBA");
const QString kExtension = QStringLiteral(".fdb");
const QString kContext = QStringLiteral("TEntityDataBase");
constexpr int kMaxAttempts = 3;

// Inside a catch block: the user-facing text of the failure caught.
QString errorText()
{
    return tolvana::data::currentRefusal().message;
}

// What a deciphered credential cannot hold: text deciphered with another key phrase (the
// installation's settings were lost or replaced) comes out as random bytes, most often with some
// of these in it. Without this it would be sent to the server as if the user had typed it.
bool isPlausibleCredential(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return false;
    return true;
}

QString defaultDatabasesFolder()
{
    return getUsersFolder() + QStringLiteral("bases");
}

} // namespace

TEntityDataBase::TEntityDataBase(QObject *Owner)
    : QObject(Owner), FDBDir(defaultDatabasesFolder()),
      FMainDatabase(std::make_unique<tolvana::db::Database>())
{
    FMainTransaction = std::make_unique<tolvana::db::Transaction>(*FMainDatabase);
    FMainTransaction->setIsolation(tolvana::db::Transaction::Isolation::ReadCommitted);
    FMainTransaction->setLockWait(tolvana::db::Transaction::LockWait::NoWait);
    setDefaultCredentials();
    EntityBroker()->EntityDataBase = this;
}

TEntityDataBase::~TEntityDataBase()
{
    if (TEntityBroker *broker = CurrentEntityBroker(); broker && broker->EntityDataBase == this)
        broker->EntityDataBase = nullptr;
    delete FOwnForm.data();
    FMainTransaction.reset();
    FMainDatabase->close();
}

// ---------------------------------------------------------------- properties

void TEntityDataBase::SetDBName(const QString &Name)
{
    ChangeDataBase(Name);
}

void TEntityDataBase::SetUser(const QString &Enciphered)
{
    const QString plain = Decrypt(Enciphered);
    FUser = Enciphered;
    setConnectionCredentials(plain, FMainDatabase->parameters().password);
}

void TEntityDataBase::SetPass(const QString &Enciphered)
{
    tolvana::db::ConnectionParameters parameters = FMainDatabase->parameters();
    parameters.password = Decrypt(Enciphered);
    FPass = Enciphered;
    FMainDatabase->setParameters(parameters);
}

void TEntityDataBase::SetRawUser(const QString &Plain)
{
    SetUser(Encrypt(Plain));
}

void TEntityDataBase::SetRawPass(const QString &Plain)
{
    SetPass(Encrypt(Plain));
}

void TEntityDataBase::SetConfigMan(tolvana::config::IConfigManager *ConfigMan)
{
    if (ConfigMan == FConfigMan)
        return;
    FConfigMan = ConfigMan;
    RetrieveConfig();
}

void TEntityDataBase::setCredentialsPrompt(TCredentialsPrompt Prompt)
{
    FPrompt = std::move(Prompt);
}

void TEntityDataBase::setConnectionCredentials(const QString &User, const QString &Password)
{
    tolvana::db::ConnectionParameters parameters = FMainDatabase->parameters();
    parameters.user = User.isEmpty() ? kDefaultUser : User;
    parameters.password = Password;
    // Whatever the credentials, the connection says how its text travels.
    parameters.charset = QStringLiteral("ISO8859_1");
    FMainDatabase->setParameters(parameters);
}

void TEntityDataBase::setDefaultCredentials()
{
    QString password;
    try {
        password = FInstalacion.serverAdminPassword();
    } catch (const tolvana::config::ConfigError &e) {
        // The module must come up all the same, with no administrator password; an unreadable
        // file is told to the user where the key phrase is needed (loadCredentials, GetDBData).
        tolvana::sys::logFailure(kContext, e.message());
    }
    setConnectionCredentials(kDefaultUser, password);
}

// ---------------------------------------------------------------- names

QString TEntityDataBase::connectionName(const QString &Name, bool AddExtension) const
{
    if (Name.isEmpty())
        return Name;
    const DbName parsed = DbName::parse(Name);
    if (parsed.isServer() || Name.startsWith(u'/'))
        return Name;
    // A bare or relative name lives in the databases folder, never in whatever folder the program
    // happens to run in.
    QString file = FDBDir + u'/' + Name;
    if (AddExtension && !Name.contains(kExtension))
        file += kExtension;
    return file;
}

QString TEntityDataBase::credentialsKey(const QString &Name)
{
    return QStringLiteral("DBDir/") +
           tolvana::config::escapeKeyName(Name.mid(Name.indexOf(u':') + 1));
}

bool TEntityDataBase::isInDatabasesFolder(const QString &connectionName) const
{
    if (DbName::parse(connectionName).isServer())
        return false;
    const qsizetype slash = connectionName.lastIndexOf(u'/');
    if (slash < 0)
        return false;
    return QDir::cleanPath(connectionName.left(slash)) == QDir::cleanPath(FDBDir);
}

// ---------------------------------------------------------------- ciphers and literals

QString TEntityDataBase::GetSerial()
{
    if (FSerial.isEmpty())
        FSerial = FInstalacion.credentialsKeyPhrase();
    return FSerial;
}

QString TEntityDataBase::RetrieveSerial()
{
    return GetSerial();
}

QString TEntityDataBase::Encrypt(const QString &Text)
{
    return tolvana::crypto::StringCipher::encryptString(RetrieveSerial(), Text);
}

QString TEntityDataBase::Decrypt(const QString &Text)
{
    return tolvana::crypto::StringCipher::decryptString(RetrieveSerial(), Text);
}

QString TEntityDataBase::DBDate(QDate Date)
{
    if (!Date.isValid())
        return QStringLiteral("NULL");
    // Qt's own pattern with literal separators: the regional date separator must not reach SQL.
    return u'\'' + Date.toString(u"yyyy/MM/dd") + u'\'';
}

QString TEntityDataBase::DBDateTime(const QDateTime &DateTime)
{
    // The reading, in whatever zone it was taken: the column keeps no zone.
    const QDateTime reading = tolvana::db::wallClockOf(DateTime);
    if (!reading.isValid())
        return QStringLiteral("NULL");
    return u'\'' + reading.toString(u"yyyy/MM/dd HH:mm:ss") + u'\'';
}

// ---------------------------------------------------------------- settings

QString TEntityDataBase::databasesFolderSetting()
{
    QString folder =
        FConfigMan ? FConfigMan->getString(QStringLiteral("DBDir/Directorio")) : QString();
    if (folder.isEmpty())
        folder = defaultDatabasesFolder();
    return QDir::cleanPath(folder);
}

void TEntityDataBase::loadCredentials(const QString &Name)
{
    FUser.clear();
    FPass.clear();
    setDefaultCredentials();
    const QString key = credentialsKey(Name);
    if (!FConfigMan || key == QStringLiteral("DBDir/"))
        return;
    const QString user = FConfigMan->getString(key + QStringLiteral("/DBuser"));
    if (user.isEmpty())
        return;
    const QString pass = FConfigMan->getString(key + QStringLiteral("/DBuser2"));
    try {
        const QString plainUser = Decrypt(user);
        const QString plainPass = Decrypt(pass);
        if (!isPlausibleCredential(plainUser) || !isPlausibleCredential(plainPass))
            throw tolvana::crypto::CryptoError(
                QStringLiteral("Las credenciales guardadas no se pueden descifrar"));
        FUser = user;
        FPass = pass;
        setConnectionCredentials(plainUser, plainPass);
    } catch (const tolvana::config::ConfigError &e) {
        // The installation's settings cannot be read: the user must learn why the stored
        // credentials are not used, before being asked for others.
        tolvana::sys::logFailure(kContext, e.message());
        MessageDlg(e.message(), mtError, mbOK);
    } catch (const std::exception &) {
        // Counted as not stored, so the user is asked; what is stored stays until the user
        // confirms other credentials.
        tolvana::sys::logFailure(kContext, errorText());
    }
}

void TEntityDataBase::RetrieveConfig()
{
    if (!FConfigMan)
        return;
    const bool noDBBefore = FDBName.isEmpty();
    FDBName = FConfigMan->getString(QStringLiteral("DB"));
    FDBDir = databasesFolderSetting();
    loadCredentials(FDBName);
    applyRegionalSettings();
    ConnectDatabase(noDBBefore);
}

void TEntityDataBase::applyRegionalSettings()
{
    if (!FConfigMan)
        return;
    const QString regional = FConfigMan->getString(QStringLiteral("Regional"));
    if (regional.isEmpty() || regional == QStringLiteral("Windows"))
        return;
    auto value = [this](const char *key) {
        return FConfigMan->getString(QStringLiteral("Regional/") + QLatin1String(key));
    };
    auto separator = [&](const char *key, QChar &target) {
        const QString text = value(key);
        if (!text.isEmpty())
            target = text.at(0);
    };
    auto format = [&](const char *key, QString &target) {
        const QString text = value(key);
        if (!text.isEmpty())
            target = text;
    };
    // The first items of the list replace the names in order; a shorter list leaves the rest.
    auto names = [&](const char *key, QStringList &target) {
        const QStringList items = value(key).split(u',');
        for (qsizetype i = 0; i < items.size() && i < target.size(); ++i) {
            const QString item = items[i].trimmed();
            if (!item.isEmpty())
                target[i] = item;
        }
    };
    bool isNumber = false;
    const int window = value("Centuria").trimmed().toInt(&isNumber);

    tolvana::data::FormatSettings &settings = tolvana::data::formatSettings();
    settings.setFollowSystemSettings(false);
    settings.modify([&](tolvana::data::FormatValues &v) {
        separator("SepFecha", v.dateSeparator);
        separator("SepDecimal", v.decimalSeparator);
        separator("SepMiles", v.thousandsSeparator);
        separator("SepHora", v.timeSeparator);
        format("FechaCorta", v.shortDateFormat);
        format("Fecha", v.longDateFormat);
        format("HoraCorta", v.shortTimeFormat);
        format("Hora", v.longTimeFormat);
        names("Meses", v.longMonthNames);
        names("Dias", v.longDayNames);
        v.twoDigitYearWindow = isNumber && window >= 0 ? window : 99;
    });
}

QString TEntityDataBase::GetAppDBPath()
{
    const QString folder = databasesFolderSetting();
    // A folder that cannot be made shows up as a failure to open or create the database itself.
    QDir().mkpath(folder);
    return folder;
}

void TEntityDataBase::SaveConfig()
{
    if (!FConfigMan)
        return;
    FConfigMan->saveString(QString(), QCoreApplication::applicationDirPath());
    FConfigMan->saveString(QStringLiteral("DBDir/Directorio"), GetAppDBPath());
    FConfigMan->saveString(QStringLiteral("DB"), FDBName);
    if (FDBName.isEmpty())
        return;
    const QString key = QStringLiteral("DBDir/") + tolvana::config::escapeKeyName(FDBName);
    FConfigMan->saveString(key + u'/', FDBName);
    FConfigMan->saveString(key + QStringLiteral("/Directorio"), FDBDir);
}

// ---------------------------------------------------------------- credentials

bool TEntityDataBase::GetDBData(bool AskDatabase)
{
    TBDDataForm *form = BDDataForm();
    if (!form) {
        FOwnForm = new TBDDataForm();
        SetBDDataForm(FOwnForm);
        form = FOwnForm;
    }
    QPointer<TBDDataForm> guarded(form);
    // Whatever happens, nothing typed stays in the dialog for its next use.
    const auto clear = qScopeGuard([guarded] {
        if (guarded)
            guarded->Clear();
    });
    form->Clear();
    if (AskDatabase)
        form->setBaseDatos(FDBName);

    const bool confirmed =
        FPrompt ? FPrompt(*form, AskDatabase)
                : (AskDatabase ? form->GetBaseDatos() : form->exec() == QDialog::Accepted);
    if (!confirmed || !guarded)
        return false;

    const QString user = form->usuario();
    const QString pass = form->contrasena();
    const bool remember = form->recordar();
    const QString database = AskDatabase ? form->baseDatos().trimmed() : FDBName;
    if (AskDatabase && database.isEmpty())
        return false;

    QString encUser;
    QString encPass;
    try {
        encUser = Encrypt(user);
        encPass = Encrypt(pass);
    } catch (const std::exception &) {
        MessageDlg(errorText(), mtError, mbOK);
        return false;
    }
    FUser = encUser;
    FPass = encPass;
    setConnectionCredentials(user, pass);
    ++FCredentialsTyped;
    if (AskDatabase)
        FDBName = database;

    if (FConfigMan) {
        try {
            // Under the database they were typed for, never the one that was open before.
            const QString key = credentialsKey(database);
            if (key != QStringLiteral("DBDir/")) {
                if (remember) {
                    FConfigMan->saveString(key + QStringLiteral("/DBuser"), encUser);
                    FConfigMan->saveString(key + QStringLiteral("/DBuser2"), encPass);
                } else {
                    FConfigMan->remove(key + QStringLiteral("/DBuser"));
                    FConfigMan->remove(key + QStringLiteral("/DBuser2"));
                }
            }
            if (AskDatabase)
                FConfigMan->saveString(QStringLiteral("DB"), database);
        } catch (const std::exception &) {
            // The credentials still serve this session.
            MessageDlg(errorText(), mtError, mbOK);
        }
    }
    return true;
}

bool TEntityDataBase::CheckUserAccess()
{
    return true;
}

// ---------------------------------------------------------------- connecting

void TEntityDataBase::openConnection()
{
    FMainDatabase->open();
}

void TEntityDataBase::ConnectDatabase(bool NoDBBefore)
{
    Q_UNUSED(NoDBBefore)
    if (FDBName.isEmpty())
        return;
    int attempts = 0;
    FMainDatabase->close();
    FMainDatabase->setName(connectionName(FDBName));
    if (FUser.isEmpty() && !GetDBData(false))
        attempts = kMaxAttempts;

    for (;;) {
        while (attempts < kMaxAttempts) {
            try {
                openConnection();
            } catch (const DatabaseError &e) {
                tolvana::sys::logFailure(kContext, FMainDatabase->name() + QStringLiteral(": ") +
                                                       e.message());
                if (e.hasCode(status::alreadyOpened)) {
                    // The embedded engine gives a local file to one program at a time: trying
                    // again cannot help while the other one keeps it.
                    MessageDlg(RS_DB_IN_USE, mtError, mbOK);
                    break;
                }
                if (e.code() == status::sysRequest) {
                    MessageDlg(RS_OPSYS_ERROR.arg(e.message()), mtError, mbYes);
                    tolvana::ui::Application::requestTerminate();
                    return;
                }
                if (++attempts >= kMaxAttempts)
                    break;
                const QString name = FMainDatabase->name();
                if (e.code() == status::login) {
                    // Also for a server: a wrong password is told and asked for again.
                    MessageDlg(RS_BAD_USER_PASS, mtError, mbOK);
                    if (!GetDBData(false))
                        break;
                } else if (isInDatabasesFolder(name) && !QFileInfo::exists(name) &&
                           (e.code() == status::ioError || e.code() == status::unavailable)) {
                    // Only a file that is really missing is offered for creation: one that is
                    // there but cannot be read is not made anew over.
                    DataBaseNotFound();
                    if (MessageDlg(RS_CREATE_DATABASE, mtConfirmation, mbYes | mbNo) != mrYes)
                        break;
                    CreateDataBase(QString());
                }
                continue;
            } catch (const std::exception &) {
                // Not about the database (a parameter the client refuses, the client itself):
                // told as it is, never turned into a local file of the same name.
                tolvana::sys::logFailure(kContext, FMainDatabase->name() + QStringLiteral(": ") +
                                                       errorText());
                MessageDlg(errorText(), mtError, mbOK);
                break;
            }

            bool allowed = false;
            const int typedBefore = FCredentialsTyped;
            try {
                allowed = CheckUserAccess();
            } catch (const std::exception &) {
                tolvana::sys::logFailure(kContext, errorText());
                FMainDatabase->close();
                break;
            }
            if (allowed)
                return;
            FMainDatabase->close();
            // A user refused and asked again gets attempts of his own, as long as he answers; a
            // refusal with nobody asked counts, so the same refusal cannot go round for ever.
            if (FCredentialsTyped != typedBefore)
                attempts = 1;
            else
                ++attempts;
        }

        if (FMainDatabase->isOpen())
            return;
        MessageDlg(RS_CANT_RUN_NO_DATABASE, mtError, mbOK);
        if (MessageDlg(RS_CHANGE_DB, mtConfirmation, mbYes | mbNo) == mrYes && GetDBData(true)) {
            FMainDatabase->close();
            FMainDatabase->setName(connectionName(FDBName));
            attempts = 0;
            continue;
        }
        tolvana::ui::Application::requestTerminate();
        return;
    }
}

void TEntityDataBase::ChangeDataBase(const QString &Name)
{
    // No name is no database to change to: the program keeps the one it runs on rather than
    // going on without any.
    if (Name.trimmed().isEmpty() && FMainDatabase->isOpen())
        return;
    if (Name == FDBName && FMainDatabase->isOpen())
        return;
    FDBName = Name;
    FMainDatabase->close();
    FMainDatabase->setName(connectionName(Name));
    // The target's own credentials, or none (so they are asked for): never the previous
    // database's password.
    loadCredentials(Name);
    ConnectDatabase(false);
    if (FMainDatabase->isOpen() && FConfigMan) {
        FConfigMan->saveString(QStringLiteral("DB"), Name);
        FConfigMan->saveString(QStringLiteral("DBDir/"), Name);
    }
}

// ---------------------------------------------------------------- creating

void TEntityDataBase::runSectionOfEveryClass(int Section)
{
    TEntityBroker *broker = EntityBroker();
    try {
        for (int i = 0; i < broker->ClassCount(); ++i) {
            QStringList lines;
            broker->GetClass(i)->getCreateSQL(lines);
            TableDefinition::runSection(*FMainDatabase, *FMainTransaction, lines, Section);
        }
    } catch (...) {
        // What ran of a failed section must not be committed later by someone else's commit.
        if (FMainTransaction->isActive())
            FMainTransaction->rollbackRetaining();
        throw;
    }
    if (FMainTransaction->isActive())
        FMainTransaction->commitRetaining();
}

void TEntityDataBase::CreateDataBase(const QString &Name)
{
    const QString fullName = Name.isEmpty() ? connectionName(FDBName) : connectionName(Name, false);
    try {
        if (!DbName::parse(fullName).isServer())
            QDir().mkpath(
                QFileInfo(fullName).absolutePath()); // a failure shows as the create's own
        FMainDatabase->close();
        FMainDatabase->setName(fullName);
        // The name and the credentials go to the engine as parameters, not inside a statement's
        // text, so quotes and blanks in them are safe. The connection's character set goes too.
        FMainDatabase->create();
        FMainDatabase->close();
        FMainDatabase->open();
        FTablesPending = EntityBroker()->ClassCount() == 0;
        try {
            runSectionOfEveryClass(0);
        } catch (...) {
            // A database without all its tables is worse than none: the next attempt offers to
            // create it again.
            try {
                FMainDatabase->drop();
            } catch (const std::exception &) {
                tolvana::sys::logFailure(kContext, errorText());
                FMainDatabase->close();
            }
            throw;
        }
        runSectionOfEveryClass(1);
    } catch (const std::exception &) {
        MessageDlg(RS_DB_CREATE_ERROR.arg(errorText()), mtError, mbOK);
    }
}

void TEntityDataBase::createPendingTables()
{
    if (!FTablesPending)
        return;
    FTablesPending = false;
    try {
        runSectionOfEveryClass(0);
        runSectionOfEveryClass(1);
    } catch (const std::exception &) {
        MessageDlg(RS_DB_CREATE_ERROR.arg(errorText()), mtError, mbOK);
    }
}

void TEntityDataBase::CreateTable(QObject *Sender)
{
    try {
        if (!Sender || !safeIs(Sender, "TDataEntity"))
            throw EEntityException(QStringLiteral("No es TDataEntity"));
        QStringList lines;
        static_cast<TDataEntity *>(Sender)->entityClass().getCreateSQL(lines);
        if (lines.isEmpty())
            return;
        FMainTransaction->ensureActive();
        for (int section = 0; section < 2; ++section) {
            try {
                TableDefinition::runSection(*FMainDatabase, *FMainTransaction, lines, section);
                FMainTransaction->commitRetaining();
            } catch (...) {
                // Half a section must not be committed later by someone else's commit.
                if (FMainTransaction->isActive())
                    FMainTransaction->rollbackRetaining();
                throw;
            }
        }
    } catch (const std::exception &) {
        MessageDlg(RS_DB_CREATE_ERROR.arg(errorText()), mtError, mbOK);
    }
}

TBrokerNotify TEntityDataBase::tableCreationHandler()
{
    return [self = QPointer<TEntityDataBase>(this)](TDataEntity *Entity) {
        if (self)
            self->CreateTable(Entity);
    };
}
