// The persons and movements windows over a real database, as the user sees them.
#include "entity/DEGrid.h"
#include "frames/DEFrames.h"
#include "modkit/DCPEntity.h"
#include "modules/personas/FMovimientoCuenta.h"
#include "modules/personas/PersonaForm.h"
#include "platform/data/Dataset.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DataEdit.h"
#include "tests/personas/MapStore.h"
#include "tests/personas/PersonasFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using namespace tolvana;

namespace {

// The numbers an editing panel cuts: each numeric edit whose text is wider than the edit.
QStringList cutNumbers(QWidget &Window)
{
    // The names come back as "field=text", so a failed comparison with an empty list tells which
    // amount was cut. Frames with no field, a field that is not numeric, or a hidden frame are
    // passed over.
    QStringList cut;
    for (TDEDBEditFrame *frame : Window.findChildren<TDEDBEditFrame *>()) {
        const tolvana::data::Field *f = frame->DBEdit1->field();
        if (!f || !f->isNumeric() || !frame->isVisible())
            continue;
        // The edit needs its text's width plus 8 pixels. It must also lie inside its frame and
        // inside the part of the frame that parents leave uncovered, since a wide enough edit can
        // still be clipped by a narrow panel.
        const int needed = frame->DBEdit1->fontMetrics().horizontalAdvance(frame->DBEdit1->text());
        if (frame->DBEdit1->width() < needed + 8 ||
            !frame->rect().contains(frame->DBEdit1->geometry()) ||
            !frame->visibleRegion().boundingRect().contains(frame->DBEdit1->geometry()))
            cut << f->fieldName() + "=" + frame->DBEdit1->text();
    }
    return cut;
}

class PersonasWindowsTest : public test::PersonasFixture
{
protected:
    void SetUp() override
    {
        PersonasFixture::SetUp();
        persona(1, "García", "Ana", "4444-1111");
        persona(2, "López", "Juan", "4444-2222");
        // The three amounts are credit, collected and debit. Ana owes 120.50 + 10.00 against a
        // credit of 100.00 with 80.00 collected, and Juan owes 55.00; the expected totals below
        // come from these rows.
        movimiento(1, 0.0, 0.0, 120.5, QDateTime(QDate(2024, 3, 14), QTime(9, 0)),
                   "Cuota de marzo");
        // Ana's two rows of the 15th sit at midnight and at 18:30, so a date filter that compares
        // bare instants would lose one of them.
        movimiento(1, 100.0, 80.0, 0.0, QDateTime(QDate(2024, 3, 15), QTime(0, 0)), "Pago");
        movimiento(1, 0.0, 0.0, 10.0, QDateTime(QDate(2024, 3, 15), QTime(18, 30)), "Recargo");
        movimiento(2, 0.0, 0.0, 55.0, QDateTime(QDate(2024, 3, 16), QTime(0, 0)), "Cuota");
        transaction().commitRetaining();
        exec("UPDATE Persona SET nacimiento = '1990-03-15' WHERE numero = 1");
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        // Windows outlive the test body, also when an ASSERT ends it early, so they are destroyed
        // here, before the fixture takes down what they were using.
        test::deleteOpenForms();
        PersonasFixture::TearDown();
    }
    // The persons window on Ana, born on 15 March 1990, on the 15 March 2024.
    void personsWindowOnAna(TEntidadPersona *&P, TPersonaForm *&Form)
    {
        // The date is replaced before the entity opens, so the age does not depend on the day the
        // test runs.
        TEntidadPersona::setHoy([] { return QDate(2024, 3, 15); });
        P = entity<TEntidadPersona>();
        Form = TDEBaseForm::create<TPersonaForm>();
        Form->SetDataEntity(P);
        P->Open();
        // An ASSERT leaves just this helper, not the test that called it. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, and the results go out by reference because ASSERT needs a void
        // function.
        ASSERT_TRUE(P->Query->locate("numero", 1));
    }
    static void shot(QWidget &W, const QString &Name)
    {
        // This changes the window's size, so a test that measures at another size must do it
        // before taking the picture. The events are processed so that layout and painting are done
        // before the grab.
        W.resize(900, 600);
        W.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(W.grab().save(test::screenshotPath(Name)));
    }
    static QStringList situacion(TFMovimientoCuenta &F)
    {
        // The order is debited, credited, balance, collected, to collect. The balance is debited
        // less credited, and what is left to collect is credited less collected.
        return {F.LbDebitado->text(), F.lbAcreditado->text(), F.lbSaldo->text(),
                F.lbCobrado->text(), F.lbACobrar->text()};
    }
};

} // namespace

