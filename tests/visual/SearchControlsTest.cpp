// The search controls on their own: the value and operation each yields, Clear, when each gives
// its criterion, and how each keeps its criterion while the dataset edits a record.
#include "platform/data/Field.h"
#include "platform/db/WallClock.h"
#include "platform/ui/DateTimePicker.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/SearchFixture.h"
#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DERadioSearch.h"
#include "visual/search/DESearchEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

using namespace tolvana;

namespace {

// Counts the criteria a control gives.
struct Fired
{
    int count = 0;
    QObject *sender = nullptr;
    IDESearch::TSearchEvent handler()
    {
        // The handler points at this Fired, so a test can reset count between steps without
        // installing it again. The object must stay where it is while a control may still call the
        // handler.
        return [this](QObject *Sender) {
            ++count;
            sender = Sender;
        };
    }
};

} // namespace

// The value and the operation are derived together from the criteria: LIKE appends one "%", OLIKE
// puts one on each side and is reported as LIKE, and no criteria means "=". Empty text stays empty
// instead of turning into "%" or "%%". The value remains text even for ">=", where "7" is not made
// a number.
TEST(SearchControls, TheTextBoxYieldsItsTextShapedByTheOperation)
{
    struct Case
    {
        QString criteria, text;
        QVariant value;
        QString operation;
    } cases[] = {
        {"", "GAR", "GAR", "="},
        {"=", "GAR", "GAR", "="},
        {"LIKE", "GAR", "GAR%", "LIKE"},
        // The database has no OLIKE: the "%" on both sides make it a LIKE.
        {"OLIKE", "GAR", "%GAR%", "LIKE"},
        {"olike", "GAR", "%GAR%", "LIKE"},
        {"=", "", "", "="},
        {"LIKE", "", "", "LIKE"},
        {"OLIKE", "", "", "LIKE"},
        {">=", "7", "7", ">="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.criteria + " " + c.text).toStdString());
        TDESearchEdit edit;
        edit.setSearchCriteria(c.criteria);
        edit.setText(c.text);
        EXPECT_EQ(edit.GetValue(), c.value);
        EXPECT_EQ(edit.GetOperation(), c.operation);
        // The criteria read back exactly as set, so "olike" stays in lower case although the
        // operation is LIKE.
        EXPECT_EQ(edit.SearchCriteria(), c.criteria);
        edit.Clear();
        EXPECT_EQ(edit.GetValue().toString(), "");
    }
}

TEST(SearchControls, TheRadioGroupYieldsTheValueAtItsChoice)
{
    TDERadioSearch radio;
    radio.setItems({"Activos", "Inactivos", "Todos"});
    radio.setValues({"1", "0"});
    struct Case
    {
        int index;
        QVariant value;
    } cases[] = {{0, "1"}, {1, "0"}, {2, QVariant()}, {-1, QVariant()}, {7, QVariant()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        radio.setItemIndex(c.index);
        EXPECT_EQ(radio.GetValue(), c.value);
    }
    radio.setItemIndex(1);
    radio.Clear();
    EXPECT_EQ(radio.ItemIndex(), -1);
    EXPECT_EQ(radio.GetValue(), QVariant());
    // The buttons are checked apart from ItemIndex, since an index of -1 alone would not show that
    // the visible choice is gone too.
    for (QRadioButton *b : radio.buttons())
        EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(radio.GetOperation(), "=");
}

// A state whose text is empty yields a null value, not an empty string: with "CURRENT_DATE" and ""
// an unticked box gives no value. The partial state gives none even when both texts are set.
TEST(SearchControls, TheCheckBoxYieldsTheTextOfItsState)
{
    struct Case
    {
        QString trueValue, falseValue;
        Qt::CheckState state;
        QVariant value;
    } cases[] = {
        {"S", "N", Qt::Checked, "S"},
        {"S", "N", Qt::Unchecked, "N"},
        {"S", "N", Qt::PartiallyChecked, QVariant()},
        {"CURRENT_DATE", "", Qt::Checked, "CURRENT_DATE"},
        {"CURRENT_DATE", "", Qt::Unchecked, QVariant()},
        {"", "N", Qt::Checked, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.trueValue + "/" + c.falseValue).toStdString() + " " +
                     std::to_string(c.state));
        TDECheckBoxSearch box;
        box.setTristate(true);
        box.setTrueValue(c.trueValue);
        box.setFalseValue(c.falseValue);
        box.setCheckState(c.state);
        EXPECT_EQ(box.GetValue(), c.value);
        // Clear unticks the box and does not choose the partial state, so a box with "N" as its
        // false value still yields "N" afterwards.
        box.Clear();
        EXPECT_EQ(box.checkState(), Qt::Unchecked);
    }
    TDECheckBoxSearch box;
    box.setSearchCriteria(">");
    EXPECT_EQ(box.GetOperation(), ">");
}

