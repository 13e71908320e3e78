/*
 * Checks how an entity window behaves when it is bound, rebound, edited, closed, used for picking
 * a record, and saved to preferences. The fixture gives each test two fresh tables and one entity
 * for each; a window is then bound to an entity, and the test drives it through actions, direct
 * calls or key presses, reading the result from the entity's state, the window or the table.
 * Answers to questions are queued in `answers` before the step that asks, and the texts asked
 * collect in `questions`. Calls that block in a modal loop are driven by a zero timer queued
 * beforehand.
 */
#include "entity/DEGrid.h"
#include "frames/DEFrames.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DataEdit.h"
#include "platform/ui/ModalRunner.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/EntityStatusBar.h"
#include "visual/window/WaitState.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace tolvana;
using db::FieldType;

namespace {

// Members of the gym: a number and a name are required.
class TSocio : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TSocio)
public:
    // NUMERO and NOMBRE being required is what the Enter test leans on: a new record is not
    // offered for acceptance until both have a value. APELLIDO may stay empty.
    explicit TSocio(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, NOMBRE, APELLIDO FROM SOCIO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setRequired(true);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30)->setRequired(true);
        Query->addField("APELLIDO", FieldType::VarChar, data::FieldKind::Data, 30);
    }
    static QString Clase() { return "Socio"; }
    static QString Nombre(bool IncluirAcc) { return IncluirAcc ? "&Socios" : "Socios"; }
    static bool Abstracta() { return false; }
    // The two strings are pieces of one statement. The fixture's SetUp creates the same table with
    // a statement of its own, so a change of columns has to be made in both.
    static void getCreateSQL(QStringList &List)
    {
        List = {"CREATE TABLE SOCIO (NUMERO INTEGER NOT NULL PRIMARY KEY,",
                "NOMBRE VARCHAR(30) NOT NULL, APELLIDO VARCHAR(30));"};
    }
    // The base validation runs first, then the three statements are set. Update and delete find
    // the row by :old_numero, and the update does not set NUMERO, so modifying a member leaves its
    // key alone.
    void Validate() override
    {
        TValidatedDataEntity::Validate();
        ABMObject->setInsertSql({"INSERT INTO SOCIO (NUMERO, NOMBRE, APELLIDO)",
                                 "VALUES (:numero, :nombre, :apellido)"});
        ABMObject->setModifySql({"UPDATE SOCIO SET NOMBRE = :nombre, APELLIDO = :apellido",
                                 "WHERE NUMERO = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM SOCIO WHERE NUMERO = :old_numero"});
    }
    int SortGroupsCount() override { return 2; }
    // Group 0 sorts by number; any other index gives surname and then name. With a count of 2 the
    // only other index is 1, which is the group the keyboard session picks from the menu.
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        if (Index == 0)
            List << Query->fieldByName("NUMERO");
        else
            List << Query->fieldByName("APELLIDO") << Query->fieldByName("NOMBRE");
    }
    // The attempt is counted before the failure is raised, so `opens` includes failed ones. The
    // throw comes ahead of the base call, so a failing entity never gets as far as opening its
    // data.
    void Open() override
    {
        ++opens;
        if (failOpen)
            throw std::runtime_error("no se puede abrir");
        TValidatedDataEntity::Open();
    }
    int opens = 0;
    bool failOpen = false;
};

// A second entity of its own table, for rebinding.
class TClase : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TClase)
public:
    // One sort group here against two in the members' entity: the size of a window's sort menu, 1
    // or 2, therefore tells the tests which entity it is bound to.
    explicit TClase(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT CODIGO FROM CLASE ORDER BY CODIGO");
        Query->addField("CODIGO", FieldType::Integer);
    }
    static QString Clase() { return "Clase"; }
    static QString Nombre(bool) { return "Clases"; }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List) { List = {"CREATE TABLE CLASE (CODIGO INTEGER);"}; }
    int SortGroupsCount() override { return 1; }
    void AddSortGroupFields(int, QList<data::Field *> &List) override
    {
        List << Query->fieldByName("CODIGO");
    }
};