TEST_F(PersonasWindowsTest, ThePersonsWindowShowsTheAgeBesideTheBirthDate)
{
    TEntidadPersona *p = nullptr;
    TPersonaForm *form = nullptr;
    ASSERT_NO_FATAL_FAILURE(personsWindowOnAna(p, form));
    // The fixed date is the birthday itself, 2024 - 1990 = 34; an age that changed only the day
    // after would read 33.
    EXPECT_EQ(form->DBText1->text(), "34 Años");
    EXPECT_TRUE(form->DBText1->parentWidget()->inherits("TDEFrame"));
    shot(*form, "personas-ventana-personas.png");

    // The search panel offers only the fields of the sort order: the telephone is in none.
    EXPECT_FALSE(form->Buscadores[2]->SearchEdit->GetVisible());
    // Without this check, a panel that hid all its search fields would pass too.
    EXPECT_TRUE(form->Buscadores[0]->SearchEdit->GetVisible());
    broker->releaseEntity(p);
}

// The birth date is typed into the places of its mask, digits only, and stored; a date left
// blank is no date.
TEST_F(PersonasWindowsTest, TheBirthDateIsTypedIntoItsMask)
{
    TEntidadPersona *p = nullptr;
    TPersonaForm *form = nullptr;
    ASSERT_NO_FATAL_FAILURE(personsWindowOnAna(p, form));
    form->resize(700, 500);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    // The editing frame is found by its object name, "Frame" followed by the field's name.
    auto *frame = form->findChild<TDEDBEditFrame *>("Framenacimiento");
    ASSERT_TRUE(frame);
    ui::DataEdit *edit = frame->DBEdit1;
    EXPECT_EQ(edit->text(), "15/03/1990");
    const auto typeInto = [&](const QString &Keys) {
        // The dataset must be in Edit before any key is sent. The checks inside this lambda stop
        // only the lambda, hence the ASSERT_NO_FATAL_FAILURE around its calls.
        form->BModificar->click();
        ASSERT_EQ(p->Query->state(), data::DatasetState::Edit);
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        // Deleting the selection empties the digit places but leaves the mask's slashes. The
        // cursor then goes home so that the first key lands in the first place of the day.
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->home(false);
        QTest::keyClicks(edit, Keys);
    };

    ASSERT_NO_FATAL_FAILURE(typeInto("01021985"));
    EXPECT_EQ(edit->displayText(), "01/02/1985");
    EXPECT_TRUE(form->grab().save(test::screenshotPath("personas-nacimiento-con-mascara.png")));
    form->BAceptar->click();
    ASSERT_EQ(p->Query->state(), data::DatasetState::Browse);
    // The day comes first: 01/02/1985 is stored as 1 February, not 2 January. The cast drops the
    // time of day, so only the date is compared.
    EXPECT_EQ(scalar("SELECT CAST(nacimiento AS DATE) FROM Persona WHERE numero = 1").toDate(),
              QDate(1985, 2, 1));
    EXPECT_EQ(edit->text(), "01/02/1985");

    // Nothing typed: the places stay blank, and the person has no birth date and no age.
    ASSERT_NO_FATAL_FAILURE(typeInto(QString()));
    // The display text includes the blanks of the mask, which shows that the old date was really
    // cleared and not merely left unsaved.
    EXPECT_EQ(edit->displayText(), "__/__/____");
    form->BAceptar->click();
    ASSERT_EQ(p->Query->state(), data::DatasetState::Browse);
    // The column must be NULL, not some default date, and the age label then has nothing to show.
    EXPECT_TRUE(scalar("SELECT nacimiento FROM Persona WHERE numero = 1").isNull());
    EXPECT_EQ(form->DBText1->text(), "");
    broker->releaseEntity(p);
}

