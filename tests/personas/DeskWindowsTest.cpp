// The persons and movements windows as the window broker makes them, used as at the desk: what
// "Cancelar" leaves after typing, and a list that keeps its columns whole whatever sizes the
// window goes through.
#include "entity/DEGrid.h"
#include "frames/DEFrames.h"
#include "platform/data/Dataset.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataEdit.h"
#include "tests/personas/PersonasFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <functional>

using namespace tolvana;

namespace {

class DeskWindowsTest : public test::PersonasFixture
{
protected:
    void SetUp() override
    {
        PersonasFixture::SetUp();
        // Fresh window settings: no store, no images of an earlier test's main window.
        FormBroker()->setImages(nullptr);
        FormBroker()->SetPrefStore(nullptr);
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        exec("UPDATE Persona SET nacimiento = '1990-03-15' WHERE numero = 1");
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        test::deleteOpenForms();
        PersonasFixture::TearDown();
    }
    // The window the broker makes for the entity name, bound to the main instance and shown.
    TDEBaseForm *open(const char *Clase, TDataEntity *&Entity, QSize Size)
    {
        Entity = broker->getEntity(Clase, etMain);
        TDEBaseForm *form = FormBroker()->getForm(Clase, etMain);
        EXPECT_TRUE(Entity && form) << Clase;
        if (!Entity || !form)
            return nullptr;
        form->SetDataEntity(Entity);
        Entity->Open();
        form->resize(Size);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
        // Offscreen a window may never become active; the test goes on either way.
        (void)QTest::qWaitForWindowActive(form);
        return form;
    }
    // The movements window, 760 x 460, over rows enough for a vertical scroll bar.
    TDEBaseForm *openLongList(TDataEntity *&Entity)
    {
        for (int i = 0; i < 60; ++i)
            movimiento(1 + i % 2, 0.0, 0.0, 3000.5 + i, fecha0().addDays(i), "Cuota");
        transaction().commitRetaining();
        return open("MovimientoCuenta", Entity, QSize(760, 460));
    }
    static ui::DataEdit *edit(TDEBaseForm *Form, const char *Field)
    {
        auto *frame = Form->findChild<TDEDBEditFrame *>(QStringLiteral("Frame") + Field);
        return frame ? frame->DBEdit1 : nullptr;
    }
    // The titles of the columns the list does not show whole, and the list's width.
    static QString cutColumns(TDEGrid *Grid)
    {
        QStringList cut;
        const QHeaderView *header = Grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            if (header->sectionViewportPosition(c) < 0 || right > Grid->viewport()->width())
                cut << Grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        return cut.join(u'|') + QStringLiteral(" (list %1 px, columns %2 px)")
                                    .arg(Grid->width())
                                    .arg(Grid->TotalWidth());
    }
    static QString whole(TDEGrid *Grid)
    {
        return QStringLiteral(" (list %1 px, columns %2 px)")
            .arg(Grid->width())
            .arg(Grid->TotalWidth());
    }
    // Resizes a shown window and waits until it has the width.
    static void resizeTo(TDEBaseForm *Form, int Width, int Height)
    {
        Form->resize(Width, Height);
        const int expected = qMax(Width, Form->minimumWidth());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->width() == expected; }, 5000))
            << Form->width() << " for " << expected;
        QCoreApplication::processEvents();
    }
    static void maximize(TDEBaseForm *Form)
    {
        const QSize normal = Form->size();
        Form->showMaximized();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Form->isMaximized() && Form->size() != normal; }, 5000));
        QCoreApplication::processEvents();
    }
};

} // namespace