// A date is yielded as a whole day number and a time as a fraction of a day: 15/03/2024 is 45366
// and 10:30 is 10.5 / 24 = 0.4375. For dates, "<=" and ">" move to the next day and change
// operation, so "<=" on 45366 becomes "<" 45367. Times keep their operation, and no criteria means
// ">=". An unticked picker has a null value but still reports its operation.
TEST(SearchControls, ThePickersYieldDateNumbers)
{
    // The 10:30 is there to show that the date kind drops it while the time kind uses nothing
    // else.
    const QDateTime at = db::wallClock(QDate(2024, 3, 15), QTime(10, 30));
    struct Case
    {
        TDEDateTimeSearch::TDateTimeKind kind;
        QString criteria;
        bool ticked;
        QVariant value;
        QString operation;
    } cases[] = {
        {TDEDateTimeSearch::dtkDate, "", true, qint64(45366), ">="},
        {TDEDateTimeSearch::dtkDate, ">=", true, qint64(45366), ">="},
        {TDEDateTimeSearch::dtkDate, "=", true, qint64(45366), "="},
        {TDEDateTimeSearch::dtkDate, "<", true, qint64(45366), "<"},
        // A day's last records are in "up to" it, and out of "after" it.
        {TDEDateTimeSearch::dtkDate, "<=", true, qint64(45367), "<"},
        {TDEDateTimeSearch::dtkDate, ">", true, qint64(45367), ">="},
        {TDEDateTimeSearch::dtkDate, ">=", false, QVariant(), ">="},
        {TDEDateTimeSearch::dtkTime, ">=", true, 0.4375, ">="},
        {TDEDateTimeSearch::dtkTime, "<=", true, 0.4375, "<="},
        {TDEDateTimeSearch::dtkTime, ">=", false, QVariant(), ">="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.kind) + " " + c.criteria).toStdString());
        TDEDateTimeSearch picker(nullptr, c.kind);
        picker.setSearchCriteria(c.criteria);
        picker.setDateTime(at);
        picker.setChecked(c.ticked);
        EXPECT_EQ(picker.GetValue(), c.value);
        EXPECT_EQ(picker.GetOperation(), c.operation);
        // Ticked again so that the null value below is the work of Clear and not of a case that
        // was already unticked.
        picker.setChecked(true);
        picker.Clear();
        EXPECT_EQ(picker.GetValue(), QVariant());
    }
}

