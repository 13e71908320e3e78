#include "entity/DEGrid.h"
#include "frames/DEDBRichEditFrame.h"
#include "frames/DEFrames.h"
#include "platform/db/Statement.h"
#include "platform/ui/Action.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QToolBar>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

class PrestacionesModuleTest : public ShellFixture
{
protected:
    // The module files as built, where the program looks for them, beside the persons module.
    void installModules()
    {
        for (const QString &module : {QStringLiteral(TOLVANA_PERSONAS_MODULE),
                                      QStringLiteral(TOLVANA_PRESTACIONES_MODULE)}) {
            const QString target = m_moduleFolder + "/" + QFileInfo(module).fileName();
            ASSERT_TRUE(QFile::copy(module, target));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        }
    }
    // A person enrolled in a service with one timetable line.
    void addRows()
    {
        for (const char *sql :
             {"INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (1, 1001, 'García', "
              "'Ana')",
              "INSERT INTO Prestacion (numero, nombre, precio, porcentaje) VALUES (1, 'Natación', "
              "100, 40)",
              "INSERT INTO HorarioPrestacion (prestacion, diasemana, inicio, fin) VALUES (1, 2, "
              "'2024-03-01 18:30', '2024-03-01 19:30')",
              "INSERT INTO Inscripcion (persona, prestacion, desde, hasta, precio, porcentaje) "
              "VALUES (1, 1, '2026-12-18', '2027-12-31', 100, 40)"}) {
            db::Statement st(*m_dataBase->MainDatabase(), *m_dataBase->MainTransaction());
            st.prepare(sql);
            st.execute();
        }
        m_dataBase->MainTransaction()->commitRetaining();
    }
    // The services' window as the program opens it from the menu.
    static TDEBaseForm *openServices(TMainForm &Main)
    {
        QAction *entry = Main.findModuleAction("Prestacion");
        EXPECT_TRUE(entry);
        if (!entry)
            return nullptr;
        entry->trigger();
        return qobject_cast<TDEBaseForm *>(Main.windowOf(entry));
    }
};

// The module files as built, loaded by the program's own loader beside the persons module: the
// services are the module's one entry; schedules and enrolments need a parent and have none.
TEST_F(PrestacionesModuleTest, TheProgramOffersTheServicesFromTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(installModules());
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
    ASSERT_NO_FATAL_FAILURE(installModules());
    TMainForm &main = startMain();
    TDEBaseForm *services = openServices(main);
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
    // "Finalización" is wider than its designed 60: the column widens to its title.
    const QList<int> horarios = widths.value("HorarioPrestacion");
    ASSERT_EQ(horarios.size(), 3);
    EXPECT_EQ(horarios.mid(0, 2), (QList<int>{80, 60}));
    EXPECT_GT(horarios[2], 60);
    EXPECT_EQ(widths.value("Inscripcion"), QList<int>{120});
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The date frames of the enrolments' and the schedules' windows at the size they open with, as
// the program opens them under the services' window: every shown picker is whole, also the
// enrolment's dates whose captions are wider than designed and push the pickers right.
TEST_F(PrestacionesModuleTest, TheChildWindowsShowTheirDatesWholeAtTheirOpeningSize)
{
    ASSERT_NO_FATAL_FAILURE(installModules());
    TMainForm &main = startMain();
    addRows();
    TDEBaseForm *services = openServices(main);
    ASSERT_TRUE(services);
    int frames = 0;
    for (TChildFormData *child : services->FormsActions()) {
        TDEBaseForm *window = child->Pantalla();
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
        QCoreApplication::processEvents();
        QStringList cut;
        for (TDEDateTimeFrame *frame : window->findChildren<TDEDateTimeFrame *>()) {
            ++frames;
            for (TDBDateTimePicker *picker : {frame->DBDTPFecha, frame->DBDTPHora})
                if (picker->isVisible() && picker->visibleRegion().boundingRect() != picker->rect())
                    cut << frame->Label1->text() + " " + picker->shownText();
        }
        EXPECT_EQ(cut, QStringList()) << window->Clase().toStdString();
        window->grab().save(
            screenshotPath("prestaciones-programa-fechas-enteras-" + window->Clase() + ".png"));
    }
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// A person's enrolments at the window's opening size, with their timetables: a new enrolment
// shows the notes' tool bar and keeps room under it for a few lines of text, as the notes had
// while browsing.
TEST_F(PrestacionesModuleTest, TheNotesKeepRoomForTextUnderTheirToolBar)
{
    ASSERT_NO_FATAL_FAILURE(installModules());
    TMainForm &main = startMain();
    addRows();
    QAction *entry = main.findModuleAction("Persona");
    ASSERT_TRUE(entry);
    entry->trigger();
    auto *persons = qobject_cast<TDEBaseForm *>(main.windowOf(entry));
    ASSERT_TRUE(persons);
    ASSERT_TRUE(persons->DataEntity()->Query->locate("numero", 1));
    tolvana::ui::Action *action = persons->getChildFormAction("Inscripcion");
    ASSERT_TRUE(action);
    action->execute();
    QCoreApplication::processEvents();
    TDEBaseForm *enrolments = nullptr;
    for (TChildFormData *child : persons->FormsActions())
        if (child->Pantalla() && child->Pantalla()->Clase() == "Inscripcion")
            enrolments = child->Pantalla();
    ASSERT_TRUE(enrolments);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(enrolments, 60000));
    auto *notes = enrolments->findChild<TDEDBRichEditFrame *>();
    ASSERT_TRUE(notes);
    const ui::DataRichEdit *editor = notes->DBRichEdit1;
    const int lines = 3 * editor->fontMetrics().lineSpacing() + 2 * editor->frameWidth() +
                      2 * int(editor->document()->documentMargin());
    struct Case
    {
        const char *what;
        int height; // 0: as the window opens
        bool adding;
    };
    const int opening = enrolments->height();
    for (const Case &c : {Case{"browsing", 0, false}, Case{"adding", 0, true},
                          Case{"adding-lower-window", 420, true}}) {
        SCOPED_TRACE(c.what);
        enrolments->resize(enrolments->width(), c.height ? c.height : opening);
        if (c.adding && enrolments->DataEntity()->Query->state() != data::DatasetState::Insert)
            enrolments->BAgregar->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(notes->ToolBar1->isVisible(), c.adding);
        EXPECT_GE(editor->height(), lines);
        EXPECT_EQ(editor->visibleRegion().boundingRect(), editor->rect());
        enrolments->grab().save(
            screenshotPath(QStringLiteral("prestaciones-inscripciones-notas-") + c.what + ".png"));
    }
    enrolments->BCancelar->click();
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