// "Cancelar" after typing, by the button clicked with the mouse (which takes no focus), by its
// key and by its menu entry, drops what was typed without a box: the record goes back to what is
// stored, also for a date the field refused on its way out.
TEST_F(DeskWindowsTest, CancelarAfterTypingDropsTheTextWithoutABox)
{
    struct Case
    {
        const char *how, *field, *typed;
        bool refusedOnLeaving; // a refused date says so once, when the focus leaves it
        std::function<void(TDEBaseForm *)> cancel;
    };
    const auto button = [](TDEBaseForm *F) { QTest::mouseClick(F->BCancelar, Qt::LeftButton); };
    const auto key = [](TDEBaseForm *) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
    };
    const auto menu = [](TDEBaseForm *F) { F->MICancelar->trigger(); };
    const Case cases[] = {
        {"button", "APELLIDO", "Perez", false, button},
        {"key", "APELLIDO", "Perez", false, key},
        {"menu", "APELLIDO", "Perez", false, menu},
        {"button", "nacimiento", "31021990", true, button},
        {"key", "nacimiento", "31021990", true, key},
        {"menu", "nacimiento", "31021990", true, menu},
    };
    TDataEntity *p = nullptr;
    TDEBaseForm *form = open("Persona", p, QSize(760, 520));
    ASSERT_TRUE(form);
    ASSERT_TRUE(p->Query->locate("numero", 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.field);
        ui::DataEdit *e = edit(form, c.field);
        ASSERT_TRUE(e);
        const QString stored = e->text();
        QTest::mouseClick(form->BModificar, Qt::LeftButton);
        ASSERT_EQ(p->Query->state(), data::DatasetState::Edit);
        e->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(e->hasFocus());
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        e->home(false);
        QTest::keyClicks(e, QString::fromUtf8(c.typed));
        if (c.refusedOnLeaving) {
            // Tab: the date is refused, its box says so, and the focus comes back to it.
            const QStringList refused =
                test::messageBoxesShownBy([&] { QTest::keyClick(e, Qt::Key_Tab); });
            EXPECT_EQ(refused.size(), 1) << refused.join('|').toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return e->hasFocus(); }, 5000));
        }
        const QStringList boxes = test::messageBoxesShownBy([&] {
            c.cancel(form);
            QCoreApplication::processEvents();
        });
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(p->Query->state(), data::DatasetState::Browse);
        EXPECT_EQ(e->text(), stored);
        EXPECT_EQ(scalar("SELECT apellido FROM Persona WHERE numero = 1").toString(), "García");
        EXPECT_EQ(scalar("SELECT CAST(nacimiento AS DATE) FROM Persona WHERE numero = 1").toDate(),
                  QDate(1990, 3, 15));
    }
    EXPECT_TRUE(form->grab().save(test::screenshotPath("escritorio-personas-tras-cancelar.png")));

    // "Aceptar" clicked with the mouse takes the text being typed.
    ui::DataEdit *apellido = edit(form, "APELLIDO");
    QTest::mouseClick(form->BModificar, Qt::LeftButton);
    apellido->setFocus(Qt::MouseFocusReason);
    apellido->selectAll();
    QTest::keyClicks(apellido, QStringLiteral("Perez"));
    const QStringList boxes = test::messageBoxesShownBy([&] {
        QTest::mouseClick(form->BAceptar, Qt::LeftButton);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(p->Query->state(), data::DatasetState::Browse);
    EXPECT_EQ(scalar("SELECT apellido FROM Persona WHERE numero = 1").toString(), "Perez");
    EXPECT_TRUE(form->grab().save(test::screenshotPath("escritorio-personas-tras-aceptar.png")));
    broker->releaseEntity(p);
}

// With fresh settings, rows enough for a vertical scroll bar and the filter panel open, a window
// squeezed to its least width and widened again gives the list back room for every column and
// its scroll bar, and so does a maximized one.
TEST_F(DeskWindowsTest, AListSqueezedAndWidenedAgainShowsEveryColumnWhole)
{
    TDataEntity *m = nullptr;
    TDEBaseForm *form = openLongList(m);
    ASSERT_TRUE(form);
    form->AFiltrar->execute();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->PanelFiltrado->isVisible());
    TDEGrid *grid = form->DEGrid1;
    // The offscreen screen is 800 pixels wide: a maximized window takes them.
    const int width = 760;
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->isVisible(); }, 5000));

    // Squeezed to its least width, then widened again as by dragging its side.
    resizeTo(form, 1, 460);
    for (int w = form->width() + 40; w < width; w += 40)
        resizeTo(form, w, 460);
    resizeTo(form, width, 460);
    EXPECT_EQ(cutColumns(grid), whole(grid)) << "widened again";
    EXPECT_TRUE(form->grab().save(
        test::screenshotPath("escritorio-movimientos-estrechada-y-ensanchada.png")));
    maximize(form);
    EXPECT_EQ(cutColumns(grid), whole(grid)) << "maximized";
    EXPECT_TRUE(form->grab().save(
        test::screenshotPath("escritorio-movimientos-estrechada-y-maximizada.png")));
    broker->releaseEntity(m);
}

// A column widened by hand, dragging its title's edge, counts as it is now: the window then
// maximized gives the list room for every column, the widened one included, and not all its new
// width to the editing panel.
TEST_F(DeskWindowsTest, AColumnWidenedByHandShowsWholeOnceMaximized)
{
    TDataEntity *m = nullptr;
    TDEBaseForm *form = openLongList(m);
    ASSERT_TRUE(form);
    TDEGrid *grid = form->DEGrid1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->verticalScrollBar()->isVisible(); }, 5000));
    // A narrower window narrows the editing panel; widened a little again, the list shows its
    // columns whole and keeps some room to spare.
    resizeTo(form, 600, 460);
    resizeTo(form, 640, 460);
    EXPECT_EQ(cutColumns(grid), whole(grid)) << "before the drag";

    // "Fecha"'s right edge dragged 100 pixels to the right: "Cobrado" and "Débito" go off the side.
    QHeaderView *header = grid->horizontalHeader();
    int fecha = -1;
    for (int c = 0; c < header->count(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Fecha")
            fecha = c;
    ASSERT_GE(fecha, 0);
    const int before = header->sectionSize(fecha);
    const QPoint edge(header->sectionViewportPosition(fecha) + before - 1, header->height() / 2);
    const QPoint dropped = edge + QPoint(100, 0);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), dropped);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, dropped);
    ASSERT_EQ(header->sectionSize(fecha), before + 100);
    EXPECT_EQ(cutColumns(grid).section(u' ', 0, 0), QStringLiteral("Cobrado|Débito"));
    EXPECT_TRUE(
        form->grab().save(test::screenshotPath("escritorio-movimientos-columna-ensanchada.png")));

    maximize(form);
    EXPECT_EQ(cutColumns(grid), whole(grid)) << "maximized";
    EXPECT_EQ(header->sectionSize(fecha), before + 100);
    EXPECT_TRUE(form->grab().save(
        test::screenshotPath("escritorio-movimientos-columna-ensanchada-maximizada.png")));
    broker->releaseEntity(m);
}