TOLVANA_ENTITY_CLASS(TSocio)
TOLVANA_ENTITY_CLASS(TClase)

// A module's window over the members, with its own designed field frames.
class TFormSocios : public TDEBaseForm
{
    Q_OBJECT
public:
    // The cast is unchecked, so ControlPanel has to carry a QVBoxLayout. The frames exist before
    // an entity is bound; each knows its field only by name.
    explicit TFormSocios(QWidget *parent = nullptr) : TDEBaseForm(parent)
    {
        auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
        // Counting up from 0 puts the frames at positions 0, 1 and 2, ahead of whatever the layout
        // already holds and in field order, which is also the order Enter walks through in the
        // tests.
        int at = 0;
        for (const char *name : {"NUMERO", "NOMBRE", "APELLIDO"}) {
            auto *frame = new TDEDBEditFrame(ControlPanel);
            frame->setObjectName(QString("Frame") + name);
            frame->SetDataField(0, name);
            layout->insertWidget(at++, frame);
            frames << frame;
        }
    }
    // Static, so the class name can be had without a window; the virtual method returns this same
    // value, which keeps the two from drifting apart.
    static QString ClaseEntidad() { return "Socio"; }
    QString claseEntidad() const override { return ClaseEntidad(); }
    // Indexed by field: 0 is NUMERO, 1 is NOMBRE, 2 is APELLIDO. The pointers do not own the
    // frames, which are children of ControlPanel.
    QList<TDEDBEditFrame *> frames;
};

// The preference store of a test: section and key to value, and the order of the writes.
class MapStore : public IPrefStore
{
public:
    // A second save of the same key replaces the value but adds another entry to `writes`, which
    // holds the bare key without its section.
    bool Save(const QString &Section, const QString &Key, const QString &Value) override
    {
        values[Section + "/" + Key] = Value;
        writes << Key;
        return true;
    }
    // A missing key returns false and leaves Value untouched, so a default the caller put there
    // survives.
    bool Load(const QString &Section, const QString &Key, QString &Value) override
    {
        const auto it = values.constFind(Section + "/" + Key);
        if (it == values.constEnd())
            return false;
        Value = *it;
        return true;
    }
    QMap<QString, QString> values;
    QStringList writes;
};

// Creates the entity through its class reference, as a caller who only knows the class would. The
// null owner leaves the unique_ptr as sole owner. The cast is unchecked and relies on
// T::classRef() creating a T.
template <typename T> std::unique_ptr<T> make()
{
    auto entity = std::unique_ptr<T>(static_cast<T *>(T::classRef().Create(nullptr)));
    return entity;
}