// The age shows whole beside the birth date at the window's usual size, and a window maximized
// and restored gives the grid back the width it had.
TEST_F(PersonasWindowsTest, TheAgeShowsAtTheUsualSizeAndTheGridKeepsItsWidthAfterAMaximize)
{
    TEntidadPersona *p = nullptr;
    TPersonaForm *form = nullptr;
    ASSERT_NO_FATAL_FAILURE(personsWindowOnAna(p, form));
    form->resize(700, 500);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    auto *age = form->findChild<ui::DataLabel *>("DBText1");
    ASSERT_TRUE(age);
    auto *frame = age->parentWidget();
    // The date's editor is taken by position, as the second direct child of the label's frame.
    // value() gives null when there are fewer children, and the next check catches that.
    QWidget *editor = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(1);
    ASSERT_TRUE(editor);
    EXPECT_EQ(age->text(), "34 Años");
    EXPECT_TRUE(age->isVisible());
    // The visible region is what remains after clipping by the parents, so a label with enough
    // width of its own but partly covered still fails.
    const QRect shownAge = age->visibleRegion().boundingRect();
    EXPECT_GE(shownAge.width(), age->fontMetrics().horizontalAdvance(age->text()))
        << "the age is cut: " << shownAge.width();
    // Both rectangles are in the coordinates of the same parent, so they can be compared directly.
    EXPECT_FALSE(age->geometry().intersects(editor->geometry())) << "the age lies over the date";
    EXPECT_TRUE(form->grab().save(test::screenshotPath("personas-edad-tamano-normal.png")));

    // These widths, taken before any change of state, are the reference for both windows below.
    const int grid = form->DEGrid1->width();
    const int panel = form->ControlBox->width();
    // Each change of state waits for the window to take its new size.
    const auto fillsTheScreen = [](QWidget *w) {
        // The maximized flag can be set before the new size arrives, so the size of the whole
        // frame is compared with the screen's free area as well.
        return w->isMaximized() &&
               w->frameGeometry().size() == w->screen()->availableGeometry().size();
    };
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillsTheScreen(form); }, 60000));
    form->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(700, 500); }, 60000));
    // It repeats the condition of the wait so that a timeout also reports the size the window
    // really had.
    EXPECT_EQ(form->size(), QSize(700, 500));
    EXPECT_NEAR(form->DEGrid1->width(), grid, 4);
    EXPECT_NEAR(form->ControlBox->width(), panel, 4);
    EXPECT_TRUE(form->grab().save(test::screenshotPath("personas-restaurada-tras-maximizar.png")));

    // A window that opens maximized with its panel as wide as a maximized window's was.
    auto *opened = TDEBaseForm::create<TPersonaForm>();
    opened->SetDataEntity(p);
    // The normal size is set before maximizing, because that is the size showNormal() goes back
    // to.
    opened->resize(700, 500);
    opened->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillsTheScreen(opened); }, 60000));
    const QList<int> sizes = opened->Splitter2->sizes();
    // The first pane gets 120 pixels and the second the rest, so the sum stays the same: panes of
    // 400 and 800 would become 120 and 1080.
    opened->Splitter2->setSizes({120, sizes.value(0) + sizes.value(1) - 120});
    opened->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened->size() == QSize(700, 500); }, 60000));
    EXPECT_NEAR(opened->DEGrid1->width(), grid, 4) << "as a window opened at that size";
    EXPECT_TRUE(
        opened->grab().save(test::screenshotPath("personas-abierta-maximizada-restaurada.png")));

    broker->releaseEntity(p);
}

