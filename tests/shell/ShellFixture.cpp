/*
 * Builds and takes down the surroundings of a shell test: an entity broker, a temporary folder
 * with modules, log and preferences, and message boxes answered by code. SetUp() prepares these
 * but makes no window, so a test can still add modules or change preferences before startMain().
 * The broker, the silent mode and the application flags are process-wide, so TearDown() puts them
 * back for the next test.
 */
#include "tests/shell/ShellFixture.h"

#include "entity/BDDataForm.h"
#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowRegistry.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tolvana::test {

void ShellFixture::SetUp()
{
    DatabaseFixture::SetUp();
    // A host broker of the test's own: nothing a test's modules registered reaches the next.
    m_previousBroker = CurrentEntityBroker();
    m_broker = std::make_unique<TEntityBroker>();
    SetEntityBroker(m_broker.get());
    m_scratch = std::make_unique<QTemporaryDir>();
    m_moduleFolder = m_scratch->path() + "/modules";
    m_logFolder = m_scratch->path() + "/log/";
    QDir().mkpath(m_moduleFolder);
    // The program loads nothing from a folder others may write, whatever the umask made it.
    ::chmod(QFile::encodeName(m_moduleFolder).constData(), 0755);
    QDir().mkpath(m_logFolder);
    m_store = std::make_unique<config::PreferenceStore>(m_scratch->path() + "/prefs.json");
    // Keeps a reference to the store, so the store is made first and TearDown() frees it last.
    m_config = std::make_unique<TShellConfig>(*m_store);
    m_config->saveString("DB", databasePath());
    answer = [](const QString &) { return int(mrYes); };
    SetModoSilencioso(true);
    // The text is recorded before answer is called, and answer is looked up at each box, so a test
    // may replace it even after startMain().
    SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
        asked << msg;
        return answer(msg);
    });
    QCoreApplication::setApplicationName("Tolvana");
    tolvana::ui::Application::setTitle("Tolvana 1.0");
}

void ShellFixture::TearDown()
{
    // The window holds plain pointers to the configuration and the database, so it goes before
    // either is freed.
    destroyMain();
    SetRespuestaSilenciosa({});
    SetModoSilencioso(false);
    // A start that gives up on its database leaves the program marked as terminating, which would
    // carry over into the next test.
    ui::Application::setTerminating(false);
    ui::Application::setBeingDestroyed(false);
    m_config.reset();
    m_store.reset();
    // The global pointer is moved back before the broker it names is freed.
    SetEntityBroker(m_previousBroker);
    m_broker.reset();
    DatabaseFixture::TearDown();
}

void ShellFixture::addModules(const QStringList &names, int mode)
{
    for (const QString &name : names) {
        const QString target = m_moduleFolder + "/" + name + ".qpk";
        // QFile::copy does not overwrite, so adding the same name twice to one folder fails here.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/" + name + ".qpk", target))
            << name.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
    }
}

void ShellFixture::moduleFolderWith(const QString &Folder, const QString &From,
                                    const QStringList &Names)
{
    // Later calls to addModules() and startMain() use this folder too.
    m_moduleFolder = m_scratch->path() + "/" + Folder;
    QDir().mkpath(m_moduleFolder);
    ASSERT_EQ(::chmod(QFile::encodeName(m_moduleFolder).constData(), 0755), 0);
    for (const QString &name : Names) {
        const QString target = m_moduleFolder + "/" + name + ".qpk";
        const QString built = From + "/" + name + ".qpk";
        ASSERT_TRUE(QFile::copy(built, target)) << built.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    }
}

// Call destroyMain() before a second start: the first assignment frees the old database while the
// old window still points to it.
TMainForm &ShellFixture::startMain(ShellServices services)
{
    m_dataBase = std::make_unique<TShellDataBase>();
    m_dataBase->setCredentialsPrompt([](TBDDataForm &form, bool) {
        form.setUsuario("SYSDBA");
        form.setContrasena("masterkey");
        return true;
    });
    m_main =
        std::make_unique<TTolvanaMainForm>(m_config.get(), m_dataBase.get(), std::move(services));
    // Both folders are set before setUpApplication(), which loads the modules and logs their
    // failures.
    m_main->setModuleFolder(m_moduleFolder);
    m_main->setLogFolder(m_logFolder);
    m_main->setUpApplication(nullptr);
    return *m_main;
}

void ShellFixture::destroyMain()
{
    // The windows go before the modules whose classes they show.
    ui::freeApplicationObjects();
    m_main.reset();
    m_dataBase.reset();
}

// A log never written reads as empty text, so tests can compare with an empty string.
QString ShellFixture::logText() const
{
    QFile file(m_logFolder + "excps.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void ShellFixture::deleteWhatAnotherDeskDeleted(TDEBaseForm *Form, int Numero,
                                                const QString &OtherDesk)
{
    TDataEntity *e = Form->DataEntity();
    ASSERT_TRUE(e->Query->locate("numero", Numero));
    exec(OtherDesk);
    transaction().commitRetaining();
    // Drops earlier boxes, so the text checked below comes from this click.
    asked.clear();
    Form->BBorrar->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.join('|').contains("El registro fue modificado o eliminado por otro usuario"))
        << asked.join('|').toStdString();
    EXPECT_FALSE(e->Query->locate("numero", Numero)) << "the list still shows it";
    EXPECT_EQ(e->Query->state(), data::DatasetState::Browse);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

QStringList ShellFixture::captions(QWidget *level) const
{
    QStringList list;
    for (QAction *item : (level ? level : m_main->menuBar())->actions()) {
        if (item->isSeparator())
            continue;
        // Sistema is listed by caption alone; other menus recurse, so Lista inside Otras inside
        // Tablas gives "Tablas[Otras[&Lista]]".
        if (item->menu() && item != m_main->sistemaItem())
            list << item->text() + "[" + captions(item->menu()).join(",") + "]";
        else
            list << item->text();
    }
    return list;
}

} // namespace tolvana::test