// Each block first installs a handler and then counts: Enter for the text box, a choice for the
// radio group, a change of state for the check box, and a tick or a change of date for the picker.
// The counts are cumulative within a block, so inserting a step shifts the expectations after it.
TEST(SearchControls, EachGivesItsCriterionOnItsOwnGesture)
{
    {
        TDESearchEdit edit;
        edit.show();
        Fired fired;
        QTest::keyClicks(&edit, "GAR");
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(fired.count, 0) << "no handler yet";
        edit.SetOnSearch(fired.handler());
        QTest::keyClick(&edit, Qt::Key_A);
        EXPECT_EQ(fired.count, 0) << "typing is no criterion";
        QTest::keyClick(&edit, Qt::Key_Return);
        // The keypad's Enter is a different key from Return, and each must give one criterion.
        QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(fired.count, 2);
        EXPECT_EQ(fired.sender, &edit);
        EXPECT_EQ(edit.text(), "GARa");
    }
    {
        TDERadioSearch radio;
        radio.setItems({"Uno", "Dos"});
        radio.setValues({"1", "2"});
        radio.show();
        Fired fired;
        radio.SetOnSearch(fired.handler());
        QTest::mouseClick(radio.buttons().at(1), Qt::LeftButton);
        EXPECT_EQ(fired.count, 1);
        EXPECT_EQ(radio.GetValue(), "2");
        // From the keyboard: an arrow chooses the next item.
        QApplication::setActiveWindow(&radio);
        // The group was made the active window first because a button only gets the keyboard focus
        // inside an active window.
        radio.buttons().at(1)->setFocus();
        QTest::keyClick(radio.buttons().at(1), Qt::Key_Up);
        EXPECT_EQ(fired.count, 2);
        EXPECT_EQ(radio.GetValue(), "1");
        QTest::keyClick(radio.buttons().at(0), Qt::Key_Down);
        EXPECT_EQ(fired.count, 3);
        // Mouse and arrow keys are both tried, as each could move the choice by its own route. The
        // count stays at 3 and the second item stays chosen.
        radio.setReadOnly(true);
        QTest::mouseClick(radio.buttons().at(0), Qt::LeftButton);
        QTest::keyClick(radio.buttons().at(1), Qt::Key_Up);
        EXPECT_EQ(fired.count, 3) << "a read-only group keeps its choice";
        EXPECT_EQ(radio.ItemIndex(), 1);
        EXPECT_TRUE(radio.buttons().at(1)->isChecked());
        EXPECT_FALSE(radio.buttons().at(0)->isChecked());
    }
    {
        TDECheckBoxSearch box;
        box.show();
        Fired fired;
        box.SetOnSearch(fired.handler());
        // The click lands near the left edge, on the indicator; a box without a label does not
        // react across its whole width.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(4, box.height() / 2));
        QTest::keyClick(&box, Qt::Key_Space);
        EXPECT_EQ(fired.count, 2);
        // The click and the space bar have left the box unticked. It is ticked here so that Clear
        // has a state to change: one criterion for the tick and one for Clear take the count from
        // 2 to 4.
        box.setChecked(true);
        box.Clear();
        EXPECT_EQ(fired.count, 4) << "every change of its state, Clear's too";
    }
    {
        TDEDateTimeSearch picker;
        picker.show();
        Fired fired;
        picker.SetOnSearch(fired.handler());
        picker.setDateTime(db::wallClock(QDate(2024, 3, 15)));
        picker.Clear();
        EXPECT_EQ(fired.count, 0) << "the program's own changes are no criterion";
        // Clear has left the picker without a date, so there is nothing to search for yet.
        picker.checkBox()->click();
        EXPECT_EQ(fired.count, 0) << "a tick on the date 0 gives nothing";
        picker.setDateTime(db::wallClock(QDate(2024, 3, 15)));
        // Two clicks give two criteria and put the tick back where it was, which leaves the picker
        // with a value for the next step.
        picker.checkBox()->click();
        picker.checkBox()->click();
        EXPECT_EQ(fired.count, 2) << "each tick";
        // Starting from 1, the 2 expected below means that the step gave exactly one criterion.
        fired.count = 1;
        // What the arrow keys do: the day a step up.
        picker.picker()->setCurrentSection(QDateTimeEdit::DaySection);
        // stepBy moves the current section, so the day has to be selected first. One step takes
        // 15/03 to 16/03, from 45366 to 45367.
        picker.picker()->stepBy(1);
        EXPECT_EQ(picker.GetValue(), qint64(45367));
        EXPECT_EQ(fired.count, 2) << "a change of the date";
        picker.Clear();
        // Changing the operation right after Clear gives a criterion, from 2 to 3. The later
        // change to ">=", made with a date set, adds none.
        picker.setSearchCriteria("<=");
        EXPECT_EQ(fired.count, 3) << "a new operation with no date";
        picker.setDateTime(db::wallClock(QDate(2024, 3, 15)));
        picker.setSearchCriteria(">=");
        EXPECT_EQ(fired.count, 3);
    }
}