// The movements' editing panel shows the amounts whole, side by side as they are set.
TEST_F(PersonasWindowsTest, TheMovementsPanelShowsTheAmountsWhole)
{
    // Credit and collected are both in the thousands, so two long amounts stand next to each
    // other; the fixture's own rows stay below 1000.
    movimiento(2, 4500.0, 4500.0, 0.0, QDateTime(QDate(2024, 3, 17), QTime(0, 0)), "Pago");
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    form->SetDataEntity(m);
    m->Open();
    form->resize(800, 560);
    form->show();
    // The panel shows the current row, so the large amounts must be the located ones before
    // anything is measured.
    ASSERT_TRUE(m->Query->locate("Credito", 4500.0));
    QCoreApplication::processEvents();
    EXPECT_EQ(cutNumbers(*form), QStringList());
    shot(*form, "personas-movimientos-importes-enteros.png");
    broker->releaseEntity(m);
}

TEST_F(PersonasWindowsTest, TheSituationFollowsTheFiltersAndHastaElTakesTheWholeDay)
{
    auto *m = entity<TEntidadMovimientoCuenta>();
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    form->SetDataEntity(m);
    m->Open();
    // The window has not been shown yet, so isVisible() would be false for every child.
    // isVisibleTo() and isHidden() tell what would appear once it is.
    EXPECT_FALSE(form->DBText1->isVisibleTo(form));
    EXPECT_FALSE(form->DESearchLookupFrame1->isHidden());
    // Over both persons: 120.50 + 10.00 + 55.00 = 185.50 debited, less 100.00 credited leaves
    // 85.50, and 100.00 - 80.00 = 20.00 is still to collect.
    EXPECT_EQ(situacion(*form),
              (QStringList{"$ 185,50", "$ 100,00", "$ 85,50", "$ 80,00", "$ 20,00"}));
    // The filters start on today, unticked.
    EXPECT_EQ(form->DESearchDateTimeFrame1->DEDateTimeSearch1->DateTime().date(),
              QDate::currentDate());
    EXPECT_FALSE(form->DESearchDateTimeFrame1->DEDateTimeSearch1->Checked());

    // "Hasta el" the 15th: its midnight and its evening are in, the 16th is out.
    TDEDateTimeSearch *hasta = form->DESearchDateTimeFrame1->DEDateTimeSearch1;
    // A null time gives midnight, so the control holds 00:00 of the 15th and the filter itself has
    // to stretch to the end of that day.
    hasta->setDateTime(QDateTime(QDate(2024, 3, 15), QTime()));
    hasta->setChecked(true);
    form->DoFiltrar(hasta);
    // Juan's 55.00 on the 16th drops out, and the debits fall from 185.50 to 130.50.
    EXPECT_EQ(m->Query->recordCount(), 3);
    EXPECT_EQ(situacion(*form),
              (QStringList{"$ 130,50", "$ 100,00", "$ 30,50", "$ 80,00", "$ 20,00"}));
    // "A partir de" the 15th as well: that day alone.
    TDEDateTimeSearch *desde = form->DESearchDateTimeFrame2->DEDateTimeSearch1;
    desde->setDateTime(QDateTime(QDate(2024, 3, 15), QTime()));
    desde->setChecked(true);
    form->DoFiltrar(desde);
    // The debit of the 14th goes as well: 10.00 - 100.00 gives a negative balance of -90.00.
    EXPECT_EQ(m->Query->recordCount(), 2);
    EXPECT_EQ(situacion(*form),
              (QStringList{"$ 10,00", "$ 100,00", "$ -90,00", "$ 80,00", "$ 20,00"}));
    shot(*form, "personas-ventana-movimientos-situacion.png");

    // Collapsed, the box reads no totals; the choice is kept as "SaldosV" and comes back.
    test::MapStore store;
    form->SetPrefSave(&store);
    // One handler serves both buttons and acts by the one it is given: ExpandButton hides the box
    // here, and CollapseButton brings it back further down.
    form->ExpandButtonClick(form->ExpandButton);
    EXPECT_TRUE(form->gbSituacion->isHidden());
    EXPECT_FALSE(form->gbSitCollapse->isHidden());
    form->SavePrefs();
    EXPECT_EQ(store.values.value(form->prefsSection() + "/SaldosV"), "0");
    // This second window has no entity: the preference is restored without data. It shares the
    // first one's preference section, so its save replaces the "0" with "-1".
    auto *again = TDEBaseForm::create<TFMovimientoCuenta>();
    again->SetPrefSave(&store);
    again->LoadPrefs();
    EXPECT_TRUE(again->gbSituacion->isHidden());
    again->ExpandButtonClick(again->CollapseButton);
    again->SavePrefs();
    EXPECT_EQ(store.values.value(form->prefsSection() + "/SaldosV"), "-1");
    // The store is a local of this test while both windows live until TearDown, so they must let
    // go of it before it is destroyed.
    form->SetPrefSave(nullptr);
    again->SetPrefSave(nullptr);
    broker->releaseEntity(m);
}

