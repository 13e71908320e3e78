#include "tests/shell/ShellFixture.h"

#include <QFile>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

using PrestacionesModuleTest = ShellFixture;

// The module files as built, loaded by the program's own loader beside the persons module: the
// services are the module's one entry; schedules and enrolments need a parent and have none.
TEST_F(PrestacionesModuleTest, TheProgramOffersTheServicesFromTheMenu)
{
    for (const QString &module :
         {QStringLiteral(TOLVANA_PERSONAS_MODULE), QStringLiteral(TOLVANA_PRESTACIONES_MODULE)}) {
        const QString target = m_moduleFolder + "/" + QFileInfo(module).fileName();
        ASSERT_TRUE(QFile::copy(module, target));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    }
    startMain();
    EXPECT_EQ(captions(),
              (QStringList{"&Prestaciones", "Personas[&Cuentas,&Personas]", "&Sistema"}));
    for (const char *clase : {"Prestacion", "HorarioPrestacion", "Inscripcion"})
        EXPECT_TRUE(m_broker->EntityExists(clase)) << clase;
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
