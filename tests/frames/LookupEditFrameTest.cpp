/*
 * Tests a frame that joins a code box, a description box and a search box, over movements that
 * point to persons by number. The fixture creates both tables, opens a movement entity and takes
 * from its lookup the person entity that the frame searches. frame() binds the two, and the tests
 * then type in the boxes, double-click or leave them, and check the code held by the movement. A
 * second movement entity reads the person's name through a query that follows the record, instead
 * of through a calculated field. The frames have to be destroyed before the entities they are
 * hooked to.
 */
#include "entity/EntityLookup.h"
#include "frames/DEDBLookupEditFrame.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tolvana;
using data::FieldKind;
using db::FieldType;

namespace {

// Persons: the lookup entity.
class TFrPersona : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFrPersona)
public:
    explicit TFrPersona(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero, nombre FROM FrPersona ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 40);
    }
    static QString Clase() { return "FrPersona"; }
    static bool Abstracta() { return false; }
    int SortGroupsCount() override { return 2; }
    // Group 0 sorts by name and any other index by number. SetUp chooses 0 for the search by
    // description.
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        List << Query->fieldByName(Index == 0 ? "NOMBRE" : "NUMERO");
    }
};
TOLVANA_ENTITY_CLASS(TFrPersona)

// Account movements: the person's number, and the name computed from it.
class TFrMovimiento : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFrMovimiento)
public:
    explicit TFrMovimiento(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero, persona FROM FrMovimiento ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer)->setDisplayLabel("Persona");
        // Calculated, so it is not in the SELECT; LookupData names it as the place for the
        // person's name.
        Query->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Calculated, 40);
    }
    static QString Clase() { return "FrMovimiento"; }
    static bool Abstracta() { return false; }
    // There is one lookup, which is why LookupData can ignore its index and the fixture asks for
    // getLData(0).
    static int LookupCount() { return 1; }
    // Code and Description are fields on this side; Clase, Key and Name give the entity to look in
    // and its columns. So PERSONA is matched with numero, and the nombre found goes to
    // NOMBREPERSONA.
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name) override
    {
        Code = Query->fieldByName("PERSONA");
        Description = Query->fieldByName("NOMBREPERSONA");
        Clase = "FrPersona";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TFrMovimiento)

// The same movements with the name read by the lookup query, which follows Query.
class TFrMovimientoQ : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFrMovimientoQ)
public:
    explicit TFrMovimientoQ(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero, persona FROM FrMovimiento ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer)->setDisplayLabel("Persona");
        // The aliases give the columns the names of the fields declared below; :persona takes the
        // code of the current movement.
        QLookup->setSql({"SELECT numero AS persona, nombre AS nombrepersona FROM FrPersona "
                         "WHERE numero = :persona"});
        QLookup->addField("PERSONA", FieldType::Integer);
        QLookup->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Data, 40)
            ->setKeyFields("PERSONA");
        // Ties the lookup query to the current record of Query, so moving to another movement
        // brings another name.
        QLookup->setMasterSource(Source);
    }
    static QString Clase() { return "FrMovimientoQ"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    // Here the description belongs to QLookup, so a frame needs a different source for it than for
    // the code.
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name) override
    {
        Code = Query->fieldByName("PERSONA");
        Description = QLookup->fieldByName("NOMBREPERSONA");
        Clase = "FrPersona";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TFrMovimientoQ)

class LookupEditFrameTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE FrPersona (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(40))");
        exec("CREATE TABLE FrMovimiento (numero INTEGER NOT NULL PRIMARY KEY, persona INTEGER)");
        transaction().commitRetaining();
        // No person has number 0, the code of movement 2; the tests of a zero code rely on that
        // record.
        for (const char *sql :
             {"INSERT INTO FrPersona VALUES (1, 'Ana García')",
              "INSERT INTO FrPersona VALUES (2, 'Luis Gómez')",
              "INSERT INTO FrPersona VALUES (4, 'Eva Ruiz')",
              "INSERT INTO FrPersona VALUES (5, 'Garbiñe Sol')",
              "INSERT INTO FrMovimiento VALUES (1, 1)", "INSERT INTO FrMovimiento VALUES (2, 0)"})
            exec(sql);
        transaction().commitRetaining();
        broker->addClass(TFrPersona::classRef());
        broker->addClass(TFrMovimiento::classRef());
        broker->addClass(TFrMovimientoQ::classRef());
        connectBroker();
        movimiento = broker->getEntity("FrMovimiento", etMain);
        movimiento->Open();
        // Taken from the movement's own lookup instead of asked of the broker by name, so
        // movimiento has to be there first.
        persona = movimiento->getLData(0)->getEntity(lmChild);
        persona->Open();
        // Searching goes by the sort: the persons by name, as their window shows them.
        persona->setSortGroup(0);
        // Shown in a window, the descriptions are computed.
        movimiento->setCalcularLookups(true);
    }
    void TearDown() override
    {
        // The frames go while the entities still exist, because on their way out they unhook
        // themselves from the entity and the field.
        frames.clear();
        EntityFixture::TearDown();
    }

    // A frame set up as the entity window sets it up, shown.
    TDEDBLookupEditFrame *frame()
    {
        // The vector keeps the frame, so the pointer returned is good until that frame is erased
        // or the vector cleared. Field 0 is the code and field 1 the description.
        auto f = std::make_unique<TDEDBLookupEditFrame>();
        f->OnLookup = [this](TDEFrame *) { ++lookups; };
        f->OnReturn = [this](TDEFrame *) { ++returns; };
        f->SetDataField(1, "NOMBREPERSONA");
        f->SetLookupDataEntity(persona);
        f->SetLookupKeyField("NUMERO");
        f->SetLookupSearchField("NOMBRE");
        f->SetDataField(0, "PERSONA");
        f->resize(400, 27);
        // Comes after the fields and the lookup are set. It binds whatever movimiento points to,
        // so a test can put another entity there before calling frame().
        f->SetDataEntity(movimiento);
        f->show();
        frames.push_back(std::move(f));
        return frames.back().get();
    }
    QVariant value(const char *name) const { return movimiento->Query->fieldByName(name)->value(); }
    // Types at the cursor without clearing the box, so callers empty it first, and ends with
    // Enter. With an empty text it sends the Enter alone.
    static void type(QWidget *box, const QString &text, Qt::KeyboardModifiers mods = {})
    {
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return, mods);
    }

    TDataEntity *movimiento = nullptr;
    TDataEntity *persona = nullptr;
    // Held by pointer so that a frame keeps its address when the vector grows.
    std::vector<std::unique_ptr<TDEDBLookupEditFrame>> frames;
    int lookups = 0, returns = 0;
};

TEST_F(LookupEditFrameTest, TheCodeTakesThirtyPerCentOfTheWidthBesideItsCaption)
{
    TDEDBLookupEditFrame f;
    f.resize(400, 27);
    f.show();
    // Beside the caption's 66 pixels 334 of the 400 are left, and thirty per cent of them is 100.
    // After a gap of 2 the description starts at 168 and takes the other 232.
    EXPECT_EQ(f.DBEdit1->geometry(), QRect(66, 4, 100, 21));
    EXPECT_EQ(f.DBEdit2->geometry(), QRect(168, 4, 232, 21));
    // The same rectangle as the description box, since one of them shows in place of the other.
    EXPECT_EQ(f.Edit1->geometry(), QRect(168, 4, 232, 21));
}