class BaseFormTest : public test::EntityFixture
{
protected:
    // The tables are committed before rows go in, and the rows before an entity is attached to the
    // transaction. Members 1 and 2 are taken, so tests that store a new member use other numbers,
    // such as 3, 5 or 12, to keep clear of the primary key.
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE SOCIO (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30) NOT "
             "NULL, APELLIDO VARCHAR(30))");
        exec("CREATE TABLE CLASE (CODIGO INTEGER)");
        transaction().commitRetaining();
        exec("INSERT INTO SOCIO VALUES (1, 'Ana', 'Pérez')");
        exec("INSERT INTO SOCIO VALUES (2, 'Luis', 'Gómez')");
        exec("INSERT INTO CLASE VALUES (7)");
        transaction().commitRetaining();
        connectBroker();
        socio = make<TSocio>();
        socio->SetDataBase(&database(), &transaction());
        clase = make<TClase>();
        clase->SetDataBase(&database(), &transaction());
    }
    // The order matters: windows go first because they may still be bound to an entity, then the
    // entities, and last the base fixture, whose database and transaction the entities were given.
    void TearDown() override
    {
        test::deleteOpenForms();
        socio.reset();
        clase.reset();
        EntityFixture::TearDown();
    }

    // Binding also opens the entity, so a test that needs different rows or a failing open has to
    // arrange that before the window is bound. The pointer returned does not own the window;
    // TearDown clears up what a test leaves.
    TFormSocios *sociosWindow()
    {
        auto *form = TDEBaseForm::create<TFormSocios>();
        form->SetDataEntity(socio.get());
        return form;
    }
    // Focus checks need an active window, so tests that look at the focus widget or send keys
    // start here. A failed ASSERT_TRUE leaves only this helper, and the calling test carries on.
    static void showActive(QWidget *w)
    {
        w->show();
        w->activateWindow();
        // Bounded by a minute: a loaded machine may take seconds to activate it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 60000));
    }
    // Handles the events waiting at this moment. Tests call it after moving the focus or running
    // an action, so that work put off to the event loop is done before they look.
    static void idle() { QCoreApplication::processEvents(); }
    // Types a key where the focus is, as the user does.
    static void key(QWidget *window, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Without a focused widget the key goes to the window itself. The focus is looked up anew
        // for each key, so a run of keys follows it from field to field.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key(k), mods);
        idle();
    }
    // Reads the members' entity only, so it says nothing about a window bound to the other one.
    data::DatasetState state() const { return socio->Source->state(); }

    MapStore store; // outlives the entities and windows that were given it
    std::unique_ptr<TSocio> socio;
    std::unique_ptr<TClase> clase;
};

TEST_F(BaseFormTest, BindingLinksTheEntityAndAPlainWindowTakesItsName)
{
    auto *plain = TDEBaseForm::create<TDEBaseForm>();
    EXPECT_EQ(plain->windowTitle(), "DEBaseForm");
    plain->SetDataEntity(socio.get());
    EXPECT_EQ(plain->DataEntity(), socio.get());
    EXPECT_TRUE(socio->Active());
    EXPECT_EQ(plain->windowTitle(), "Socios");
    EXPECT_EQ(plain->Clase(), "Socio"); // a plain window stands for its entity
    EXPECT_EQ(plain->BAgregar->text(), socio->AAgregar->caption());
    EXPECT_EQ(plain->DEGrid1->DataEntity(), socio.get());
    // Two sort groups, a separator, then the panel menu's entries.
    const QList<QAction *> items = plain->PMOrdenar->actions();
    // Guards the indexing below: with fewer than three entries the test stops instead of reading
    // past the end of the list.
    ASSERT_GE(items.size(), 3);
    EXPECT_FALSE(items[0]->isSeparator());
    EXPECT_FALSE(items[1]->isSeparator());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(plain->MIOrdenar->actions().size(), 2);
    // Whatever wait state binding entered has been left again by the time it returns.
    EXPECT_EQ(WaitLevel(), 0);

    // A window whose form set its own caption keeps it.
    auto *own = TDEBaseForm::create<TDEBaseForm>();
    own->setWindowTitle("Mis socios");
    own->SetDataEntity(clase.get());
    EXPECT_EQ(own->windowTitle(), "Mis socios");
}

TEST_F(BaseFormTest, RebindingLeavesOneSetOfLinksAndTheOldEntityAsItWas)
{
    int ownUpdates = 0, ownSorts = 0;
    // Both handlers are set before any window is bound, so the window finds them occupied and has
    // to put them back when it lets go of the entity.
    socio->Actions->onUpdate = [&](ui::Action &, bool &) { ++ownUpdates; };
    socio->OnSortChange = [&](TDataEntity *) { ++ownSorts; };
    auto *form = sociosWindow();
    // Binding another entity releases the first: it is closed, because no other window uses it,
    // and title, grid and sort menu now come from the second.
    form->SetDataEntity(clase.get());
    EXPECT_FALSE(socio->Active());
    EXPECT_EQ(form->windowTitle(), "Clases");
    EXPECT_EQ(form->DEGrid1->DataEntity(), clase.get());
    EXPECT_EQ(form->MIOrdenar->actions().size(), 1);
    // The first entity's own handlers are back, and nothing of the window is in them.
    socio->AAgregar->update();
    EXPECT_GT(ownUpdates, 0);
    ASSERT_TRUE(socio->OnSortChange);
    // Called by hand to see who is listening: a count of exactly 1 shows the test's own handler is
    // back in place and runs once.
    socio->OnSortChange(socio.get());
    EXPECT_EQ(ownSorts, 1);
    // The test never set this one, so giving back the earlier state means leaving it empty.
    EXPECT_FALSE(socio->OnDataSetChange);
    // Its buttons no longer run the old entity's actions.
    form->SetDataEntity(socio.get());
    // Back from 1 entry to 2: the menu is rebuilt on each binding, not added to.
    EXPECT_EQ(form->MIOrdenar->actions().size(), 2);
    // A null entity is a valid argument and unbinds the window: the button loses the action's text
    // and the grid its entity.
    form->SetDataEntity(nullptr);
    EXPECT_TRUE(form->BAgregar->text().isEmpty());
    EXPECT_EQ(form->DEGrid1->DataEntity(), nullptr);
}