// The situation beside the list writes its amounts as the list does, thousands grouped, every
// digit kept.
TEST_F(PersonasWindowsTest, TheSituationWritesLargeAmountsAsTheListDoes)
{
    persona(3, "Paz", "Eva");
    // Amounts a single-precision column holds exactly, summed past what it can carry.
    for (int i = 0; i < 40; ++i)
        movimiento(3, 0.0, 0.0, 16777215.0);
    // The sum is 40 x 16,777,215 + 3,000.50 = 671,091,600.50. Single-precision values of that size
    // lie 64 apart, so a total kept in one would lose the cents and more.
    movimiento(3, 0.0, 0.0, 3000.5);
    // One cent of credit brings the balance to 671,091,600.49, and as it is fully collected, 0.00
    // is left to collect.
    movimiento(3, 0.01, 0.01, 0.0);
    transaction().commitRetaining();
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_NE(hijo, nullptr);
    // The person is located before the child opens, so its totals take in person 3's movements
    // alone.
    ASSERT_TRUE(p->Query->locate("numero", 3));
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    form->SetDataEntity(hijo);
    hijo->Open();
    ASSERT_TRUE(hijo->Query->locate("Debito", 3000.5));
    EXPECT_EQ(hijo->Query->fieldByName("Debito")->displayText(), "3.000,50");
    EXPECT_EQ(situacion(*form),
              (QStringList{"$ 671.091.600,50", "$ 0,01", "$ 671.091.600,49", "$ 0,01", "$ 0,00"}));
    shot(*form, "personas-movimientos-importes-grandes.png");
    broker->releaseEntity(p);
}

TEST_F(PersonasWindowsTest, APersonsMovementsWindowShowsTheNameAndNoOwnerFilter)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    auto *hijo =
        static_cast<TEntidadMovimientoCuenta *>(getChildEntityWithLookups(p, "MovimientoCuenta"));
    ASSERT_NE(hijo, nullptr);
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *form = TDEBaseForm::create<TFMovimientoCuenta>();
    form->SetDataEntity(hijo);
    hijo->Open();
    EXPECT_TRUE(form->DBText1->isVisibleTo(form));
    EXPECT_EQ(form->DBText1->text(), "García, Ana");
    EXPECT_TRUE(form->DESearchLookupFrame1->isHidden());
    // No date filter is set here: the figures are Ana's because Juan's 55.00 belongs to another
    // person.
    EXPECT_EQ(situacion(*form),
              (QStringList{"$ 130,50", "$ 100,00", "$ 30,50", "$ 80,00", "$ 20,00"}));
    shot(*form, "personas-ventana-movimientos-de-una-persona.png");
    broker->releaseEntity(p);
}