namespace tolvana::test {

class SearchControlsWhileEditing : public SearchFixture
{
};

// The controls follow the state of the dataset behind their source: both edit and insert lock
// them, and cancel releases them. The text box and the radio group become read-only, while the
// check box and the picker are disabled.
TEST_F(SearchControlsWhileEditing, NoCriterionChangesWhileARecordIsEdited)
{
    TDESearchEdit edit;
    TDERadioSearch radio;
    TDECheckBoxSearch box;
    TDEDateTimeSearch picker;
    radio.setItems({"Uno"});
    const QList<IDESearch *> all = {&edit, &radio, &box, &picker};
    for (IDESearch *c : all) {
        c->SetDataSource(socios->Source);
        c->SetDataField("NOMBRE");
        EXPECT_EQ(c->GetField(), socios->Query->fieldByName("NOMBRE"));
        EXPECT_EQ(c->GetDataSource(), socios->Source);
        EXPECT_EQ(c->GetDataField(), "NOMBRE");
    }
    // Reads the controls afresh on each call, in the same order as the list above; true means
    // locked.
    auto locked = [&] {
        return QList<bool>{edit.isReadOnly(), radio.ReadOnly(), !box.isEnabled(),
                           !picker.isEnabled()};
    };
    const QList<bool> none = {false, false, false, false};
    const QList<bool> every = {true, true, true, true};
    EXPECT_EQ(locked(), none);
    socios->Query->edit();
    EXPECT_EQ(locked(), every);
    socios->Query->cancel();
    EXPECT_EQ(locked(), none);
    socios->Query->insert();
    EXPECT_EQ(locked(), every);
    socios->Query->cancel();
    EXPECT_EQ(locked(), none);

    // Typing in the locked box changes nothing, and Enter gives no criterion.
    edit.show();
    Fired fired;
    edit.SetOnSearch(fired.handler());
    socios->Query->edit();
    QTest::keyClicks(&edit, "GAR");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(fired.count, 0);
    socios->Query->cancel();
    // The same key now gives a criterion, which shows that the zero above came from the lock and
    // not from the handler.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(fired.count, 1);

    // A missing field, and no source at all, give none.
    edit.SetDataField("NOEXISTE");
    EXPECT_EQ(edit.GetField(), nullptr);
    // With no source even a field name that exists has nothing to be looked up in.
    edit.SetDataSource(nullptr);
    edit.SetDataField("NOMBRE");
    EXPECT_EQ(edit.GetField(), nullptr);
}

// The source is destroyed at the end of the inner block while the box lives on. The box must then
// report no source and no field instead of keeping a dangling pointer.
TEST_F(SearchControlsWhileEditing, TheSourceMayGoFirst)
{
    TDESearchEdit edit;
    {
        TDEDataSource source;
        source.setDataset(socios->Query);
        edit.SetDataSource(&source);
        edit.SetDataField("NOMBRE");
        EXPECT_NE(edit.GetField(), nullptr);
    }
    EXPECT_EQ(edit.GetDataSource(), nullptr);
    EXPECT_EQ(edit.GetField(), nullptr);
}

// The check has two stages. While typing, single characters the field's type cannot use are
// dropped: "1a2.3b" becomes "123" for NUMERO, and "61,5e2x" loses its "x" for PESO. That stage
// does not judge the order, so "-45+" stays; the whole text is judged on Enter.
TEST_F(SearchControlsWhileEditing, TheBoxRefusesWhatItsFieldCannotHold)
{
    TDESearchEdit edit;
    edit.SetDataSource(socios->Source);
    edit.show();
    Fired fired;
    edit.SetOnSearch(fired.handler());
    struct Case
    {
        const char *field;
        QString typed, kept;
    } cases[] = {
        {"NUMERO", "1a2.3b", "123"},          {"NUMERO", "-45+", "-45+"},
        {"PESO", "61,5e2x", "61,5e2"},        {"NOMBRE", "O'Brien; --", "O'Brien; --"},
        {"ALTA", "15/03/2024", "15/03/2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        edit.SetDataField(c.field);
        // Emptied for each case, or the text kept from the one before would be joined to the new
        // keys.
        edit.clear();
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.text(), c.kept);
    }

    // A whole value the field cannot take is refused with words, and gives no criterion.
    struct Whole
    {
        const char *field;
        QString text;
        bool refused;
    } wholes[] = {
        {"NUMERO", "1.2.3", true},    {"NUMERO", "--5", true}, {"PESO", "1,2,3", true},
        {"ALTA", "32/13/2024", true}, {"NUMERO", "12", false}, {"PESO", "61,5", false},
        {"NOMBRE", "1.2.3", false},   {"NUMERO", "", false},
    };
    for (const Whole &w : wholes) {
        SCOPED_TRACE((QString(w.field) + " " + w.text).toStdString());
        edit.SetDataField(w.field);
        // setText goes past the filter on typed keys, so "1.2.3" can reach an integer field and be
        // left for the check on Enter. Empty text is not refused and does give a criterion.
        edit.setText(w.text);
        fired.count = 0;
        const QStringList boxes =
            messageBoxesShownBy([&] { QTest::keyClick(&edit, Qt::Key_Return); });
        if (w.refused) {
            // Stops the test here if there is no box, since the next check reads boxes[0].
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains("«" + w.text + "» no es un valor válido"))
                << boxes[0].toStdString();
            EXPECT_EQ(fired.count, 0);
            EXPECT_EQ(edit.text(), w.text) << "left to be corrected";
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(fired.count, 1);
        }
    }
}

// A limit of 40 on NOMBRE is dropped to 0, a shorter one of 10 is kept, and PESO, which is not a
// text field, keeps its 40.
TEST_F(SearchControlsWhileEditing, ALimitAsLongAsTheTextFieldIsDropped)
{
    struct Case
    {
        int limit;
        const char *field;
        int kept;
    } cases[] = {{40, "NOMBRE", 0}, {10, "NOMBRE", 10}, {40, "PESO", 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + c.field);
        TDESearchEdit edit;
        edit.setMaxLength(c.limit);
        edit.SetDataSource(socios->Source);
        edit.SetDataField(c.field);
        // The limit was set before the box was bound; the dataset is reopened with the binding in
        // place before the result is read.
        socios->Close();
        socios->Open();
        EXPECT_EQ(edit.MaxLength(), c.kept);
    }
    // Bound to another field: the limit is looked at for the one it leaves.
    TDESearchEdit edit;
    edit.SetDataSource(socios->Source);
    edit.SetDataField("NOMBRE");
    edit.setMaxLength(40);
    // The 0 comes from NOMBRE, the field being left: bound to PESO from the start, the same limit
    // of 40 would have been kept.
    edit.SetDataField("PESO");
    EXPECT_EQ(edit.MaxLength(), 0);
}

} // namespace tolvana::test