TEST_F(BaseFormTest, BindingTheSameEntityAgainOnlyRefreshes)
{
    auto *form = sociosWindow();
    // Read after the first binding, so the comparison catches a second opening, and the item count
    // catches sort entries added twice.
    const int opens = socio->opens;
    const int items = form->PMOrdenar->actions().size();
    form->SetDataEntity(socio.get());
    EXPECT_EQ(socio->opens, opens);
    EXPECT_EQ(form->PMOrdenar->actions().size(), items);
}

TEST_F(BaseFormTest, AnEntityThatCannotOpenLeavesTheWindowUnboundAndQuiet)
{
    // Set before binding, since that is when the entity is opened. SetDataEntity must swallow the
    // exception: one that escaped would fail the test here. The wait level has to return to 0 on
    // this path too.
    socio->failOpen = true;
    auto *form = TDEBaseForm::create<TFormSocios>();
    form->SetDataEntity(socio.get());
    EXPECT_EQ(form->DataEntity(), nullptr);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(WaitLevel(), 0);
}

TEST_F(BaseFormTest, AnInstanceSharedByTwoWindowsStaysOpenForTheOther)
{
    auto *first = sociosWindow();
    auto *second = sociosWindow();
    // Letting go of the entity closes it only when no other window is bound; here the second still
    // is.
    first->SetDataEntity(nullptr);
    EXPECT_TRUE(socio->Active());
    // The second window still follows the entity.
    socio->AAgregar->execute();
    // The action's update is what brings the window in line with the entity's state. Calling it by
    // hand spares the test from waiting for the event loop.
    socio->ACancelar->update();
    EXPECT_FALSE(second->DEGrid1->isEnabled());
    socio->ACancelar->execute();
    delete second; // freed while bound: nothing of it stays in the entity
    // Run once more with the second window gone: a handler left behind would now call into freed
    // memory.
    socio->ACancelar->update();
    EXPECT_FALSE(socio->OnDataSetChange);
    delete first;
}

TEST_F(BaseFormTest, EditingLocksTheGridAndFreesTheFields)
{
    auto *form = sociosWindow();
    // Browse and edit are mirror images: in browse the grid is enabled and the source's controls
    // are not, in edit the reverse. Each check follows an update, which applies the switch.
    socio->ACancelar->update();
    EXPECT_TRUE(form->DEGrid1->isEnabled());
    EXPECT_FALSE(socio->Source->controlsEnabled());
    socio->AModificar->execute();
    socio->ACancelar->update();
    EXPECT_FALSE(form->DEGrid1->isEnabled());
    EXPECT_TRUE(socio->Source->controlsEnabled());
}