TEST_F(LookupEditFrameTest, ACodeTypedWithEnterIsLookedUp)
{
    TDEDBLookupEditFrame *f = frame();
    struct Case
    {
        const char *typed;
        QVariant code;
        const char *name;
    };
    const QVariant none;
    const Case cases[] = {
        {"2", 2, "Luis Gómez"},
        {"99", none, ""}, // no such person: both emptied
        {"4", 4, "Eva Ruiz"},
        {"", none, ""}, // an empty code looks for a Null key
    };
    // All the cases work on this one new record, which is cancelled at the end, so each code
    // replaces the one before.
    movimiento->Query->append();
    movimiento->Query->fieldByName("NUMERO")->setValue(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // type() does not clear the box, so the code of the previous case is deleted first.
        f->DBEdit1->selectAll();
        f->DBEdit1->setFocus();
        QTest::keyClick(f->DBEdit1, Qt::Key_Delete);
        type(f->DBEdit1, c.typed);
        EXPECT_EQ(value("PERSONA"), c.code);
        EXPECT_EQ(movimiento->Query->fieldByName("NOMBREPERSONA")->asString(), c.name);
        EXPECT_EQ(f->Edit1->text(), c.name);
        EXPECT_EQ(returns, 0); // the key stays with the frame
    }
    movimiento->Query->cancel();

    // While browsing nothing can be written: Enter goes on to the window.
    movimiento->Query->locate("NUMERO", 1);
    // The count was still 0, so 1 means that this single Enter was passed on; the code is left
    // alone.
    type(f->DBEdit1, "");
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(value("PERSONA"), 1);
}

TEST_F(LookupEditFrameTest, TheSearchBoxCompletesADescriptionAndTakesItsCode)
{
    TDEDBLookupEditFrame *f = frame();
    EXPECT_FALSE(f->Edit1->isVisible());
    EXPECT_TRUE(f->DBEdit2->isVisible());
    movimiento->Query->edit();
    // Editing, the search box takes the description's place.
    EXPECT_TRUE(f->Edit1->isVisible());
    EXPECT_FALSE(f->DBEdit2->isVisible());

    // The search box shows the description; the user types over it.
    EXPECT_EQ(f->Edit1->text(), "Ana García");
    f->Edit1->clear();
    // The match is on the start of the name, whatever the case: Ana García has "gar" inside but is
    // not taken.
    type(f->Edit1, "gar");
    EXPECT_EQ(f->Edit1->text(), "Garbiñe Sol");
    // The part added by the search is selected, so more typing replaces it and goes on from "Gar".
    EXPECT_EQ(f->Edit1->selectedText(), "biñe Sol");
    EXPECT_EQ(value("PERSONA"), 5);
    f->grab().save(test::screenshotPath("lookup-frame-search.png"));

    f->Edit1->clear();
    type(f->Edit1, "zzz");
    // No name starts with zzz: the text stays, all selected to be typed over, and the code becomes
    // Null instead of staying at 5.
    EXPECT_EQ(f->Edit1->selectedText(), "zzz");
    EXPECT_TRUE(value("PERSONA").isNull());
    EXPECT_EQ(returns, 0);
    // Esc stays in the search box too.
    QTest::keyClick(f->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(movimiento->Query->isEditing());

    movimiento->Query->cancel();
    EXPECT_FALSE(f->Edit1->isVisible());
    EXPECT_TRUE(f->DBEdit2->isVisible());
    // Cancelling also undoes the codes written by the searches, so the record is back at person 1.
    EXPECT_EQ(f->DBEdit2->text(), "Ana García");
}

TEST_F(LookupEditFrameTest, CtrlEnterOrADoubleClickAsksForTheLookupWindow)
{
    TDEDBLookupEditFrame *f = frame();
    movimiento->Query->edit();
    for (QWidget *box : {static_cast<QWidget *>(f->DBEdit1), static_cast<QWidget *>(f->Edit1)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const int before = lookups;
        // The empty text makes this a bare Ctrl+Enter in the box.
        type(box, "", Qt::ControlModifier);
        EXPECT_EQ(lookups, before + 1);
    }
    // Back to browsing, since DBEdit2 is hidden while the search box is shown.
    movimiento->Query->cancel();
    for (QWidget *w : {static_cast<QWidget *>(f->Label1), static_cast<QWidget *>(f->DBEdit2),
                       static_cast<QWidget *>(f)}) {
        const int before = lookups;
        QTest::mouseDClick(w, Qt::LeftButton);
        EXPECT_EQ(lookups, before + 1);
    }
    // A frame with a form action runs that on its own double click.
    bool ran = false;
    ui::Action action("Hijos");
    action.onExecute = [&](ui::Action &) { ran = true; };
    f->SetFormAction(&action);
    const int before = lookups;
    QTest::mouseDClick(f, Qt::LeftButton);
    EXPECT_TRUE(ran);
    // The action takes the place of the lookup on that double click; the two do not both run.
    EXPECT_EQ(lookups, before);
}

TEST_F(LookupEditFrameTest, LeavingAnEmptiedCodeBoxGivesTheRecordItsCodeBack)
{
    // The description comes from the lookup query, which follows the record.
    movimiento = broker->getEntity("FrMovimientoQ", etMain);
    // Lookups are turned on for this entity before it opens; what SetUp turned on was for the
    // other one.
    movimiento->setShowLookups(true);
    movimiento->Open();
    TDEDBLookupEditFrame *f = frame();
    // NOMBREPERSONA is a field of QLookup here, so the description box has to listen to that
    // query's source, not to the record's.
    EXPECT_EQ(f->DBEdit2->dataSource(), movimiento->LookupSource);
    movimiento->Query->locate("NUMERO", 1);
    movimiento->Query->edit();
    ASSERT_EQ(f->Edit1->text(), "Ana García");
    // The test depends on real focus changes, which need an active window, so it waits up to a
    // minute for one.
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f, 60000));
    f->DBEdit1->setFocus();
    f->DBEdit1->selectAll();
    QTest::keyClick(f->DBEdit1, Qt::Key_Delete);
    // Tab leaves the box without the Enter that would look up an empty code, so the record must
    // not end up without its person.
    QTest::keyClick(f->DBEdit1, Qt::Key_Tab);
    EXPECT_EQ(value("PERSONA"), 1);
    movimiento->Query->cancel();
}

