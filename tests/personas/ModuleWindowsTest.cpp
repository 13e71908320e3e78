// The persons module as the program runs it: the module file loaded by the program's loader, its
// windows made by the program's window broker from the menu, used through their keys.
#include "entity/DEGrid.h"
#include "platform/config/Folders.h"
#include "platform/data/DatasetModel.h"
#include "platform/data/Field.h"
#include "platform/db/Statement.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionUpdatePump.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/ModalRunner.h"
#include "shell/help/DesktopOpener.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/EntityStatusBar.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QtMath>
#include <functional>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

class PersonasProgramTest : public ShellFixture
{
protected:
    TMainForm &start()
    {
        const QString target = m_moduleFolder + "/personas.qpk";
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOLVANA_PERSONAS_MODULE), target));
        EXPECT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        TMainForm &main = startMain();
        // The tables are the program's now; the rows go in through its connection.
        auto exec = [this](const QString &Sql) {
            db::Statement st(*m_dataBase->MainDatabase(), *m_dataBase->MainTransaction());
            st.prepare(Sql);
            st.execute();
        };
        exec("INSERT INTO Persona (numero, dni, apellido, nombre, nacimiento) VALUES "
             "(1, 1001, 'García', 'Ana', '1990-03-15')");
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (2, 25123456, 'López', "
             "'Juan')");
        const char *movements[] = {
            "(1, '2024-03-14 09:00', 1, 0, 0, 120.5)", "(2, '2024-03-15 00:00', 1, 100, 80, 0)",
            "(3, '2024-03-15 18:30', 1, 0, 0, 10)", "(4, '2024-03-16 00:00', 2, 0, 0, 1234.5)"};
        for (const char *values : movements)
            exec(QStringLiteral("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, "
                                "cobrado, debito) VALUES ") +
                 QLatin1String(values));
        m_dataBase->MainTransaction()->commitRetaining();
        return main;
    }
    // The window of a menu entry, shown and active as the user leaves it (at 900 x 600, or at the
    // size it opens with).
    TDEBaseForm *open(TMainForm &Main, const char *Category, bool OpeningSize = false)
    {
        QAction *entry = Main.findModuleAction(QLatin1String(Category));
        EXPECT_TRUE(entry) << Category;
        if (!entry)
            return nullptr;
        entry->trigger();
        auto *form = qobject_cast<TDEBaseForm *>(Main.windowOf(entry));
        EXPECT_TRUE(form) << Category;
        if (form) {
            if (!OpeningSize)
                form->resize(900, 600);
            form->activateWindow();
            // Offscreen a window may never become active; the test goes on either way.
            (void)QTest::qWaitForWindowActive(form);
        }
        return form;
    }
    static void key(TDEBaseForm *Form, int Key, Qt::KeyboardModifiers Mods)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Form;
        QTest::keyClick(target, Qt::Key(Key), Mods);
        QCoreApplication::processEvents();
    }
    // Runs the step on the next entity window shown modally.
    void onModalWindow(std::function<void(TDEBaseForm *)> Step)
    {
        auto *timer = new QTimer(m_main.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, Step] {
            auto *modal = qobject_cast<TDEBaseForm *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible() || !ui::isShownModal(modal))
                return;
            timer->stop();
            timer->deleteLater();
            Step(modal);
        });
        timer->start();
    }
    static QString shown(TDEBaseForm *Form, const char *FieldName, int Row)
    {
        TDEGrid *grid = Form->DEGrid1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (data::Field *f = grid->columnField(c);
                f && f->fieldName().compare(QLatin1String(FieldName), Qt::CaseInsensitive) == 0)
                return grid->model()->index(Row, c).data().toString();
        return QStringLiteral("(no column)");
    }
};

