// The module file as built, loaded by the program's own loader.
#include "entity/DataEntity.h"
#include "platform/data/Query.h"
#include "platform/db/Database.h"
#include "tests/shell/ShellFixture.h"
#include "visual/program/RestorePause.h"
#include "visual/window/DEBaseForm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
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
    QAction *entry = main.findModuleAction(QStringLiteral("CopiaSeguridad"));
    ASSERT_NE(entry, nullptr);
    main.ExecuteModuleAction(entry);
    auto *window = qobject_cast<TDEBaseForm *>(main.windowOf(entry));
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
    QAction *entry = main.findModuleAction(QStringLiteral("CopiaSeguridad"));
    ASSERT_NE(entry, nullptr);
    main.ExecuteModuleAction(entry);
    auto *window = qobject_cast<TDEBaseForm *>(main.windowOf(entry));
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

} // namespace
} // namespace tolvana::test