TEST_F(LookupEditFrameTest, ACodeOfZeroReadsEmptyOnlyWhileAFrameIsBound)
{
    data::Field *code = movimiento->Query->fieldByName("PERSONA");
    movimiento->Query->locate("NUMERO", 2);
    ASSERT_EQ(code->displayText(), "0");
    TDEDBLookupEditFrame *f = frame();
    // The frame changes the text that the field itself gives, so the blank is seen by whatever
    // displays the field, not just by DBEdit1.
    EXPECT_EQ(code->displayText(), "");
    EXPECT_EQ(f->DBEdit1->text(), "");
    // Unbinding gives the field its own text back. Just the display had changed, so the 0 shows
    // again.
    f->SetDataEntity(nullptr);
    EXPECT_EQ(code->displayText(), "0");
}

TEST_F(LookupEditFrameTest, FramesUnhookedInAnyOrderLeaveNoHandlerReachingThem)
{
    data::Field *code = movimiento->Query->fieldByName("PERSONA");
    movimiento->Query->locate("NUMERO", 2);
    // The second frame comes to a field and an entity that the first has already hooked, so
    // whichever goes first must not leave the other calling into it.
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "in the order they came" : "in the other order");
        bool ownState = false, ownText = false;
        // Both handlers are set before the frames come, so the frames have something to pass calls
        // on to and to put back.
        movimiento->OnDataSetChange = [&](TDataEntity *) { ownState = true; };
        code->onGetText = [&](data::Field &, QString &, bool) { ownText = true; };
        frame();
        frame();
        EXPECT_EQ(code->displayText(), "");
        // The blank of the frames wins, yet the handler that was there before them is still
        // called.
        EXPECT_TRUE(ownText);
        if (firstGoesFirst)
            frames.erase(frames.begin());
        else
            frames.pop_back();
        frames.clear();
        // The entity and the field call what they had, and nothing of the frames.
        ownText = false;
        // Starting an edit and cancelling it changes the state of the query, which sets off
        // OnDataSetChange.
        movimiento->Query->edit();
        movimiento->Query->cancel();
        EXPECT_TRUE(ownState);
        EXPECT_EQ(code->displayText(), "0");
        EXPECT_TRUE(ownText);
        // Both handlers capture locals of this round by reference, so they are taken off before
        // those go out of scope.
        movimiento->OnDataSetChange = nullptr;
        code->onGetText = nullptr;
    }
}

} // namespace

#include "LookupEditFrameTest.moc"
