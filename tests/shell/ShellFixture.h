#pragma once

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/config/PreferenceStore.h"
#include "shell/MainForm.h"
#include "shell/ShellSeams.h"
#include "tests/support/DatabaseFixture.h"
#include "visual/window/DEBaseForm.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace tolvana::test {

// A main window over the fixture's database, with a preference store and a module folder of its
// own. Message boxes answer through answer(), yes unless a test says otherwise; the boxes' texts
// are kept in asked.
class ShellFixture : public DatabaseFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the named module files of the tests' module folder (without ".qpk") into this test's
    // module folder, with the given permissions.
    void addModules(const QStringList &names, int mode = 0755);
    // A module folder of its own named Folder, with copies of the named module files of folder
    // From: a file once loaded stays loaded, so a second start of the program needs copies of
    // its own.
    void moduleFolderWith(const QString &Folder, const QString &From, const QStringList &Names);
    // A main window set up with the modules added, or with Services when given.
    TMainForm &startMain(ShellServices services = defaultShellServices());
    void destroyMain();
    // The text of the error log.
    QString logText() const;
    // Another desk deletes, with OtherDesk, the row Numero that Form stands on; then Form's
    // "Borrar": the user is told as for a row another user changed, the list no longer shows it,
    // the window browses and nothing is logged.
    void deleteWhatAnotherDeskDeleted(TDEBaseForm *Form, int Numero, const QString &OtherDesk);

    // The captions of a level of the menu (the menu bar when null), "&" included; a group shows as
    // its caption followed by its items in brackets.
    QStringList captions(QWidget *level = nullptr) const;

    std::unique_ptr<TEntityBroker> m_broker;
    TEntityBroker *m_previousBroker = nullptr;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<config::PreferenceStore> m_store;
    std::unique_ptr<TShellConfig> m_config;
    std::unique_ptr<TShellDataBase> m_dataBase;
    std::unique_ptr<TMainForm> m_main;
    QString m_moduleFolder;
    QString m_logFolder;
    QStringList asked;
    std::function<int(const QString &)> answer;
};

} // namespace tolvana::test
