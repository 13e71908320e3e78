// The code box and its frame, resolving codes and descriptions against a lookup entity on a real
// database.
#include "platform/data/Field.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/SearchFixture.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

using namespace tolvana;

namespace tolvana::test {

namespace {

// What the code box told, in order.
struct Told
{
    QStringList events;
    // Each handler writes to this object through the captured pointer, so it must stay in place as
    // long as the box can fire.
    void listen(TDESearchLookup &box)
    {
        box.OnFound = [this](QObject *) { events << "found"; };
        box.OnFail = [this](QObject *) { events << "fail"; };
        box.OnLookup = [this](QObject *) { events << "lookup"; };
        box.SetOnSearch([this](QObject *) { events << "search"; });
    }
};

} // namespace

// Puts a frame and its code box over the members' entity, which serves both as the data source and
// as the lookup. box points into frame and is valid only until TearDown resets it.
class SearchLookupTest : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        frame = std::make_unique<TDESearchLookupFrame>();
        box = frame->SearchLookup;
        box->SetDataSource(socios->Source);
        box->SetDataField("NUMERO");
        box->setLookupEntity(socios);
        box->setLookupKeyField("NUMERO");
        box->setLookupSearchField("NOMBRE");
        frame->show();
        // listen fills all four slots; the two assignments below then replace its found and fail
        // handlers, while lookup and search stay as set here.
        told.listen(*box);
        // The frame's own handlers stay: the tests' are added after them.
        box->OnFound = [this](QObject *s) {
            frame->SearchLookupFound(s);
            told.events << "found";
        };
        box->OnFail = [this](QObject *s) {
            frame->SearchLookupFail(s);
            told.events << "fail";
        };
    }
    void TearDown() override
    {
        // The picker is installed for the whole program and not on the box. Left in place, one
        // that captures a test's locals could be called after that test has ended.
        setSearchLookupPicker({});
        // The frame goes before the base teardown, while the entity its box is bound to still
        // exists.
        frame.reset();
        SearchFixture::TearDown();
    }
    // Types the code key by key into an emptied box. The events are cleared just before Enter, so
    // the list holds only what Enter caused.
    void enterCode(const QString &code)
    {
        box->clear();
        QTest::keyClicks(box, code);
        told.events.clear();
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::unique_ptr<TDESearchLookupFrame> frame;
    TDESearchLookup *box = nullptr;
    Told told;
};

TEST_F(SearchLookupTest, EnterResolvesTheCode)
{
    enterCode("3");
    EXPECT_EQ(told.events, QStringList({"found", "search"}));
    EXPECT_EQ(box->text(), "3");
    EXPECT_EQ(box->KeyValue().toInt(), 3);
    EXPECT_EQ(box->SearchValue().toString(), "PEREZ GARCIA, LUIS");
    EXPECT_EQ(frame->SearchEdit->text(), "PEREZ GARCIA, LUIS");
    EXPECT_EQ(box->GetValue().toString(), "3");

    // A second Enter on the resolved code gives the criterion again; a third resolves again.
    told.events.clear();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(told.events, QStringList({"search"}));
    QTest::keyClick(box, Qt::Key_Return);
    // The list was cleared once for both keys: the first search is the second Enter's, and found
    // with search belongs to the third.
    EXPECT_EQ(told.events, QStringList({"search", "found", "search"}));
}

TEST_F(SearchLookupTest, ACodeNotFoundEmptiesBothBoxes)
{
    // A code that resolves comes first, so that there is an earlier key: the three failures below
    // must empty the texts and the value yet leave KeyValue at 2.
    enterCode("2");
    // Pasted between quotes, the last code would read '2' OR '1'='1' and hold for every row; it
    // has to fail like any unknown code.
    for (const QString &code : {QString("99"), QString(""), QString("2' OR '1'='1")}) {
        SCOPED_TRACE(code.toStdString());
        enterCode(code);
        EXPECT_EQ(told.events, QStringList({"fail", "search"}));
        EXPECT_EQ(box->text(), "");
        EXPECT_EQ(box->GetValue().toString(), "");
        EXPECT_EQ(box->SearchValue(), QVariant());
        EXPECT_EQ(box->KeyValue().toInt(), 2) << "the last key found stays";
        EXPECT_EQ(frame->SearchEdit->text(), "");
    }
}

