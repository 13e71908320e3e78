// Every grid of the services windows shows its titles whole, the timetable inside the services
// window's editing panel among them, as the window broker makes the windows.
#include "entity/DEGrid.h"
#include "modules/prestaciones/PrestacionForm.h"
#include "tests/prestaciones/PrestacionesFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QStyleOptionHeader>
#include <QTest>

using namespace tolvana;

namespace {

class GridTitlesTest : public test::PrestacionesFixture
{
protected:
    void SetUp() override
    {
        PrestacionesFixture::SetUp();
        FormBroker()->setImages(nullptr);
        FormBroker()->SetPrefStore(nullptr);
        persona(7, "Pérez", "Luis");
        prestacion(1, "Natación", 100.0, 40.0, 7);
        horario(1, 2, QTime(10, 0), QTime(11, 0));
        horario(1, 4, QTime(18, 30), QTime(19, 30));
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        test::deleteOpenForms();
        PrestacionesFixture::TearDown();
    }
    // The title as the title row paints it: the toolkit shortens ("Finaliz...") a title that
    // does not fit its label's room (the section less a margin on each side) less two margins.
    static QString shownTitle(const QHeaderView *Header, int Column)
    {
        const QString title = Header->model()->headerData(Column, Qt::Horizontal).toString();
        QStyleOptionHeader option;
        option.initFrom(Header);
        option.orientation = Qt::Horizontal;
        option.state |= QStyle::State_Horizontal;
        option.rect = QRect(0, 0, Header->sectionSize(Column), Header->height());
        option.text = title;
        const QRect label =
            Header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, Header);
        const int margin =
            2 * Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
        return Header->fontMetrics().elidedText(title, Header->textElideMode(),
                                                label.width() - margin);
    }
    // What the grid does not show whole: "title -> as shown" for a shortened title, and, with
    // Side, "title (off the side)" for a column past the grid's edge.
    static QStringList cut(const TDEGrid *Grid, bool Side)
    {
        QStringList cut;
        const QHeaderView *header = Grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
            if (const QString shown = shownTitle(header, c); shown != title)
                cut << title + " -> " + shown;
            if (Side && header->sectionViewportPosition(c) + header->sectionSize(c) >
                            Grid->viewport()->width())
                cut << title + " (off the side)";
        }
        return cut;
    }
};

} // namespace

TEST_F(GridTitlesTest, EveryGridOfTheServicesWindowsShowsItsTitlesWhole)
{
    auto *p = entity<TEntidadPrestacion>();
    auto *form = qobject_cast<TPrestacionForm *>(FormBroker()->getForm("Prestacion", etMain));
    ASSERT_TRUE(form);
    form->SetDataEntity(p);
    p->Open();
    form->resize(800, 560);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    ASSERT_TRUE(p->Query->locate("numero", 1));
    QCoreApplication::processEvents();
    ASSERT_EQ(form->DEGrid2->model()->rowCount(), 2);
    EXPECT_TRUE(form->grab().save(test::screenshotPath("escritorio-prestaciones-horarios.png")));

    // The schedules window, from a double click on the timetable.
    emit form->DEGrid2->doubleClicked(form->DEGrid2->model()->index(0, 0));
    QCoreApplication::processEvents();
    TDEBaseForm *horarios = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TDEBaseForm *>(w); f && f != form && f->isVisible())
            horarios = f;
    ASSERT_TRUE(horarios);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(horarios, 60000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        horarios->grab().save(test::screenshotPath("escritorio-horarios-prestacion-titulos.png")));

    struct Case
    {
        const char *grid;
        const TDEGrid *shown;
        bool whole; // every column within the grid's width, not only its title
    };
    // The timetable's editing panel is as wide as its columns need.
    for (const Case &c : {Case{"Prestaciones", form->DEGrid1, false},
                          Case{"Prestaciones' timetable", form->DEGrid2, true},
                          Case{"Horarios Prestación", horarios->DEGrid1, false}}) {
        SCOPED_TRACE(c.grid);
        EXPECT_GT(c.shown->model()->columnCount(), 0);
        EXPECT_EQ(cut(c.shown, c.whole), QStringList());
    }
    broker->releaseEntity(p);
}
