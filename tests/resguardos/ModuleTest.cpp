// The module file as built, loaded by the program's own loader.
#include "entity/DataEntity.h"
#include "platform/data/Query.h"
#include "platform/db/Database.h"
#include "platform/ui/ActionUpdatePump.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/CurrentUser.h"
#include "visual/program/RestorePause.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

class ResguardosModuleTest : public ShellFixture
{
protected:
    TMainForm &startWithModule()
    {
        const QString target = m_moduleFolder + "/resguardos.qpk";
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOLVANA_RESGUARDOS_MODULE), target));
        EXPECT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        return startMain();
    }
    // The register's window, opened from the main menu.
    static TDEBaseForm *openWindow(TMainForm &Main)
    {
        QAction *entry = Main.findModuleAction(QStringLiteral("CopiaSeguridad"));
        if (!entry)
            return nullptr;
        Main.ExecuteModuleAction(entry);
        return qobject_cast<TDEBaseForm *>(Main.windowOf(entry));
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
};

TEST_F(ResguardosModuleTest, TheProgramOffersTheBackupsFromTheMenu)
{
    TMainForm &main = startWithModule();
    EXPECT_EQ(captions(), (QStringList{"&Copia Seguridad", "&Sistema"}));
    EXPECT_TRUE(m_broker->EntityExists("CopiaSeguridad"));
    ASSERT_EQ(main.modules().size(), 1u);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The program's part in a restore: its windows let go of their data and are disabled, its
// connection closes; afterwards all of it comes back.
TEST_F(ResguardosModuleTest, AroundARestoreTheProgramLetsGoOfItsConnectionAndWindowsAndTakesThemUp)
{
    TMainForm &main = startWithModule();
    TDEBaseForm *window = openWindow(main);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->DataEntity(), nullptr);
    ASSERT_TRUE(window->DataEntity()->GetActive());
    db::Database *connection = m_dataBase->MainDatabase();

    restorepause::stopAll();
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(window->DataEntity()->GetActive());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(main.isEnabled());

    restorepause::startAll(true);
    EXPECT_TRUE(connection->isOpen());
    EXPECT_TRUE(window->DataEntity()->GetActive());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// Closing the program while a backup runs asks about it: no keeps the program, yes stops the
// backup and waits for it.
TEST_F(ResguardosModuleTest, ClosingWhileABackupRunsAsksAndOnlyYesLetsTheProgramGo)
{
    TMainForm &main = startWithModule();
    TDEBaseForm *window = openWindow(main);
    ASSERT_NE(window, nullptr);
    const QString running =
        QStringLiteral("Hay una copia de seguridad o restauración en curso. ¿Desea cancelarla y "
                       "salir?");
    for (int reply : {int(mrNo), int(mrYes)}) {
        SCOPED_TRACE(reply == mrYes ? "yes" : "no");
        window->DataEntity()->Query->append();
        window->DataEntity()->Query->fieldByName("Comprimir")->setValue(0);
        window->DataEntity()->Query->post();
        asked.clear();
        answer = [&, reply](const QString &Text) { return Text == running ? reply : int(mrYes); };
        const bool closes = main.CloseQueryAnswer();
        EXPECT_TRUE(asked.contains(running));
        EXPECT_EQ(closes, reply == mrYes);
        if (!closes) // the backup goes on to its end, and its row is written
            while (scalar("SELECT COUNT(*) FROM CopiaSeguridad").toInt() == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The restore as a mouse user reaches it, from the grid's menu: an administrator, or anyone while
// the system has no users or no users module, is asked for the backup to restore; a user who is
// not an administrator is told why not, and nothing is chosen or restored.
TEST_F(ResguardosModuleTest, RestoringFromTheGridsMenuIsForAdministratorsOnly)
{
    const QString refused =
        QStringLiteral("Solamente un usuario Administrador puede restaurar copias de seguridad");
    struct Case
    {
        const char *who;
        int usuario;
        bool administrador;
        bool chooses;
    } cases[] = {
        {"without the users module", kUsuarioNoIdentificado, false, true},
        {"a system without users", kSinUsuarios, false, true},
        {"an administrator", 7, true, true},
        {"a user who is not an administrator", 7, false, false},
    };
    TMainForm &main = startWithModule();
    TDEBaseForm *window = openWindow(main);
    ASSERT_NE(window, nullptr);
    auto *gridMenu = window->findChild<QMenu *>(QStringLiteral("PMOrdenar"));
    ASSERT_NE(gridMenu, nullptr);
    QAction *restore = nullptr;
    for (QAction *item : gridMenu->actions())
        if (item->text().section(u'\t', 0, 0).remove(u'&') == QLatin1String("Restaurar Copia"))
            restore = item;
    ASSERT_NE(restore, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        setUsuarioActual(c.usuario);
        setEsAdministrador(c.administrador);
        asked.clear();
        QString chooser;
        QTimer answerer;
        answerer.setInterval(1);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                chooser = dialog->windowTitle();
                dialog->grab().save(screenshotPath("resguardos-restore-chooser.png"));
                dialog->reject();
            }
        });
        answerer.start();
        ui::ActionUpdatePump::instance().updateNow(); // the idle moment before the click
        restore->trigger();
        answerer.stop();
        EXPECT_EQ(chooser, c.chooses ? QStringLiteral("Seleccione Copia a Restaurar") : QString());
        EXPECT_EQ(asked, c.chooses ? QStringList() : QStringList{refused});
    }
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
