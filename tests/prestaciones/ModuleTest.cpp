#include "entity/DEGrid.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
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

// The services' window the program opens makes the schedules' and the enrolments' windows
// below it, their grids' columns as wide as designed.
TEST_F(PrestacionesModuleTest, TheChildWindowsGridsHaveTheirDesignedWidths)
{
    for (const QString &module :
         {QStringLiteral(TOLVANA_PERSONAS_MODULE), QStringLiteral(TOLVANA_PRESTACIONES_MODULE)}) {
        const QString target = m_moduleFolder + "/" + QFileInfo(module).fileName();
        ASSERT_TRUE(QFile::copy(module, target));
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    }
    TMainForm &main = startMain();
    QAction *entry = main.findModuleAction("Prestacion");
    ASSERT_TRUE(entry);
    entry->trigger();
    auto *services = qobject_cast<TDEBaseForm *>(main.windowOf(entry));
    ASSERT_TRUE(services);
    QMap<QString, QList<int>> widths;
    for (TChildFormData *child : services->FormsActions()) {
        TDEBaseForm *window = child->Pantalla();
        ASSERT_TRUE(window);
        window->resize(700, 400);
        window->show();
        QCoreApplication::processEvents();
        QList<int> columns;
        for (int c = 0; c < window->DEGrid1->model()->columnCount(); ++c)
            columns << window->DEGrid1->columnWidth(c);
        widths[window->Clase()] = columns.mid(0, window->Clase() == "Inscripcion" ? 1 : 3);
        window->grab().save(screenshotPath("prestaciones-programa-" + window->Clase() + ".png"));
    }
    EXPECT_EQ(widths.value("HorarioPrestacion"), (QList<int>{80, 60, 60}));
    EXPECT_EQ(widths.value("Inscripcion"), QList<int>{120});
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
