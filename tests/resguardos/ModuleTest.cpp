// The module file as built, loaded by the program's own loader.
#include "entity/DataEntity.h"
#include "platform/db/Database.h"
#include "tests/shell/ShellFixture.h"
#include "visual/program/RestorePause.h"
#include "visual/window/DEBaseForm.h"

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

} // namespace
} // namespace tolvana::test