TEST_F(PersonasProgramTest, TheMovementsOwnerFilterFindsThePersonByName)
{
    TMainForm &main = start();
    TDEBaseForm *form = open(main, "MovimientoCuenta");
    ASSERT_TRUE(form);
    auto *owner = form->findChild<TDESearchLookupFrame *>("DESearchLookupFrame1");
    ASSERT_TRUE(owner);
    key(form, Qt::Key_F8, Qt::ControlModifier);
    ASSERT_FALSE(form->PanelFiltrado->isHidden());
    TDataEntity *movements = form->DataEntity();
    ASSERT_EQ(movements->Query->recordCount(), 4);

    // A name and Enter: that person's movements.
    owner->SearchEdit->setFocus();
    owner->SearchEdit->setText("López, Juan");
    QTest::keyClick(owner->SearchEdit, Qt::Key_Return);
    EXPECT_EQ(owner->SearchLookup->text(), "2");
    EXPECT_EQ(movements->Query->recordCount(), 1);
    form->grab().save(screenshotPath("personas-movimientos-filtro-propietario.png"));

    // Ctrl+Enter: the person is picked in the persons window.
    QString picker;
    onModalWindow([&](TDEBaseForm *persons) {
        picker = persons->Clase();
        persons->grab().save(screenshotPath("personas-movimientos-elegir-propietario.png"));
        persons->DataEntity()->Query->locate("numero", 1);
        persons->ASeleccionar->update();
        persons->ASeleccionar->execute();
    });
    QTest::keyClick(owner->SearchLookup, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(picker, "Persona");
    EXPECT_EQ(owner->SearchLookup->text(), "1");
    EXPECT_EQ(owner->SearchEdit->text(), "García, Ana");
    EXPECT_EQ(movements->Query->recordCount(), 3);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The owner filter's box shows the owner in force: a code left without Enter gives way to it,
// and a new movement goes to him, with nothing written to the error log.
TEST_F(PersonasProgramTest, TheOwnerBoxShowsTheOwnerInForceAndANewMovementGoesToHim)
{
    TMainForm &main = start();
    {
        // The new movements are numbered after the ones written above.
        db::Statement st(*m_dataBase->MainDatabase(), *m_dataBase->MainTransaction());
        st.prepare("ALTER SEQUENCE scMovimientoCuenta RESTART WITH 10");
        st.execute();
        m_dataBase->MainTransaction()->commitRetaining();
    }
    TDEBaseForm *form = open(main, "MovimientoCuenta");
    ASSERT_TRUE(form);
    auto *owner = form->findChild<TDESearchLookupFrame *>("DESearchLookupFrame1");
    ASSERT_TRUE(owner);
    key(form, Qt::Key_F8, Qt::ControlModifier);
    TDataEntity *movements = form->DataEntity();
    owner->SearchLookup->setFocus();
    QTest::keyClicks(owner->SearchLookup, "1");
    QTest::keyClick(owner->SearchLookup, Qt::Key_Return);
    ASSERT_EQ(movements->Query->recordCount(), 3);

    struct Case
    {
        const char *what;
        std::function<void()> leave; // how the typed code is left without Enter
    };
    const Case cases[] = {
        {"Tab", [&] { key(form, Qt::Key_Tab, Qt::NoModifier); }},
        {"a click on Agregar", [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner->SearchLookup->setFocus();
        owner->SearchLookup->selectAll();
        QTest::keyClicks(owner->SearchLookup, "2");
        c.leave();
        const int before = movements->Query->recordCount();
        form->BAgregar->click();
        QCoreApplication::processEvents();
        ASSERT_EQ(movements->Query->state(), data::DatasetState::Insert);
        EXPECT_EQ(owner->SearchLookup->text(), "1");
        EXPECT_EQ(owner->SearchEdit->text(), "García, Ana");
        EXPECT_EQ(movements->Query->fieldByName("persona")->value().toInt(), 1);
        form->grab().save(screenshotPath("personas-movimientos-agregar-con-propietario.png"));
        movements->Query->fieldByName("Debito")->setValue(5);
        movements->Query->post();
        EXPECT_EQ(movements->Query->recordCount(), before + 1)
            << movements->lastChangeError().toStdString();
        EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
    }
}

// A row another desk deleted meanwhile: "Borrar" is refused as an edit of it would be, and the
// list shows what is stored.
TEST_F(PersonasProgramTest, DeletingARowAnotherDeskDeletedIsRefusedAndTheListRefreshed)
{
    TMainForm &main = start();
    struct Case
    {
        const char *clase;
        int numero;
        QString otherDesk;
        int owner = 0; // the owner filter's, when the list is filtered
    };
    const Case cases[] = {
        {"MovimientoCuenta", 3, "DELETE FROM MovimientoCuenta WHERE numero = 3"},
        {"MovimientoCuenta", 4, "DELETE FROM MovimientoCuenta WHERE numero = 4", 2},
        {"Persona", 2, "DELETE FROM Persona WHERE numero = 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clase);
        TDEBaseForm *form = open(main, c.clase);
        ASSERT_TRUE(form);
        TDataEntity *e = form->DataEntity();
        if (c.owner) {
            // The list shows that row alone.
            auto *owner = form->findChild<TDESearchLookupFrame *>("DESearchLookupFrame1");
            ASSERT_TRUE(owner);
            owner->SearchLookup->setText(QString::number(c.owner));
            QTest::keyClick(owner->SearchLookup, Qt::Key_Return);
            ASSERT_EQ(e->Query->recordCount(), 1);
        }
        deleteWhatAnotherDeskDeleted(form, c.numero, c.otherDesk);
    }
}

TEST_F(PersonasProgramTest, F1InThePersonsWindowShowsThePersonsHelp)
{
    QStringList opened;
    shell::setDesktopOpener([&opened](const QUrl &Url) {
        opened << Url.toLocalFile();
        return true;
    });
    const auto restore = qScopeGuard([] { shell::setDesktopOpener({}); });
    const QString ayuda = getUsersFolder() + "Ayuda/";
    QDir().mkpath(ayuda);
    QFile help(ayuda + "personas.chm");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("personas");
    help.close();

    TMainForm &main = start();
    // A window that names no help of its own leaves F1 alone.
    TDEBaseForm *movements = open(main, "MovimientoCuenta");
    ASSERT_TRUE(movements);
    key(movements, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(opened.isEmpty());

    TDEBaseForm *persons = open(main, "Persona");
    ASSERT_TRUE(persons);
    key(persons, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(opened, QStringList{ayuda + "personas.chm"});
    EXPECT_EQ(main.helpFile(), ayuda + "personas.chm");
    EXPECT_EQ(persons->HelpContext(), 130);
    persons->grab().save(screenshotPath("personas-ayuda-f1.png"));
    QFile::remove(ayuda + "personas.chm");
}

TEST_F(PersonasProgramTest, AmountsDatesAndTheDniShowInTheirFormats)
{
    TMainForm &main = start();
    TDEBaseForm *movements = open(main, "MovimientoCuenta");
    ASSERT_TRUE(movements);
    movements->DataEntity()->Query->locate("numero", 4);
    const int row = movements->DataEntity()->Query->currentRow();
    EXPECT_EQ(shown(movements, "Debito", row), "1.234,50");
    EXPECT_EQ(shown(movements, "Credito", row), "0,00");
    EXPECT_EQ(shown(movements, "Fecha", row), "16/03/2024 00:00");
    // Dates and amounts show whole in their columns as the window opens them.
    TDEGrid *grid = movements->DEGrid1;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const data::Field *f = grid->columnField(c);
        if (!f || grid->isColumnHidden(c) || !(f->isNumeric() || f->isDateTime()))
            continue;
        const QString text = grid->model()->index(row, c).data().toString();
        // The cell draws its text inside the focus frame's margins, beside the grid's line; the
        // text takes its exact width, fractions of a pixel included.
        const int margins =
            2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        const int needed = qCeil(QFontMetricsF(grid->font()).horizontalAdvance(text)) + margins + 1;
        EXPECT_GE(grid->columnWidth(c), needed)
            << f->fieldName().toStdString() << ": " << text.toStdString();
    }
    movements->DataEntity()->Query->locate("numero", 1);
    EXPECT_EQ(movements->DataEntity()->Query->fieldByName("Debito")->displayText(), "120,50");
    movements->grab().save(screenshotPath("personas-movimientos-importes.png"));

    TDEBaseForm *persons = open(main, "Persona");
    ASSERT_TRUE(persons);
    TDataEntity *p = persons->DataEntity();
    ASSERT_TRUE(p->Query->locate("numero", 2));
    EXPECT_EQ(p->Query->fieldByName("DNI")->displayText(), "25.123.456");
    ASSERT_TRUE(p->Query->locate("numero", 1));
    EXPECT_EQ(p->Query->fieldByName("nacimiento")->displayText(), "15/03/1990");
    persons->grab().save(screenshotPath("personas-personas-formatos.png"));
}

TEST_F(PersonasProgramTest, TheWindowsPanelsKeysHintsAndNames)
{
    TMainForm &main = start();
    TDEBaseForm *form = open(main, "MovimientoCuenta");
    ASSERT_TRUE(form);

    // The filter panel: shown, expanded, collapsed, expanded again; never a strip.
    key(form, Qt::Key_F8, Qt::ControlModifier);
    EXPECT_EQ(form->PanelFiltrado->height(), 41);
    QList<int> heights;
    for (int i = 0; i < 3; ++i) {
        key(form, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
        heights << form->PanelFiltrado->height();
    }
    EXPECT_EQ(heights, (QList<int>{90, 34, 90}));

    // A hint under the pointer reaches the status bar's middle panel.
    ASSERT_FALSE(form->BAgregar->statusTip().isEmpty());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(form->BAgregar, &enter);
    EXPECT_EQ(form->StatusBar1->panelText(1), form->BAgregar->statusTip());
    form->grab().save(screenshotPath("personas-movimientos-panel-filtros.png"));

    // Ctrl+F2 brings the main window up.
    main.hide();
    key(form, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(main.isVisible());

    // A person's movements show the person's name through a data-aware text.
    TDEBaseForm *persons = open(main, "Persona");
    ASSERT_TRUE(persons);
    persons->DataEntity()->Query->locate("numero", 1);
    TDEBaseForm *child = nullptr;
    for (TChildFormData *entry : persons->FormsActions())
        if (entry->Pantalla() && entry->Pantalla()->Clase() == "MovimientoCuenta")
            child = entry->Pantalla();
    ASSERT_TRUE(child);
    auto *name = child->findChild<ui::DataLabel *>("DBText1");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "García, Ana");
    persons->DataEntity()->Query->locate("numero", 2);
    EXPECT_EQ(name->text(), "López, Juan");
    auto *age = persons->findChild<ui::DataLabel *>("DBText1");
    ASSERT_TRUE(age);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The persons' list at the window's opening size: the name's column runs past the list's right
// edge. A click on a name, and moves up and down, keep the columns where they are, the D.N.I. in
// view; a move right to a column out of view still brings that column into view.
TEST_F(PersonasProgramTest, AClickOnANameKeepsTheDniInView)
{
    TMainForm &main = start();
    TDEBaseForm *persons = open(main, "Persona", true);
    ASSERT_TRUE(persons);
    TDEGrid *grid = persons->DEGrid1;
    int dni = -1;
    int name = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        const data::Field *f = grid->columnField(c);
        if (f && f->fieldName() == "DNI")
            dni = c;
        else if (f && f->fieldName() == "NombreCompleto")
            name = c;
    }
    ASSERT_GE(dni, 0);
    ASSERT_GE(name, 0);
    QScrollBar *bar = grid->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const QRect cell = grid->visualRect(grid->model()->index(1, name));
    ASSERT_GT(cell.right(), grid->viewport()->width()) << "the name's column fits the list";

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 10, cell.center().y()));
    // The view brings the clicked cell into view once no double click can follow.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, name));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(grid->columnViewportPosition(dni), 0);
    persons->grab().save(screenshotPath("personas-lista-clic-en-nombre.png"));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, name));
    EXPECT_EQ(bar->value(), 0);

    // The D.N.I. widened past the list's edge: Right brings the name into view, Left the D.N.I.
    QTest::keyClick(grid, Qt::Key_Left);
    grid->setColumnWidth(dni, grid->viewport()->width() + 40);
    ASSERT_GT(grid->columnViewportPosition(name), grid->viewport()->width());
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, name));
    EXPECT_GE(grid->columnViewportPosition(name), 0);
    EXPECT_LT(grid->columnViewportPosition(name), grid->viewport()->width() / 2);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->columnViewportPosition(dni), 0);
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// A window that reopens maximized takes its stored panel width as the one of its normal size:
// closed still maximized it stores that width again, and restored its panel has it.
TEST_F(PersonasProgramTest, AWindowReopenedMaximizedKeepsItsStoredPanelWidth)
{
    TMainForm &main = start();
    const int stored = 320;
    m_config->Save("PersonaForm", "WindowState", "2");
    m_config->Save("PersonaForm", "SizePos", "40,30,800,560");
    m_config->Save("PersonaForm", "ControlWidth", QString::number(stored));
    // Each change of state waits for the window to take its new size.
    const auto fillsTheScreen = [](QWidget *w) {
        return w->isMaximized() &&
               w->frameGeometry().size() == w->screen()->availableGeometry().size();
    };
    TDEBaseForm *persons = open(main, "Persona", true);
    ASSERT_TRUE(persons);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillsTheScreen(persons); }, 60000));
    persons->grab().save(screenshotPath("personas-abierta-maximizada.png"));
    persons->close();
    QString written;
    ASSERT_TRUE(m_config->Load("PersonaForm", "ControlWidth", written));
    EXPECT_EQ(written, QString::number(stored)) << "closed maximized";

    // The next run of the program makes the window anew.
    delete persons;
    persons = open(main, "Persona", true);
    ASSERT_TRUE(persons);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillsTheScreen(persons); }, 60000));
    persons->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return persons->size() == QSize(800, 560); }, 60000));
    EXPECT_EQ(persons->size(), QSize(800, 560));
    EXPECT_EQ(persons->ControlBox->width(), stored);
    EXPECT_FALSE(persons->ControlBox->horizontalScrollBar()->isVisible());
    persons->grab().save(
        screenshotPath("personas-abierta-maximizada-restaurada-ancho-guardado.png"));
    persons->close();
    ASSERT_TRUE(m_config->Load("PersonaForm", "ControlWidth", written));
    EXPECT_EQ(written, QString::number(stored)) << "closed restored";
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// Made wider (as maximized on a wide screen), the movements window gives its list the room its
// columns take before its editing panel takes the rest.
TEST_F(PersonasProgramTest, AWiderMovementsWindowShowsItsColumnsWhole)
{
    TMainForm &main = start();
    TDEBaseForm *form = open(main, "MovimientoCuenta", true);
    ASSERT_TRUE(form);
    form->resize(1600, 900);
    QCoreApplication::processEvents();
    TDEGrid *grid = form->DEGrid1;
    int columns = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            columns += grid->columnWidth(c);
    EXPECT_GE(grid->viewport()->width(), columns) << "the list cuts its columns";
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    form->grab().save(screenshotPath("personas-movimientos-ancha.png"));
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// At the size the movements window opens with, its filter shows its captions and dates whole,
// and its editing panel has the room it asks for, browsing and adding: the window keeps its size.
TEST_F(PersonasProgramTest, TheMovementsWindowShowsItsFilterWholeAndKeepsItsSizeWhenAdding)
{
    TMainForm &main = start();
    TDEBaseForm *form = open(main, "MovimientoCuenta", true);
    ASSERT_TRUE(form);
    key(form, Qt::Key_F8, Qt::ControlModifier);
    ASSERT_FALSE(form->PanelFiltrado->isHidden());
    QCoreApplication::processEvents();
    const QSize opening = form->size();
    QStringList cut;
    for (QLabel *label : form->FiltrosPanel->findChildren<QLabel *>())
        if (label->isVisible() &&
            label->width() < label->fontMetrics().horizontalAdvance(label->text()))
            cut << label->text();
    for (QDateTimeEdit *date : form->FiltrosPanel->findChildren<QDateTimeEdit *>())
        if (date->isVisible() && date->width() < date->sizeHint().width())
            cut << date->text();
    EXPECT_EQ(cut, QStringList());
    form->grab().save(screenshotPath("personas-movimientos-filtro-tamano-inicial.png"));
    const auto panelCut = [form] { return form->ControlBox->horizontalScrollBar()->isVisible(); };
    EXPECT_FALSE(panelCut()) << "browsing";
    form->BAgregar->click();
    // The actions' idle update shows what the new row still lacks: its pass, and the layout
    // that follows.
    ui::ActionUpdatePump::instance().updateNow();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->DataEntity()->Query->state(), data::DatasetState::Insert);
    EXPECT_EQ(form->size(), opening);
    // Nor would a window manager that keeps the window as large as its parts ask.
    EXPECT_LE(form->minimumSizeHint().width(), opening.width());
    EXPECT_FALSE(panelCut()) << "adding";
    form->grab().save(screenshotPath("personas-movimientos-agregar-tamano-inicial.png"));
    form->DataEntity()->ACancelar->execute();
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
