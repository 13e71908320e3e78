#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/report/ReportBroker.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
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

// A module built from another version of the movements class serves the entity name (same class
// name, higher version, none of the totals): the movements window of the persons module shows no
// totals of it, rather than reading its memory as its own class.
TEST_F(PersonasModuleTest, TheMovementsWindowTakesNoOtherModulesClassForItsOwn)
{
    for (const char *module : {TOLVANA_PERSONAS_MODULE, TOLVANA_OTRO_MOVIMIENTO}) {
        const QString target = m_moduleFolder + "/" + QFileInfo(module).fileName();
        ASSERT_TRUE(QFile::copy(QString(module), target));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    }
    TMainForm &main = startMain();
    exec("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, debito, cobrado) "
         "VALUES (1, '2024-03-01 10:00', 1, 30, 100, 0)");
    transaction().commitRetaining();
    QAction *entry = main.findModuleAction("MovimientoCuenta");
    ASSERT_TRUE(entry);
    entry->trigger();
    QWidget *window = main.windowOf(entry);
    ASSERT_TRUE(window && window->isVisible());
    auto *situacion = window->findChild<QWidget *>("gbSituacion");
    auto *expand = window->findChild<QToolButton *>("ExpandButton");
    auto *collapse = window->findChild<QToolButton *>("CollapseButton");
    auto *saldo = window->findChild<QLabel *>("lbSaldo");
    ASSERT_TRUE(situacion && expand && collapse && saldo);
    // Folded and shown again, the situation is brought up to date: there is none to show.
    expand->click();
    collapse->click();
    EXPECT_TRUE(situacion->isVisible());
    EXPECT_EQ(saldo->text(), "-");
    window->grab().save(screenshotPath("personas-movements-window-other-class.png"));
}

} // namespace
} // namespace tolvana::test
