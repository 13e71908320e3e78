/*
 * Gives a test its own settings file, an empty databases folder and, on request, the program's
 * database module on a real database. A test usually calls makeDatabase, which creates the file
 * and stores its encrypted credentials, and then connect, which builds the module; the SQL helpers
 * use that module and work only afterwards. Message boxes end up in a list, and credentials
 * prompts are answered from queues filled beforehand. The entity broker and the silent mode belong
 * to the whole process, so TearDown has to put them back.
 */
#pragma once

#include "entity/BDDataForm.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/config/InstallationSettings.h"
#include "platform/config/PreferenceStore.h"
#include "platform/crypto/StringCipher.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Application.h"
#include "shell/config/QDatabase.h"
#include "shell/config/QuimbraConfigManager.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tolvana::test {

// The program's settings in a file of the test's own, its databases folder in the test's folder,
// and the program's database module over it. Message boxes are silenced and recorded; the
// credentials dialog is answered from `replies` (true: confirmed with the next of `typedUsers`, or
// SYSDBA once none are left; false: cancelled).
class ShellDataBaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder =
            std::make_unique<QTemporaryDir>(TestEnvironment::instance()->root() + "/shell-XXXXXX");
        ASSERT_TRUE(folder->isValid());
        databases = folder->path() + "/bases";
        // The directory must exist before a database file can be created in it.
        QDir().mkpath(databases);
        store = std::make_unique<config::PreferenceStore>(folder->path() + "/preferencias.json");
        settings = std::make_unique<TQuimbraConfigManager>(*store);
        settings->saveString("DBDir/Directorio", databases);
        broker = std::make_unique<TEntityBroker>();
        SetEntityBroker(broker.get());
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            messages << msg;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // The module goes first, while the settings it points to and the entity broker still
        // exist.
        module.reset();
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        SetEntityBroker(nullptr);
        broker.reset();
        ui::Application::setTerminating(false);
        // Drops calls still queued for the application object, which would otherwise run during a
        // later test.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
        settings.reset();
        store.reset();
        folder.reset();
    }

    // A database file of the databases folder, its credentials stored for `user`.
    void makeDatabase(const QString &name, const QString &user = "SYSDBA")
    {
        // The file is always created as SYSDBA; the user argument only decides which name is
        // stored. Passing another user gives a database whose stored credentials differ from its
        // creator's.
        db::ConnectionParameters parameters;
        parameters.user = "SYSDBA";
        parameters.password = "masterkey";
        db::Database database(databases + "/" + name + ".fdb", parameters);
        database.create();
        // Closed again so that the module opens a connection of its own.
        database.close();
        storeUser(name, user);
    }
    void storeUser(const QString &name, const QString &user)
    {
        const QString phrase = config::InstallationSettings().credentialsKeyPhrase();
        // The key depends on the name, so it must be given just as it will stand under "DB": bare
        // for the databases folder, otherwise the full path.
        const QString key = TEntityDataBase::credentialsKey(name);
        settings->saveString(key + "/DBuser", crypto::StringCipher::encryptString(phrase, user));
        settings->saveString(key + "/DBuser2",
                             crypto::StringCipher::encryptString(phrase, "masterkey"));
    }

    // The module, connected to the database stored under "DB".
    TDataBase &connect(const QString &name)
    {
        settings->saveString("DB", name);
        module = std::make_unique<TDataBase>();
        module->setCredentialsPrompt([this](TBDDataForm &form, bool) {
            ++prompts;
            // An empty queue counts as a cancel. With replies {true, false} and one typed user,
            // the first prompt confirms that user, and the second and any later one cancel.
            const bool confirm = replies.isEmpty() ? false : replies.takeFirst();
            if (confirm) {
                form.setUsuario(typedUsers.isEmpty() ? QStringLiteral("SYSDBA")
                                                     : typedUsers.takeFirst());
                form.setContrasena("masterkey");
            }
            return confirm;
        });
        // Comes last because the module connects once it has its settings, and the prompt must be
        // in place by then.
        module->SetConfigMan(settings.get());
        return *module;
    }

    // Statements on the module's own connection.
    void exec(const QString &sql)
    {
        module->MainTransaction()->ensureActive();
        db::Statement::executeImmediate(*module->MainDatabase(), *module->MainTransaction(), sql);
        // Commits the work but keeps the transaction usable for the next statement.
        module->MainTransaction()->commitRetaining();
    }
    QVariant scalar(const QString &sql)
    {
        module->MainTransaction()->ensureActive();
        db::Statement st(*module->MainDatabase(), *module->MainTransaction());
        st.prepare(sql);
        st.execute();
        // Only the first column of the first row is returned. No row gives an invalid value, which
        // is how the two checks below tell that a name is absent.
        return st.fetch() ? st.value(0) : QVariant();
    }
    bool relationExists(const QString &name)
    {
        // The system tables hold unquoted names in upper case, so the name has to be passed that
        // way.
        return scalar("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'")
            .isValid();
    }
    bool indexExists(const QString &name)
    {
        return scalar("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '" + name + "'").isValid();
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString databases;
    std::unique_ptr<config::PreferenceStore> store;
    std::unique_ptr<TQuimbraConfigManager> settings;
    std::unique_ptr<TEntityBroker> broker;
    std::unique_ptr<TDataBase> module;
    QStringList messages;
    QList<bool> replies;
    QStringList typedUsers;
    int prompts = 0;
};

} // namespace tolvana::test