TEST_F(BaseFormTest, TheWindowsKeysGoInItsOwnOrder)
{
    auto *form = sociosWindow();
    showActive(form);
    form->DEGrid1->setFocus();
    idle();

    // With an entity bound Ctrl+F6 opens the sort menu, not the panel menu. The menu on show
    // once the key's events have run is noted and closed, also should it hold them.
    QPointer<QWidget> opened;
    // Queued before the key is sent, so it also fires if the menu runs an event loop of its own;
    // otherwise the key press would never return.
    QTimer::singleShot(0, [&opened] {
        if ((opened = QApplication::activePopupWidget()))
            opened->close();
    });
    key(form, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(opened.data(), form->PMOrdenar);

    // Ctrl+A adds; while editing, the add action takes Ctrl+A and, disabled, starts no accept.
    key(form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(state(), data::DatasetState::Insert);
    // Moves on to the second field with text in the first, so that the next Ctrl+A arrives in the
    // middle of an unfinished record.
    form->frames[0]->DBEdit1->setText("9");
    form->frames[1]->DBEdit1->setFocus();
    idle();
    key(form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(state(), data::DatasetState::Insert);
    // Ctrl+F5 cancels, with no question.
    key(form, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(state(), data::DatasetState::Browse);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(BaseFormTest, EnterOffersToAcceptOnlyWhenTheRecordCanBeAccepted)
{
    auto *form = sociosWindow();
    showActive(form);
    socio->AAgregar->execute();
    idle();
    // The name is required and empty: Enter moves on without asking.
    form->frames[0]->DBEdit1->setFocus();
    idle();
    // Both required fields are empty at this point, so no question appears and the focus goes from
    // frame 0 to frame 1.
    form->DoReturn(form->frames[0]);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(form->frames[1]->isAncestorOf(QApplication::focusWidget()));

    // Set on the fields directly, not typed, so the record is complete whatever the edits show.
    // The offer then comes from frame 1 already, although a field follows: it depends on the
    // record and not on the last field being reached.
    socio->Query->fieldByName("NUMERO")->setValue(5);
    socio->Query->fieldByName("NOMBRE")->setValue("Eva");
    // The refusal keeps the insert open, so the same record can be offered again from frame 2 and
    // stored with the second answer.
    answers << mrNo;
    form->DoReturn(form->frames[1]);
    EXPECT_EQ(questions.value(0), "¿Aceptar los cambios?");
    EXPECT_EQ(state(), data::DatasetState::Insert);
    answers << mrYes;
    form->DoReturn(form->frames[2]);
    EXPECT_EQ(state(), data::DatasetState::Browse);
    EXPECT_EQ(scalar("SELECT NOMBRE FROM SOCIO WHERE NUMERO = 5").toString(), "Eva");

    // Esc offers to cancel an edit; in browse it does nothing.
    form->DoEscape(form->frames[0]);
    // Still the two accept questions from above: Esc in browse asked nothing. The cancel question
    // further down becomes the third.
    EXPECT_EQ(questions.size(), 2);
    socio->AModificar->execute();
    answers << mrYes;
    form->DoEscape(form->frames[0]);
    EXPECT_EQ(questions.last(), "¿Cancelar los cambios?");
    EXPECT_EQ(state(), data::DatasetState::Browse);
}

TEST_F(BaseFormTest, ClosingDuringAnInsertAsksAndARefusalKeepsIt)
{
    auto *form = sociosWindow();
    showActive(form);
    socio->AAgregar->execute();
    answers << mrNo;
    // The refusal stops the close: the window stays visible and the insert goes on. With the
    // second answer the exit action cancels the insert first, hence Browse and not a stored
    // record.
    form->close();
    EXPECT_EQ(questions.value(0),
              "Se encuentra realizando una operación.¿Desea Cancelarla y Salir?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(state(), data::DatasetState::Insert);
    answers << mrYes;
    form->ASalir->execute();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(state(), data::DatasetState::Browse);
    // Closed, the window is only hidden: it keeps its entity.
    EXPECT_EQ(form->DataEntity(), socio.get());
}

TEST_F(BaseFormTest, SelectionModeEndsWithTheRecordPicked)
{
    auto *form = sociosWindow();
    // Outside selection mode a double click selects nothing.
    EXPECT_FALSE(form->ASeleccionar->isVisible());
    form->ASeleccionar->update();
    EXPECT_FALSE(form->ASeleccionar->isEnabled());

    // DoSelect blocks until the window is done, so the pick is queued beforehand and runs inside
    // its loop. Selecting makes it return true; leaving through ASalir, as in the second round,
    // makes it return false.
    QTimer::singleShot(0, [form] {
        EXPECT_TRUE(form->ASeleccionar->isVisible());
        form->ASeleccionar->execute();
    });
    EXPECT_TRUE(form->DoSelect());
    EXPECT_FALSE(form->ASeleccionar->isVisible());
    EXPECT_FALSE(form->isVisible());

    QTimer::singleShot(0, [form] { form->ASalir->execute(); });
    EXPECT_FALSE(form->DoSelect());
}

TEST_F(BaseFormTest, AnEmptyListCannotBeSelectedFrom)
{
    // The rows go before the window is bound, so the entity opens on an empty list.
    exec("DELETE FROM SOCIO");
    transaction().commitRetaining();
    auto *form = sociosWindow();
    QTimer::singleShot(0, [form] {
        form->ASeleccionar->update();
        EXPECT_FALSE(form->ASeleccionar->isEnabled());
        form->ASeleccionar->execute(); // disabled: does nothing
        // Ends the modal loop. The disabled action has just done nothing, so without this DoSelect
        // would not return.
        form->close();
    });
    EXPECT_FALSE(form->DoSelect());
}

TEST_F(BaseFormTest, DoInsertStartsTheRecordWithTheValuesOnce)
{
    auto *form = sociosWindow();
    // The list is passed by pointer and stays alive through the whole modal call, because DoInsert
    // returns only after the window is done.
    TFieldMatchList values;
    values.Add("NUMERO", 12);
    values.Add("NOMBRE", "Nora");
    int activations = 0;
    QTimer::singleShot(0, [&] {
        ++activations;
        // The insert starts once the window is active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state() == data::DatasetState::Insert; }));
        EXPECT_EQ(socio->Query->fieldByName("NOMBRE")->value().toString(), "Nora");
        // Two steps are needed: accepting stores the record and leaves the window open, then
        // selecting closes it and gives DoInsert its true result.
        socio->AAceptar->execute();
        form->ASeleccionar->execute();
    });
    EXPECT_TRUE(form->DoInsert(&values));
    EXPECT_EQ(scalar("SELECT NOMBRE FROM SOCIO WHERE NUMERO = 12").toString(), "Nora");
}

TEST_F(BaseFormTest, TheStatusBarMarksAReadOnlyEntity)
{
    auto *form = sociosWindow();
    EXPECT_TRUE(form->StatusBar1->panelText(2).isEmpty());
    socio->SetReadOnly(true);
    // Called directly so that panel 2 reflects the change at once, without waiting for the window
    // to refresh itself.
    form->UpdateStatus();
    EXPECT_EQ(form->StatusBar1->panelText(2), "SOLO LECTURA");
    form->show();
    idle();
    // The picture is for a person to look at; no check depends on it.
    form->grab().save(test::screenshotPath("entity-window-read-only.png"));
}

TEST_F(BaseFormTest, AnInsertPutsTheFocusOnTheFirstWritableField)
{
    auto *form = sociosWindow();
    showActive(form);
    // Starting from the grid proves that the insert moved the focus, and that it was not in the
    // first field already.
    form->DEGrid1->setFocus();
    socio->AAgregar->execute();
    idle();
    EXPECT_TRUE(form->frames[0]->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(BaseFormTest, TheActiveFieldIsHighlightedAndGivenBackItsColour)
{
    auto *form = sociosWindow();
    showActive(form);
    // The frame's own colour, read before highlighting is switched on, is what must return once
    // the focus moves to the next field.
    const ui::Colour before = form->frames[1]->FieldColor();
    const ui::Colour yellow = ui::Colour::fromRgb(255, 255, 0);
    form->SetHighlighting(yellow);
    socio->AModificar->execute();
    form->frames[1]->DBEdit1->setFocus();
    idle();
    EXPECT_EQ(form->frames[1]->FieldColor(), yellow);
    form->frames[2]->DBEdit1->setFocus();
    idle();
    EXPECT_EQ(form->frames[1]->FieldColor(), before);
    EXPECT_EQ(form->frames[2]->FieldColor(), yellow);
    form->grab().save(test::screenshotPath("entity-window-editing.png"));
    socio->ACancelar->execute();

    // Off, entering a field changes no colour.
    form->SetHighlighting(ui::Colour::none());
    form->frames[0]->DBEdit1->setFocus();
    idle();
    // Compares frame 0 with the colour read from frame 1, which holds because the frames share one
    // normal colour.
    EXPECT_EQ(form->frames[0]->FieldColor(), before);
}

TEST_F(BaseFormTest, TheInvalidFieldsBarNamesThemAndLeadsToTheFirst)
{
    auto *form = sociosWindow();
    showActive(form);
    socio->AModificar->execute();
    // The order of adding counts: the bar gives the number of fields and the first message, the
    // tooltip joins both messages with a carriage return, and a click leads to NOMBRE, frame 1.
    socio->AddInvalid(socio->Query->fieldByName("NOMBRE"), "El nombre no es válido");
    socio->AddInvalid(socio->Query->fieldByName("APELLIDO"), "El apellido no es válido");
    form->AInvalidosUpdate();
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_EQ(form->Panel5->text(),
              "Hay 2 campo/s cuyo contenido no es válido: El nombre no es válido");
    EXPECT_EQ(form->Panel5->toolTip(), "El nombre no es válido\rEl apellido no es válido");
    form->grab().save(test::screenshotPath("entity-window-invalid-fields.png"));
    QTest::mouseClick(form->Panel5, Qt::LeftButton);
    // Polls for the focus instead of checking once, because the move need not be complete when the
    // click returns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->frames[1]->isAncestorOf(QApplication::focusWidget()); }, 60000));
    socio->ACancelar->execute();
}

TEST_F(BaseFormTest, PreferencesAreWrittenInOrderAndReadBack)
{
    auto *form = sociosWindow();
    form->setGeometry(10, 20, 640, 480);
    form->setToolbarVisible(false);
    form->SetPrefSave(&store);
    // Drops anything written while the store was being attached, so the list below starts with
    // SavePrefs.
    store.writes.clear();
    form->SavePrefs();
    // Only the first ten writes are fixed; keys written after them do not affect this check.
    EXPECT_EQ(store.writes.mid(0, 10),
              (QStringList{"MenuVisible", "ToolbarVisible", "ButtonsVisible", "SearchVisible",
                           "FilterVisible", "ControlWidth", "FilterHeight", "SearchHeight",
                           "WindowState", "SizePos"}));
    // Flags are stored as "0" for off and "-1" for on. Reading takes more than that: "TRUE"
    // further down also switches the toolbar on.
    EXPECT_EQ(store.values["FormSocios/ToolbarVisible"], "0");
    EXPECT_EQ(store.values["FormSocios/MenuVisible"], "-1");

    // Garbage: the filter panel goes off, the search panel keeps its state.
    store.values["FormSocios/FilterVisible"] = "quizás";
    store.values["FormSocios/SearchVisible"] = "quizás";
    store.values["FormSocios/ToolbarVisible"] = "TRUE";
    // Both panels start switched on, so the two ways of handling an unreadable value show apart:
    // one goes off, the other stays.
    form->AFiltrar->setChecked(true);
    form->ABuscar->setChecked(true);
    form->LoadPrefs();
    EXPECT_FALSE(form->AFiltrar->isChecked());
    EXPECT_TRUE(form->ABuscar->isChecked());
    EXPECT_TRUE(form->ToolbarVisible());
}

// The broker saves the preferences of a window it has just made, before it is shown: that must not
// give the window its default corner as a saved place, or it never opens in the middle.
TEST_F(BaseFormTest, AWindowNeverShownSavesNoPlace)
{
    auto *form = sociosWindow();
    form->SetPrefSave(&store);
    // Saving before the first show leaves SizePos out entirely, so the load that follows finds no
    // place to restore. After show the same call writes it.
    form->SavePrefs();
    EXPECT_FALSE(store.values.contains("FormSocios/SizePos"));
    form->LoadPrefs();
    form->show();
    idle();
    form->SavePrefs();
    EXPECT_TRUE(store.values.contains("FormSocios/SizePos"));
}

TEST_F(BaseFormTest, AClosedWindowRemembersItsPlaceAndItsNarrowerPanel)
{
    auto *form = sociosWindow();
    form->SetPrefSave(&store);
    form->show();
    idle();
    form->setGeometry(40, 50, 700, 500);
    idle();
    // Narrower than it was made, still wide enough for its frames.
    const int narrower = 150;
    ASSERT_GT(form->ControlBox->width(), narrower);
    // The two sizes add up to the splitter's full width, with 150 for the second pane. The exact
    // check after closing confirms that no minimum width pushed it wider.
    form->Splitter2->setSizes({form->Splitter2->width() - narrower, narrower});
    idle();
    // The test never calls SavePrefs: closing has to write the place and the panel width for the
    // next window to find.
    form->close();
    ASSERT_EQ(form->ControlBox->width(), narrower);

    // The first window is closed but still exists, so its panel width can be compared with the new
    // one, within 2 pixels.
    auto *again = TDEBaseForm::create<TFormSocios>();
    again->SetPrefSave(&store);
    again->SetDataEntity(socio.get());
    again->show();
    idle();
    EXPECT_EQ(again->geometry().size(), QSize(700, 500));
    EXPECT_NEAR(again->ControlBox->width(), form->ControlBox->width(), 2);
}

TEST_F(BaseFormTest, AWholeSessionFromTheKeyboard)
{
    auto *form = sociosWindow();
    showActive(form);
    form->DEGrid1->setFocus();
    idle();
    // Add a member: Ctrl+A, type, Enter through the fields, accept with the question.
    key(form, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(state(), data::DatasetState::Insert);
    // Typed into whatever has the focus, so these lines also rely on the insert having moved it to
    // NUMERO and on Enter moving it to NOMBRE.
    QTest::keyClicks(QApplication::focusWidget(), "3");
    key(form, Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "Rita");
    // The name is written as the focus leaves it; from the next field Enter offers to accept.
    key(form, Qt::Key_Return);
    EXPECT_TRUE(questions.isEmpty());
    answers << mrYes;
    key(form, Qt::Key_Return);
    EXPECT_EQ(questions.value(0), "¿Aceptar los cambios?");
    EXPECT_EQ(state(), data::DatasetState::Browse);
    EXPECT_EQ(scalar("SELECT NOMBRE FROM SOCIO WHERE NUMERO = 3").toString(), "Rita");
    // Modify it and throw the change away with Esc.
    key(form, Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(state(), data::DatasetState::Edit);
    answers << mrYes;
    key(form, Qt::Key_Escape);
    key(form, Qt::Key_Escape);
    EXPECT_EQ(state(), data::DatasetState::Browse);
    // Delete it, confirming.
    answers << mrYes;
    key(form, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(scalar("SELECT COUNT(*) FROM SOCIO WHERE NUMERO = 3").toInt() == 0);
    // Sort by the second group through the sort menu.
    key(form, Qt::Key_F6, Qt::ControlModifier);
    QWidget *menu = QApplication::activePopupWidget();
    ASSERT_EQ(menu, form->PMOrdenar);
    // The first Down highlights the first entry and the second Down the next. Groups count from 0,
    // so the second entry gives SortGroup 1, surname and then name.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    idle();
    EXPECT_EQ(socio->SortGroup(), 1);
    form->grab().save(test::screenshotPath("entity-window-browsing.png"));
    // Leave with Ctrl+L.
    key(form, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
}

} // namespace

#include "BaseFormTest.moc"
