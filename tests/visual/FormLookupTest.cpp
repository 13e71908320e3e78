/*
 * Tests how a lookup entry opens the window in which a code is picked: which window it uses, who
 * frees it, and what a pick leaves behind in the record. The cases take windows from the fixture's
 * form broker and entities from its entity broker, then ask the entry for its window or run
 * ShowSelect, directly or through a key press in an edit frame. ShowSelect brings up modal
 * windows, so the steps that act on them have to be queued with onModalWindows before the call.
 * Afterwards the cases read the enrolment's fields, the sort group or the window pointers to see
 * what changed.
 */
#include "visual/window/FormLookup.h"

#include "entity/DEGrid.h"
#include "entity/RelatedLookup.h"
#include "frames/DEDBLookupEditFrame.h"
#include "frames/DEFrames.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/FormFixture.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvana;

namespace {

class FormLookupTest : public test::FormFixture
{
protected:
    // The services' window with its child windows: the schedules' comes first.
    TDEBaseForm *servicesWindow()
    {
        TDEBaseForm *window = forms.getForm("Prestacion", etMain);
        // Cases index FormsActions of this window, 0 for the schedules and 1 for the enrolments.
        // Setting the entity to null later frees those child windows.
        window->SetDataEntity(broker->getEntity("Prestacion", etMain));
        return window;
    }
    TDataEntity *enrolments()
    {
        TDataEntity *e = broker->getEntity("Inscripcion", etMain);
        e->Open();
        return e;
    }
    // Runs ShowSelect and tells which windows came up modally, by entity name, and whether
    // each offered "Seleccionar"; each is acted on by the next of the steps.
    QStringList showSelect(TFormLookup *Entry, QList<std::function<void(TDEBaseForm *)>> Steps)
    {
        QStringList shown;
        // Each wrapper copies its step but holds shown by reference, so none may outlive this
        // call. Emptying the queue before the return also sees to that.
        QList<std::function<void(TDEBaseForm *)>> recorded;
        for (auto &step : Steps)
            recorded << [&shown, step](TDEBaseForm *f) {
                // The action's visibility is read before the step runs, because the step may close
                // the window. A picking window gives "Horario seleccionar", a browsing one plain
                // "Horario".
                shown << f->Clase() + (f->ASeleccionar->isVisible() ? " seleccionar" : "");
                step(f);
            };
        // Any window beyond those the case expects is recorded and closed.
        for (int i = 0; i < 3; ++i)
            recorded << [&shown](TDEBaseForm *f) {
                // The added text makes the list differ from the expected one, and closing the
                // window lets ShowSelect return instead of blocking the test.
                shown << f->Clase() + " de más";
                cancel(f);
            };
        onModalWindows(recorded);
        Entry->ShowSelect(nullptr);
        // Steps left waiting for windows that never came do not act on a later case.
        onModalWindows({});
        return shown;
    }
    static QVariant value(TDataEntity *e, const char *name)
    {
        // The value stays a QVariant, so an empty code can be told from 0 and compared with the
        // default QVariant used as none in the case table.
        return e->Query->fieldByName(name)->value();
    }
};

// An entry holds either a window it found or one it made. A found window stays with the services'
// window and survives the entry, while a made one is freed with the entry. The case takes the same
// lookup through both.
TEST_F(FormLookupTest, AChildWindowFoundForALookupIsUsedAndNeverFreedByTheEntry)
{
    TDEBaseForm *window = servicesWindow();
    TDEBaseForm *schedules = window->FormsActions()[0]->Pantalla();
    ASSERT_EQ(schedules->Clase(), "Horario");
    TEntityLookup *schedule = enrolments()->getLData(1);

    auto entry = std::make_unique<TFormLookup>(window, schedule);
    EXPECT_EQ(entry->getForm(lmMain), window);
    // The services' window already has a child window for the schedules, so the entry takes that
    // one and owns nothing.
    EXPECT_EQ(entry->getForm(lmChild), schedules);
    EXPECT_FALSE(entry->ownsLookupForm());
    // The lookup validates against the very records the child window shows.
    EXPECT_EQ(schedule->getEntity(lmChild), schedules->DataEntity());
    // From the enrolments' child window the search goes up to its parent's child windows.
    TDEBaseForm *enrolmentsWindow = window->FormsActions()[1]->Pantalla();
    ASSERT_EQ(enrolmentsWindow->Clase(), "Inscripcion");
    EXPECT_EQ(TFormLookup::FindChildForm(enrolmentsWindow, "Horario"), schedules);
    // The services' window is the parent itself and not one of its child windows, so searching for
    // its class finds nothing.
    EXPECT_EQ(TFormLookup::FindChildForm(enrolmentsWindow, "Prestacion"), nullptr);
    // A QPointer turns null when its object is destroyed, so the window's fate can be read without
    // touching freed memory.
    QPointer<TDEBaseForm> childWindow = schedules;
    entry.reset();
    EXPECT_FALSE(childWindow.isNull());

    // The child window freed with its entry leaves the lookup entry no pointer to it; it makes a
    // window of its own then, and frees that one.
    entry = std::make_unique<TFormLookup>(window, schedule);
    // Asking for the window makes the entry hold a pointer to it, which the next step then has to
    // clear.
    ASSERT_EQ(entry->getForm(lmChild), schedules);
    // The child windows are freed here while the entry lives on. From this line schedules dangles,
    // so only childWindow may be asked.
    window->SetDataEntity(nullptr);
    EXPECT_TRUE(childWindow.isNull());
    EXPECT_EQ(entry->madeForm(lmChild), nullptr);
    QPointer<TDEBaseForm> own = entry->getForm(lmChild);
    ASSERT_FALSE(own.isNull());
    EXPECT_TRUE(entry->ownsLookupForm());
    EXPECT_EQ(own->FormType(), etLookup);
    entry.reset();
    EXPECT_TRUE(own.isNull());
}

TEST_F(FormLookupTest, TheLookupWindowsMadeSoFarFollowTheOwnersMenuAndBars)
{
    TDataEntity *e = enrolments();
    TDEBaseForm *window = forms.getForm("Inscripcion", etMain);
    window->SetDataEntity(e);
    // Nothing is made for a setting: the service's window does not exist yet.
    window->setMenuVisible(true);
    // madeForm only reports what is there. getForm would make the window and spoil the check.
    EXPECT_EQ(window->getLForm(0)->madeForm(lmChild), nullptr);
    // Made later, a lookup window takes the owner's settings, and follows them from then on.
    TDEBaseForm *services = window->getLForm(0)->getForm(lmChild);
    ASSERT_NE(services, nullptr);
    EXPECT_TRUE(services->MenuVisible());
    // The toolbar was not turned on before the lookup window was made, so this reaches it as a
    // later change and not as a setting taken at the start.
    window->setToolbarVisible(true);
    EXPECT_TRUE(services->ToolbarVisible());
    window->setMenuVisible(false);
    EXPECT_FALSE(services->MenuVisible());
}

// The lookup borrows a window that the user already has open. Picking sorts it by group 0, so the
// group goes from 1 to 0 and back to 1, and the window must still be visible afterwards.
TEST_F(FormLookupTest, PickingLeavesTheChildWindowsSortAndPlaceAsTheyWere)
{
    TDEBaseForm *window = servicesWindow();
    TDEBaseForm *schedules = window->FormsActions()[0]->Pantalla();
    TDataEntity *scheduleRows = schedules->DataEntity();
    scheduleRows->setSortGroup(1); // by day
    schedules->show();
    TDataEntity *e = enrolments();
    TFormLookup entry(window, e->getLData(1));

    // No sort group has the number -1, so a step that never ran cannot pass for group 0.
    int sortWhileShown = -1;
    const QStringList shown = showSelect(&entry, {[&](TDEBaseForm *f) {
        sortWhileShown = f->DataEntity()->SortGroup();
        cancel(f);
    }});
    EXPECT_EQ(shown, QStringList{"Horario"});
    EXPECT_EQ(sortWhileShown, 0); // by key while picking
    EXPECT_EQ(scheduleRows->SortGroup(), 1);
    EXPECT_TRUE(schedules->isVisible());
}

// The schedule depends on the service. With a record being edited and no service in it, ShowSelect
// asks for the service first and goes on to the schedule only if one was picked. A record that is
// only browsed never starts that chain.
TEST_F(FormLookupTest, ADependentLookupCascadesThroughItsParent)
{
    // Record 3 has neither code, which gives the browsing cases a row without a service.
    exec("INSERT INTO INSCRIPCION VALUES (3, NULL, NULL)");
    transaction().commitRetaining();
    TDataEntity *e = enrolments();
    TDEBaseForm *window = forms.getForm("Inscripcion", etMain);
    window->SetDataEntity(e);
    ASSERT_EQ(window->getLFCount(), 2);
    EXPECT_EQ(window->getLForm(-1), nullptr);
    EXPECT_EQ(window->getLForm(2), nullptr);
    TFormLookup *schedule = window->getLForm(1);
    ASSERT_EQ(schedule->LookupData(), e->getLData(1));

    const QVariant none;
    // prepare puts the record in its state, steps act on the windows in turn, and service and code
    // are what the record must hold once ShowSelect returns.
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        QList<std::function<void(TDEBaseForm *)>> steps;
        QStringList shown;
        QVariant service, code;
    };
    const QList<Case> cases = {
        {"browsing with a service: shown to look, nothing copied",
         [&] { e->Query->locate("NUMERO", 1); },
         {[&](TDEBaseForm *f) {
             f->grab().save(test::screenshotPath("lookup-window-browsing.png"));
             // Browsing returns no choice, so moving to schedule 11 leaves the record's 10 alone,
             // and the step has to close the window itself.
             pickRow(f, "NUMERO", 11);
             cancel(f);
         }},
         {"Horario"},
         1,
         10},
        {"browsing without a service: nothing",
         [&] { e->Query->locate("NUMERO", 3); },
         {},
         {},
         none,
         none},
        {"inserting without a service, the service's picking cancelled",
         [&] { e->Query->append(); },
         {[&](TDEBaseForm *f) { cancel(f); }},
         {"Prestacion seleccionar"},
         none,
         none},
        {"inserting without a service: the service first, then the schedule",
         [&] { e->Query->append(); },
         {[&](TDEBaseForm *f) { pickRow(f, "NUMERO", 2); },
          [&](TDEBaseForm *f) {
              f->grab().save(test::screenshotPath("lookup-window-picking.png"));
              pickRow(f, "NUMERO", 20);
          }},
         {"Prestacion seleccionar", "Horario seleccionar"},
         2,
         20},
        {"editing with a service: the schedule picked among the service's",
         [&] {
             // Record 1 already has service 1, so a single window comes up. The edit is what makes
             // it offer "Seleccionar" and lets 11 replace 10.
             e->Query->locate("NUMERO", 1);
             e->Query->edit();
         },
         {[&](TDEBaseForm *f) { pickRow(f, "NUMERO", 11); }},
         {"Horario seleccionar"},
         1,
         11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(showSelect(schedule, c.steps), c.shown);
        // The codes are read before the edit is cancelled, since cancelling discards them. Nothing
        // is posted, so the last case still finds record 1 with its service.
        EXPECT_EQ(value(e, "PRESTACION"), c.service);
        EXPECT_EQ(value(e, "HORARIO"), c.code);
        if (e->Query->isEditing())
            e->Query->cancel();
    }
}

TEST_F(FormLookupTest, AWindowMakesLookupFramesForTheLookupsCodes)
{
    TDataEntity *e = enrolments();
    TDEBaseForm *window = forms.getForm("Inscripcion", etMain);
    window->SetDataEntity(e);
    for (const char *code : {"DEFramePRESTACION", "DEFrameHORARIO"}) {
        // The frame's object name is "DEFrame" followed by the code's field name, which is what
        // findChild searches for.
        auto *frame = window->findChild<TDEDBLookupEditFrame *>(code);
        ASSERT_TRUE(frame) << code;
        EXPECT_TRUE(frame->OnLookup);
        EXPECT_TRUE(frame->LookupDataEntity());
        EXPECT_EQ(frame->LookupKeyField().toUpper(), "NUMERO");
    }
    // The codes show through their frames' descriptions, not as grid columns.
    QStringList columns;
    for (const TDEGrid::Column &c : window->DEGrid1->Columns())
        columns << c.FieldName;
    EXPECT_EQ(columns, QStringList{"NUMERO"});
}

// Goes the whole way from the keyboard: Ctrl+Return in the code's edit calls OnLookup, ShowSelect
// brings up the schedules, and the picked 11 comes back to the field and to the edit's text.
TEST_F(FormLookupTest, TheLookupFramePicksThroughTheLookupWindow)
{
    forms.SetTVisible(true);
    forms.SetBVisible(true);
    TDataEntity *e = enrolments();
    TDEBaseForm *window = forms.getForm("Inscripcion", etMain);
    window->SetDataEntity(e);
    // The schedule's frame as the window sets it up, and a field after it.
    auto *frame = new TDEDBLookupEditFrame(window->ControlPanel);
    auto *after = new TDEDBEditFrame(window->ControlPanel);
    // The cast is unchecked, so the panel's layout has to be a QVBoxLayout. Positions 0 and 1 put
    // both frames ahead of what the panel already holds.
    auto *layout = static_cast<QVBoxLayout *>(window->ControlPanel->layout());
    layout->insertWidget(0, frame);
    layout->insertWidget(1, after);
    TFormLookup *schedule = window->getLForm(1);
    frame->OnLookup = [schedule](TDEFrame *Sender) { schedule->ShowSelect(Sender); };
    frame->SetDataField(1, "DIA");
    TDataEntity *schedules = schedule->LookupData()->getEntity(lmChild);
    frame->SetLookupDataEntity(schedules);
    frame->SetLookupKeyField("NUMERO");
    frame->SetLookupSearchField("DIA");
    frame->SetDataField(0, "HORARIO");
    frame->SetDataEntity(e);
    after->SetDataField(0, "NUMERO");
    after->SetDataEntity(e);
    window->show();
    // The focus is checked at the end, so the window has to be on screen before any key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));

    e->Query->locate("NUMERO", 1);
    e->Query->edit();
    frame->DBEdit1->setFocus();
    QStringList shown;
    onModalWindows({[&](TDEBaseForm *f) {
        shown << f->Clase();
        f->grab().save(test::screenshotPath("lookup-window-from-frame.png"));
        pickRow(f, "NUMERO", 11);
    }});
    // The lookup runs while the key is being handled, so the step had to be queued before this
    // line, and the pick is finished when it returns.
    QTest::keyClick(frame->DBEdit1, Qt::Key_Return, Qt::ControlModifier);
    onModalWindows({});
    EXPECT_EQ(shown, QStringList{"Horario"});
    EXPECT_EQ(value(e, "HORARIO"), 11);
    EXPECT_EQ(frame->DBEdit1->text(), "11");
    // On to the control after the one the user was in.
    EXPECT_EQ(window->focusWidget(), frame->Edit1);
    e->Query->cancel();
}

} // namespace
