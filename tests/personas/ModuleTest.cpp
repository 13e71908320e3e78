#include "tests/shell/ShellFixture.h"
#include "visual/report/ReportBroker.h"

#include <QFile>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

using PersonasModuleTest = ShellFixture;

// The module file as built, loaded by the program's own loader: its two entries form the group
// named after the module, and its classes are the host's.
TEST_F(PersonasModuleTest, TheProgramOffersPersonsAndAccountsFromTheMenu)
{
    const QString target = m_moduleFolder + "/personas.qpk";
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANA_PERSONAS_MODULE), target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    startMain();
    EXPECT_EQ(captions(), (QStringList{"Personas[&Cuentas,&Personas]", "&Sistema"}));
    EXPECT_TRUE(m_broker->EntityExists("Persona"));
    EXPECT_TRUE(m_broker->EntityExists("MovimientoCuenta"));
    EXPECT_EQ(ReportBroker()->reportNames("MovimientoCuenta"),
              (QStringList{"Movimientos Cuenta", "Estado de Cuenta", "Listado de Deudores"}));
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
