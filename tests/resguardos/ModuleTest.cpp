// The module file as built, loaded by the program's own loader.
#include "tests/shell/ShellFixture.h"

#include <QFile>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

using ResguardosModuleTest = ShellFixture;

TEST_F(ResguardosModuleTest, TheProgramOffersTheBackupsFromTheMenuWithTheirSettingsPage)
{
    const QString target = m_moduleFolder + "/resguardos.qpk";
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANA_RESGUARDOS_MODULE), target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    TMainForm &main = startMain();
    EXPECT_EQ(captions(), (QStringList{"&Copia Seguridad", "&Sistema"}));
    EXPECT_TRUE(m_broker->EntityExists("CopiaSeguridad"));
    ASSERT_EQ(main.modules().size(), 1u);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