TEST_F(SearchLookupTest, ADescriptionIsFoundExactlyOrByItsBeginning)
{
    // The partial match needs the description in the entity's sort.
    socios->setSortGroup(1);
    // An invalid key marks a description that must not be found. O'BRIEN, JUAN is a whole
    // description with a quote in it, ruiz matches by its beginning in another letter case, and
    // PEREZ is the start of row 3.
    struct Case
    {
        QString typed;
        QVariant key;
        QString description;
    } cases[] = {
        {"O'BRIEN, JUAN", 2, "O'BRIEN, JUAN"},
        {"ruiz", 4, "RUIZ, MARTA"},
        {"PEREZ", 3, "PEREZ GARCIA, LUIS"},
        {"ZZZ", QVariant(), ""},
        {"", QVariant(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        frame->SearchEdit->setText(c.typed);
        told.events.clear();
        QTest::keyClick(frame->SearchEdit, Qt::Key_Return);
        if (c.key.isValid()) {
            EXPECT_EQ(told.events, QStringList({"found", "search"}));
            EXPECT_EQ(box->text(), c.key.toString());
            EXPECT_EQ(box->SearchValue().toString(), c.description);
        } else {
            EXPECT_EQ(told.events, QStringList({"fail", "search"}));
            EXPECT_EQ(box->text(), "");
        }
        EXPECT_EQ(frame->SearchEdit->text(), c.description);
    }
}

TEST_F(SearchLookupTest, TheListIsPickedFromThroughTheInstalledPicker)
{
    box->setText("1");
    // With no picker nothing is picked.
    told.events.clear();
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(told.events, QStringList({"lookup"}));
    EXPECT_EQ(box->text(), "1");

    QWidget *asked = nullptr;
    // The picker answers in two ways: Locate leaves the entity on the chosen row, and the returned
    // value says whether one was chosen. The box gets no code from it directly, so the 4 must come
    // from the entity's position.
    setSearchLookupPicker([&](TDataEntity *entity, QWidget *parent) {
        asked = parent;
        TFieldMatchList m;
        m.Add(entity->Query->fieldByName("NUMERO"), 4);
        return entity->Locate(m);
    });
    struct Gesture
    {
        const char *name;
        std::function<void()> run;
    } gestures[] = {
        {"Ctrl+Enter in the code box",
         [&] { QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier); }},
        {"a double click in the code box", [&] { QTest::mouseDClick(box, Qt::LeftButton); }},
        {"Ctrl+Enter in the description box",
         [&] { QTest::keyClick(frame->SearchEdit, Qt::Key_Return, Qt::ControlModifier); }},
        {"a double click in the description box",
         [&] { QTest::mouseDClick(frame->SearchEdit, Qt::LeftButton); }},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        // Both boxes go back to a state unlike the picked row, so 4 and RUIZ, MARTA can only come
        // from this round's gesture.
        box->setText("1");
        frame->SearchEdit->clear();
        told.events.clear();
        asked = nullptr;
        g.run();
        // The parent handed to the picker is the code box, even when the gesture was made in the
        // description box.
        EXPECT_EQ(asked, box);
        EXPECT_EQ(told.events, QStringList({"lookup", "found", "search"}));
        EXPECT_EQ(box->text(), "4");
        EXPECT_EQ(frame->SearchEdit->text(), "RUIZ, MARTA");
    }

    // Nothing picked: nothing changes.
    setSearchLookupPicker([](TDataEntity *, QWidget *) { return false; });
    told.events.clear();
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(told.events, QStringList({"lookup"}));
    EXPECT_EQ(box->text(), "4");
}

TEST_F(SearchLookupTest, WithoutALookupEntityEnterOnlyFailsAnEmptyBox)
{
    box->setLookupEntity(nullptr);
    // With no entity to ask, a typed code stays as it is and tells nothing; an empty box fails
    // without any lookup.
    enterCode("3");
    EXPECT_TRUE(told.events.isEmpty());
    EXPECT_EQ(box->text(), "3");
    enterCode("");
    EXPECT_EQ(told.events, QStringList({"fail", "search"}));
}

TEST_F(SearchLookupTest, NothingIsResolvedWhileARecordIsEdited)
{
    int picked = 0;
    // Reports a pick from its first call on, as ++picked is then 1. A picked still at 0 at the end
    // shows that it was not called.
    setSearchLookupPicker([&](TDataEntity *, QWidget *) { return ++picked > 0; });
    enterCode("3");
    // A code typed but not given gives way to the one in force as the record is edited: a new
    // record takes its defaults from the criterion in force, which the box shows.
    box->setText("2");
    socios->Query->edit();
    told.events.clear();
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    QTest::mouseDClick(box, Qt::LeftButton);
    // setText changes a QLineEdit even while it is read-only, so Enter is also tried on a
    // description that was never resolved.
    frame->SearchEdit->setText("RUIZ");
    QTest::keyClick(frame->SearchEdit, Qt::Key_Return);
    EXPECT_TRUE(told.events.isEmpty());
    EXPECT_TRUE(frame->SearchEdit->isReadOnly());
    EXPECT_EQ(picked, 0);
    EXPECT_EQ(box->text(), "3");
    socios->Query->cancel();
    EXPECT_FALSE(frame->SearchEdit->isReadOnly());
    // The list is still empty from the check above. This Enter tells found as well as search, so
    // the code is looked up again after the edit and not just given again.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(told.events, QStringList({"found", "search"}));
}

TEST_F(SearchLookupTest, LeavingEitherBoxShowsTheDescriptionInForce)
{
    enterCode("1");
    for (QWidget *left : {static_cast<QWidget *>(frame->SearchEdit), static_cast<QWidget *>(box)}) {
        frame->SearchEdit->setText("algo escrito");
        // The event is sent straight to the widget and handled before sendEvent returns, so the
        // test does not depend on which window has the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(left, &out);
        EXPECT_EQ(frame->SearchEdit->text(), "GARCIA, ANA");
    }
}

} // namespace tolvana::test
