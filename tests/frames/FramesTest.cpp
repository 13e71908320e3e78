/*
 * Drives the data-bound frames with key presses, mouse clicks and direct calls, and checks what
 * reaches the controls, the fields and the table. Before each test the fixture fills a table with
 * two records, opens an entity over it and binds one frame per Kind to its own field, all in one
 * shown window. The frames' handlers count by Kind the Enter and Esc they hand over, and the tests
 * read those counts beside the control texts. Keys go to whatever has focus, so a test moves focus
 * before it types.
 */
#include "frames/DEFrames.h"
#include "platform/data/DataError.h"
#include "platform/db/WallClock.h"
#include "platform/ui/DataControl.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace tolvana;
using db::FieldType;

namespace {

// Entity over Ficha with one field for each kind of frame, plus the key. The declared sizes matter
// to the tests: 20 for NOTAS and 10 for TIPO are where typing stops, and they match the columns
// created in SetUp.
class TEntidadFicha : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadFicha)
public:
    explicit TEntidadFicha(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,nombre,notas,activa,dia,tipo,alta,categoria FROM Ficha"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
        auto *nombre = Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 10);
        nombre->setDisplayLabel("Nombre");
        // Required, so the frame's caption comes out underlined; CaptionFollowsTheField checks the
        // mark and then takes the requirement away.
        nombre->setRequired(true);
        Query->addField("NOTAS", FieldType::VarChar, data::FieldKind::Data, 20)
            ->setDisplayLabel("Notas");
        Query->addField("ACTIVA", FieldType::VarChar, data::FieldKind::Data, 1)
            ->setDisplayLabel("Activa");
        Query->addField("DIA", FieldType::Integer)->setDisplayLabel("Día");
        Query->addField("TIPO", FieldType::VarChar, data::FieldKind::Data, 10)
            ->setDisplayLabel("Tipo");
        Query->addField("ALTA", FieldType::Timestamp)->setDisplayLabel("Alta");
        Query->addField("CATEGORIA", FieldType::VarChar, data::FieldKind::Data, 2)
            ->setDisplayLabel("Categoría");
        // The row is found by :old_numero, and numero is not among the assigned columns, so a post
        // leaves the key as it was.
        ABMObject->setModifySql(
            {"UPDATE Ficha SET nombre = :nombre, notas = :notas, activa = :activa, dia = :dia, "
             "tipo = :tipo, alta = :alta, categoria = :categoria WHERE numero = :old_numero"});
    }
    static QString Clase() { return "Ficha"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadFicha)

enum class Kind { Edit, Memo, Check, Radio, Combo, DateTime, ComboValue };

// Labels a Kind in the failure traces and in the screenshot file names.
const char *nameOf(Kind k)
{
    // Indexed by the enum's value, so the order must follow Kind, and a new Kind needs its name
    // here or the read runs past the array.
    static const char *names[] = {"edit",  "memo",     "check",     "radio",
                                  "combo", "datetime", "combovalue"};
    return names[int(k)];
}

// The owner's window: counts the plain Enter and Esc that come up to it past a frame.
class OwnerWindow : public QWidget
{
public:
    int plainKeys = 0;

protected:
    // Counts first and then passes the event on, so QWidget still treats the key as it would in a
    // plain window.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (ui::isPlainKey(event, Qt::Key_Return) || ui::isPlainKey(event, Qt::Key_Escape))
            ++plainKeys;
        QWidget::keyPressEvent(event);
    }
};

// The frames are children of window, which is a member, so they normally live until the fixture
// object is destroyed, after TearDown. The raw frame pointers below own nothing.
class FramesTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Set just while a test runs: TearDown unsets it, so it does not stay in the environment
        // of the process for other tests.
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec(
            "CREATE TABLE Ficha (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(10) NOT NULL, "
            "notas VARCHAR(20), activa VARCHAR(1), dia INTEGER, tipo VARCHAR(10), alta TIMESTAMP, "
            "categoria VARCHAR(2))");
        transaction().commitRetaining();
        // Record 1 gives each control something to show: 3 is the last of the radio values and B
        // the second of the combo values.
        exec("INSERT INTO Ficha VALUES (1, 'Ana', 'Primera', '1', 3, 'Socio', '2024-03-05 "
             "10:15:00', 'B')");
        // Record 2 holds the edge cases: Nulls, a 0 for the unchecked box, and ZZ, which matches
        // none of the combo's values.
        exec("INSERT INTO Ficha VALUES (2, 'Luis', NULL, '0', NULL, NULL, NULL, 'ZZ')");
        transaction().commitRetaining();
        broker->addClass(TEntidadFicha::classRef());
        connectBroker();
        e = broker->getEntity("Ficha", etMain);
        // A failed assertion here ends SetUp; the test body is then skipped, while TearDown still
        // runs.
        ASSERT_NE(e, nullptr);
        e->Open();
        ASSERT_TRUE(e->Active());

        auto *layout = new QVBoxLayout(&window);
        edit = add<TDEDBEditFrame>(Kind::Edit, "NOMBRE");
        memo = add<TDEDBMemoFrame>(Kind::Memo, "NOTAS");
        memo->setMinimumHeight(80);
        check = add<TDECheckBoxFrame>(Kind::Check, "ACTIVA");
        // The column is text, so the box has to be told which strings stand for checked and
        // unchecked.
        check->DBCheckBox1->setValueChecked("1");
        check->DBCheckBox1->setValueUnchecked("0");
        radio = add<TDERadioGroupFrame>(Kind::Radio, "DIA");
        radio->DBRadioGroup1->setItems({"Lunes", "Martes", "Miércoles"});
        // Parallel to the items by position, not by number: a stored 2 selects Lunes, 1 selects
        // Martes and 3 selects Miércoles.
        radio->DBRadioGroup1->setValues({"2", "1", "3"});
        radio->setMinimumHeight(110);
        combo = add<TDEComboBoxFrame>(Kind::Combo, "TIPO");
        combo->DBComboBox1->addItems({"Socio", "Invitado"});
        dateTime = add<TDEDateTimeFrame>(Kind::DateTime, "ALTA");
        comboValue = add<TDEDBComboValueFrame>(Kind::ComboValue, "CATEGORIA");
        comboValue->SetItems({"Activo", "Baja"});
        comboValue->SetValues({"A", "B"});
        // QMap iterates by key, so the frames stack in the order of Kind. Binding comes last, when
        // the controls already have their items and values.
        for (TDEFrame *f : frames) {
            layout->addWidget(f);
            f->SetDataEntity(e);
        }
        window.resize(420, 520);
        window.show();
        // Without an active window QApplication::focusWidget() gives null, and key() would have
        // nothing to send to.
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        EntityFixture::TearDown();
    }

    // Makes a frame as a child of window, names its field at index 0 and files it under its Kind.
    // The handlers capture the Kind, so a count tells which frame let the key go.
    template <typename F> F *add(Kind k, const char *field)
    {
        auto *f = new F(&window);
        f->SetDataField(0, field);
        f->OnReturn = [this, k](TDEFrame *) { returns[k]++; };
        f->OnEscape = [this, k](TDEFrame *) { escapes[k]++; };
        frames[k] = f;
        return f;
    }
    data::Field *field(const char *name) { return e->Query->fieldByName(name); }
    QWidget *focused() { return QApplication::focusWidget(); }
    // Lets the frame choose which of its controls takes focus, then checks that focus landed
    // inside the frame. The assertion leaves just this helper: the calling test goes on after a
    // failure.
    void into(TDEFrame *f)
    {
        f->SetFocus();
        ASSERT_TRUE(f->isAncestorOf(focused())) << f->metaObject()->className();
    }
    // The target is looked up at each press, so a key that moves focus changes where the next one
    // goes.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(focused(), Qt::Key(k), mods);
    }

    TDataEntity *e = nullptr;
    OwnerWindow window;
    QMap<Kind, TDEFrame *> frames;
    // operator[] creates a missing count at zero, so clear() resets all kinds at once and reading
    // an untouched one gives 0.
    QMap<Kind, int> returns, escapes;
    TDEDBEditFrame *edit = nullptr;
    TDEDBMemoFrame *memo = nullptr;
    TDECheckBoxFrame *check = nullptr;
    TDERadioGroupFrame *radio = nullptr;
    TDEComboBoxFrame *combo = nullptr;
    TDEDateTimeFrame *dateTime = nullptr;
    TDEDBComboValueFrame *comboValue = nullptr;
};

TEST_F(FramesTest, EachFrameShowsItsField)
{
    EXPECT_EQ(edit->DBEdit1->text(), "Ana");
    EXPECT_EQ(memo->DBMemo1->toPlainText(), "Primera");
    EXPECT_TRUE(check->DBCheckBox1->isChecked());
    // The stored 3 is third in the values {2, 1, 3}, so the index is 2.
    EXPECT_EQ(radio->DBRadioGroup1->itemIndex(), 2);
    EXPECT_EQ(combo->DBComboBox1->currentText(), "Socio");
    // One Timestamp feeds both pickers: the date part here, the hours and minutes in the other.
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), "05/03/2024");
    EXPECT_EQ(dateTime->DBDTPHora->shownText(), "10:15");
    EXPECT_EQ(comboValue->DBIndirectComboBox1->currentText(), "Baja");

    // The second record: empty and unknown values.
    e->Query->next();
    EXPECT_FALSE(check->DBCheckBox1->isChecked());
    EXPECT_EQ(radio->DBRadioGroup1->itemIndex(), -1);
    // A Null leaves the blanks of the date format, while the time picker reads midnight, with a
    // one-digit hour.
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), "  /  /    ");
    EXPECT_EQ(dateTime->DBDTPHora->shownText(), "0:00");
    EXPECT_EQ(comboValue->DBIndirectComboBox1->currentIndex(), -1); // "ZZ" is not among the values

    // Back to the first record, so that the pictures show filled controls.
    e->Query->first();
    for (auto it = frames.begin(); it != frames.end(); ++it)
        EXPECT_TRUE(it.value()->grab().save(
            test::screenshotPath(QString("frame_%1.png").arg(nameOf(it.key())))));
}

TEST_F(FramesTest, CaptionFollowsTheField)
{
    struct Case
    {
        Kind kind;
        const char *caption;
        bool underlined;
        // Width expected while the caption fits its 60 pixels. For controls at fixed places it is
        // left edge plus width plus 4: the date-and-time frame needs 184 + 97 + 4 = 285.
        int minWidth;
    } cases[] = {
        {Kind::Edit, "Nombre", true, 10 + 68},
        {Kind::Memo, "Notas", false, 20 + 68},
        // Controls at fixed places: the room they take (the pickers, the combo, the box).
        {Kind::DateTime, "Alta", false, 184 + 97 + 4},
        {Kind::ComboValue, "Categoría", false, 80 + 145 + 4},
        {Kind::Combo, "Tipo", false, 66 + 145 + 4},
        {Kind::Check, "Activa", false, 72 + 97 + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        EXPECT_EQ(frames[c.kind]->Label1->text(), c.caption);
        EXPECT_EQ(frames[c.kind]->Label1->font().underline(), c.underlined);
        // The whole caption shows: a caption wider than its designed 60 pixels pushes the
        // controls, and the frame's minimum width, right by what it takes beyond them.
        const QLabel *label = frames[c.kind]->Label1;
        // A caption 75 pixels wide is 15 beyond, so the date-and-time frame would need 285 + 15 =
        // 300. The memo's caption sits above its control and pushes nothing.
        const int beyond = c.kind == Kind::Memo ? 0 : qMax(0, label->width() - 60);
        if (c.kind != Kind::Memo) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
        EXPECT_EQ(frames[c.kind]->minimumWidth(), c.minWidth + beyond);
    }
    // Bound again to a field no longer required: the mark goes.
    field("NOMBRE")->setRequired(false);
    // The changed flag is followed by a new binding, which is when the caption is brought up to
    // date.
    edit->SetDataEntity(e);
    EXPECT_FALSE(edit->Label1->font().underline());
    // Unbound: the caption stays, the control shows nothing.
    edit->SetDataEntity(nullptr);
    EXPECT_EQ(edit->Label1->text(), "Nombre");
    EXPECT_EQ(edit->DBEdit1->text(), "");
    // Index 0 lost its field on unbinding and index 1 never had one; both answer null instead of
    // failing.
    EXPECT_EQ(edit->getField(0), nullptr);
    EXPECT_EQ(edit->getField(1), nullptr);
    EXPECT_EQ(edit->getDataField(1), "");
}

// The date-and-time frame asks for the room of the pickers it shows, whichever a form hides, shows
// again or moves (the time alone where the date would be).
TEST_F(FramesTest, TheDateTimeFrameAsksForTheRoomOfItsShownPickers)
{
    // A label long enough to outgrow 60 pixels. The assertion on beyond makes sure that a pushed
    // layout is what gets measured.
    field("ALTA")->setDisplayLabel("Fecha de Inscripción");
    dateTime->SetDataEntity(e);
    QCoreApplication::processEvents();
    const int beyond = qMax(0, dateTime->Label1->width() - 60);
    ASSERT_GT(beyond, 0);
    // Taken before the steps run, because the last one hides the date picker and puts the time in
    // its place.
    const QRect date = dateTime->DBDTPFecha->geometry();
    struct Case
    {
        const char *name;
        std::function<void()> step;
        // Right edge of the rightmost shown picker before the caption's push: 72 + 106 = 178 for
        // the date alone, 184 + 97 = 281 once the time shows too.
        int right;
    } cases[] = {
        {"both", [] {}, 184 + 97},
        {"date alone", [&] { dateTime->DBDTPHora->hide(); }, 72 + 106},
        {"both again", [&] { dateTime->DBDTPHora->show(); }, 184 + 97},
        {"time alone at the date's place",
         [&] {
             dateTime->DBDTPFecha->hide();
             // Same left edge as the date but 30 pixels narrower: 106 - 30 = 76, the width
             // expected below.
             dateTime->DBDTPHora->setGeometry(date.adjusted(0, 0, -30, 0));
         },
         72 + 76},
    };
    // The steps add up: each starts from what the one before left, so the order of the cases
    // matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        // Lets pending layout events run before the widths are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dateTime->minimumWidth(), c.right + beyond + 4);
        EXPECT_GE(dateTime->width(), dateTime->minimumWidth());
    }
    EXPECT_TRUE(window.grab().save(test::screenshotPath("frame_datetime_caption_ancho.png")));
}

// Plain Enter and Esc go to the owner, except where a frame keeps them: the combo box keeps Esc
// and the combo with values keeps both.
TEST_F(FramesTest, EnterAndEscReachTheOwnerUnlessTheFrameKeepsThem)
{
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        // Whether a frame that keeps no key for itself hands this one over; the exceptions are
        // worked out in the loop. isReturn then picks which of the two counts to read.
        bool reaches;
        bool isReturn;
    } cases[] = {
        {"enter", Qt::Key_Return, Qt::NoModifier, true, true},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {"ctrl+enter", Qt::Key_Return, Qt::ControlModifier, false, true},
        {"shift+enter", Qt::Key_Return, Qt::ShiftModifier, false, true},
        {"esc", Qt::Key_Escape, Qt::NoModifier, true, false},
        {"shift+esc", Qt::Key_Escape, Qt::ShiftModifier, false, false},
    };
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(nameOf(it.key())) + " " + c.name);
            returns.clear();
            escapes.clear();
            into(it.value());
            key(c.key, c.mods);
            // Esc in the plain combo has both reaches and kept true, so 0 calls are expected;
            // Enter in the same combo is not kept and expects 1.
            const bool kept = it.key() == Kind::ComboValue ||
                              (it.key() == Kind::Combo && c.key == Qt::Key_Escape);
            EXPECT_EQ(c.isReturn ? returns[it.key()] : escapes[it.key()],
                      c.reaches && !kept ? 1 : 0);
            // Neither is handed to the owner by another way: the key stops at the frame.
            EXPECT_EQ(window.plainKeys, 0);
            // Reset so that a key that did get through is not counted again in the cases that
            // follow.
            window.plainKeys = 0;
        }
    }
}

TEST_F(FramesTest, WithoutHandlersTheControlKeepsTheKey)
{
    memo->OnReturn = nullptr;
    // The query has to be editing for the typed text to be written at the post below.
    e->Query->edit();
    into(memo);
    memo->DBMemo1->moveCursor(QTextCursor::End);
    // With no handler nothing takes Enter, so the memo breaks the line itself.
    key(Qt::Key_Return);
    key(Qt::Key_X);
    EXPECT_EQ(memo->DBMemo1->toPlainText(), "Primera\nx");
    // With the handler, Shift+Enter and Ctrl+Enter break the line, Enter goes on.
    memo->OnReturn = [this](TDEFrame *) { returns[Kind::Memo]++; };
    key(Qt::Key_Return, Qt::ShiftModifier);
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Return);
    EXPECT_EQ(returns[Kind::Memo], 1);
    // The control's own text has a lone \n for each break, the stored text \r\n. There are three:
    // the earlier Enter, Shift+Enter and Ctrl+Enter. The last Enter went to the handler and added
    // none.
    EXPECT_EQ(memo->DBMemo1->storedText(), "Primera\r\nx\r\n\r\n");
    e->Query->post();
    EXPECT_EQ(field("NOTAS")->asString(), "Primera\r\nx\r\n\r\n");
}

// The first Esc undoes the change; the second reaches the owner, except from the combo boxes,
// which keep it.
TEST_F(FramesTest, FirstEscUndoesSecondReachesTheOwner)
{
    struct Case
    {
        Kind kind;
        std::function<void()> change;
        // Has to be true right after the change and false again after the first Esc, so one check
        // serves for both.
        std::function<bool()> changed;
    } cases[] = {
        {Kind::Edit,
         [this] {
             // End puts the cursor behind Ana and drops any selection, so the x is added instead
             // of typed over the text.
             key(Qt::Key_End);
             key(Qt::Key_X);
         },
         [this] { return edit->DBEdit1->text() == "Anax"; }},
        {Kind::Memo, [this] { key(Qt::Key_X); },
         [this] { return memo->DBMemo1->toPlainText().contains('x'); }},
        {Kind::Check, [this] { key(Qt::Key_Space); },
         [this] { return !check->DBCheckBox1->isChecked(); }},
        {Kind::Radio,
         [this] {
             // Record 1 starts at index 2, so clicking the first button is a real change.
             QTest::mouseClick(radio->DBRadioGroup1->buttons().at(0), Qt::LeftButton, {},
                               QPoint(5, 5));
         },
         [this] { return radio->DBRadioGroup1->itemIndex() == 0; }},
        {Kind::Combo, [this] { key(Qt::Key_Down); },
         [this] { return combo->DBComboBox1->currentText() == "Invitado"; }},
        {Kind::DateTime, [this] { key(Qt::Key_Up); },
         [this] { return dateTime->DBDTPFecha->date().day() == 6; }},
        {Kind::ComboValue, [this] { key(Qt::Key_Up); },
         [this] { return comboValue->DBIndirectComboBox1->currentText() == "Activo"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        // Each case opens its own edit and cancels it at the end, so no change carries over to the
        // next.
        e->Query->edit();
        escapes.clear();
        into(frames[c.kind]);
        // Remembered to tell later that undoing left focus in the very same control, not merely in
        // the same frame.
        QWidget *control = focused();
        c.change();
        EXPECT_TRUE(c.changed());
        key(Qt::Key_Escape);
        EXPECT_FALSE(c.changed());
        EXPECT_EQ(escapes[c.kind], 0);
        EXPECT_EQ(focused(), control);
        key(Qt::Key_Escape);
        const bool kept = c.kind == Kind::Combo || c.kind == Kind::ComboValue;
        EXPECT_EQ(escapes[c.kind], kept ? 0 : 1);
        e->Query->cancel();
    }
}

TEST_F(FramesTest, ChangesWhileBrowsingAreUndoneAndNeverMarked)
{
    struct Case
    {
        Kind kind;
        int key;
    } cases[] = {
        {Kind::Edit, Qt::Key_X},     {Kind::Memo, Qt::Key_X},      {Kind::Check, Qt::Key_Space},
        {Kind::Combo, Qt::Key_Down}, {Kind::DateTime, Qt::Key_Up}, {Kind::ComboValue, Qt::Key_Up},
    };
    // Compared item by item with the list taken at the end, so both must name the same fields in
    // the same sequence.
    const QList<QVariant> before = {field("NOMBRE")->value(), field("NOTAS")->value(),
                                    field("ACTIVA")->value(), field("TIPO")->value(),
                                    field("ALTA")->value(),   field("CATEGORIA")->value()};
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        escapes.clear();
        into(frames[c.kind]);
        // The query is not editing, so this key may neither start an edit nor leave a pending
        // value behind.
        key(c.key);
        edit->SetFocus(); // leaving: nothing to write, no error
        // Handles whatever leaving the control has queued before the state is read.
        QApplication::processEvents();
        EXPECT_EQ(e->Query->state(), data::DatasetState::Browse);
        into(frames[c.kind]);
        key(Qt::Key_Escape); // nothing to undo: straight to the owner, unless the frame keeps it
        const bool kept = c.kind == Kind::Combo || c.kind == Kind::ComboValue;
        EXPECT_EQ(escapes[c.kind], kept ? 0 : 1);
    }
    EXPECT_EQ(edit->DBEdit1->text(), "Ana");
    EXPECT_TRUE(check->DBCheckBox1->isChecked());
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), "05/03/2024");
    EXPECT_EQ(comboValue->DBIndirectComboBox1->currentText(), "Baja");
    const QList<QVariant> after = {field("NOMBRE")->value(), field("NOTAS")->value(),
                                   field("ACTIVA")->value(), field("TIPO")->value(),
                                   field("ALTA")->value(),   field("CATEGORIA")->value()};
    EXPECT_EQ(after, before);
}

TEST_F(FramesTest, RefusedValueKeepsFocusAndTheRecordItsValue)
{
    // The handler refuses a value by throwing; the x typed below sets it off.
    field("NOMBRE")->onValidate = [](data::Field &f) {
        if (f.asString().startsWith('x'))
            throw data::DataError("Nombre no válido");
    };
    e->Query->edit();
    into(edit);
    // With the whole text selected the x replaces Ana, so the control holds just the refused text.
    edit->DBEdit1->selectAll();
    key(Qt::Key_X);
    // Leaving is what tries to write the value, so the refusal comes here and focus has to return
    // to the edit.
    memo->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(focused(), edit->DBEdit1);
    // The refused text stays for the user to correct, while the field goes on holding the old one.
    EXPECT_EQ(edit->DBEdit1->text(), "x");
    EXPECT_EQ(field("NOMBRE")->asString(), "Ana");
}

TEST_F(FramesTest, TextLongerThanTheFieldIsRefused)
{
    e->Query->edit();
    into(memo);
    memo->DBMemo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(focused(), "0123456789ABCDEFG"); // 7 + 17 characters for a column of 20
    // Seven characters are already there, so 13 of the 17 typed fit and DEFG is dropped.
    EXPECT_EQ(memo->DBMemo1->toPlainText(), "Primera0123456789ABC");
    into(combo);
    // Selected so that typing replaces Socio. TIPO takes 10 characters, and the tenth is the d of
    // "de".
    combo->DBComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(focused(), "Invitado de honor");
    EXPECT_EQ(combo->DBComboBox1->currentText(), "Invitado d");
}

TEST_F(FramesTest, PickersKeepThePartTheyDoNotShow)
{
    e->Query->edit();
    // The picker works in hours and minutes, so the 45 seconds are not stored; the date, which it
    // does not show, stays at 5 March.
    dateTime->DBDTPHora->setTime(QTime(18, 30, 45)); // as the user sets it
    EXPECT_TRUE(dateTime->DBDTPHora->Modified());
    e->Query->post(); // writes the pending time
    EXPECT_EQ(field("ALTA")->asDateTime(), db::wallClock(QDate(2024, 3, 5), QTime(18, 30)));

    e->Query->edit();
    // The other way round: the 18:30 posted above has to survive a change of date.
    dateTime->DBDTPFecha->setDate(QDate(2024, 4, 1));
    e->Query->post();
    EXPECT_EQ(field("ALTA")->asDateTime(), db::wallClock(QDate(2024, 4, 1), QTime(18, 30)));
    // Posted: nothing left to undo, the first Esc reaches the owner.
    into(dateTime);
    key(Qt::Key_Escape);
    EXPECT_EQ(escapes[Kind::DateTime], 1);
}

// What is typed over a selection of the whole value (Ctrl+A) replaces it, from its first section
// on, in the date as in the time; Backspace empties the first section for what comes next.
TEST_F(FramesTest, TypingOverAPickersWholeSelectionReplacesIt)
{
    // Each case posts, so the next one starts from its result: the 6 April typed first stays under
    // both times.
    struct Case
    {
        const char *what;
        TDBDateTimePicker *picker;
        bool backspace;
        // Digits alone, with no separators, so the picker has to move between sections by itself.
        // 06042024 is read as day, month and year, 930 as 9 hours and 30 minutes.
        const char *typed;
        QDateTime stored;
    } cases[] = {
        {"date", dateTime->DBDTPFecha, false, "06042024",
         db::wallClock(QDate(2024, 4, 6), QTime(10, 15))},
        {"time", dateTime->DBDTPHora, false, "1845",
         db::wallClock(QDate(2024, 4, 6), QTime(18, 45))},
        {"time after Backspace", dateTime->DBDTPHora, true, "930",
         db::wallClock(QDate(2024, 4, 6), QTime(9, 30))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e->Query->edit();
        c.picker->setFocus();
        QApplication::processEvents();
        // Checked before typing, since the keys go to the focused widget and could otherwise land
        // in another frame.
        ASSERT_EQ(focused(), c.picker);
        key(Qt::Key_A, Qt::ControlModifier);
        if (c.backspace)
            key(Qt::Key_Backspace);
        QTest::keyClicks(focused(), c.typed);
        e->Query->post();
        EXPECT_EQ(field("ALTA")->asDateTime(), c.stored) << c.picker->text().toStdString();
    }
}

TEST_F(FramesTest, EmptyDateShowsTheEmptyFormatUntilChosen)
{
    e->Query->next();
    e->Query->edit();
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), "  /  /    ");
    // The picker has a date underneath even while it shows blanks.
    const QDate shown = dateTime->DBDTPFecha->date();
    // Choosing the very day underneath is still a choice.
    dateTime->DBDTPFecha->calendarWidget()->setSelectedDate(shown);
    // Selecting a day by code sends no clicked signal, so the test emits the one that a mouse
    // click on the day would send.
    emit dateTime->DBDTPFecha->calendarWidget()->clicked(shown);
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), shown.toString("dd/MM/yyyy"));
    EXPECT_TRUE(dateTime->DBDTPFecha->Modified());
    e->Query->post();
    // No time was chosen, so the new value gets midnight.
    EXPECT_EQ(field("ALTA")->asDateTime(), db::wallClock(shown, QTime(0, 0)));
}

TEST_F(FramesTest, DelClearsWhatThePickerShows)
{
    struct Case
    {
        const char *name;
        bool dateShown;
        bool inTime;
        // An invalid QVariant stands for an expected Null. Clearing the time leaves midnight of
        // the same day while the date is shown; with the date hidden it empties the whole field.
        QVariant written;
    } cases[] = {
        {"time, date shown", true, true, db::wallClock(QDate(2024, 3, 5), QTime(0, 0))},
        {"time, date hidden", false, true, QVariant()},
        {"date", true, false, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the edit of the previous case, so each one starts again from 5 March at 10:15.
        e->Query->cancel();
        dateTime->DBDTPFecha->setVisible(c.dateShown);
        QWidget *picker =
            c.inTime ? static_cast<QWidget *>(dateTime->DBDTPHora) : dateTime->DBDTPFecha;
        picker->setFocus();
        key(Qt::Key_Delete); // browsing: nothing changes
        EXPECT_EQ(field("ALTA")->asDateTime(), db::wallClock(QDate(2024, 3, 5), QTime(10, 15)));
        e->Query->edit();
        key(Qt::Key_Delete);
        EXPECT_EQ(field("ALTA")->value().isNull(), !c.written.isValid());
        if (c.written.isValid()) {
            EXPECT_EQ(field("ALTA")->asDateTime(), c.written.toDateTime());
        }
    }
    // The last case cleared the date and is still editing, so the blanks show before any post.
    EXPECT_EQ(dateTime->DBDTPFecha->shownText(), "  /  /    ");
}

TEST_F(FramesTest, ValueCombosStoreTheParallelValue)
{
    // A local with window as its parent: it is destroyed first, at the end of the test, and takes
    // itself out of window's children.
    TDBValueComboBox box(&window);
    box.SetItems({"Activo", "Baja"});
    box.setValues({"A", "B"});
    box.SetDataSource(e->Source);
    box.SetDataField("CATEGORIA");
    EXPECT_EQ(box.Value(), "B");
    e->Query->next(); // "ZZ": no choice
    EXPECT_EQ(box.currentIndex(), -1);
    // Value() answers from the list of values, so a stored code that is not in it reads as empty.
    EXPECT_EQ(box.Value(), "");
    e->Query->edit();
    box.show();
    box.setFocus();
    // From no choice, Down goes to the first item, Activo, whose parallel value is A.
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_TRUE(box.Modified());
    e->Query->post();
    EXPECT_EQ(field("CATEGORIA")->asString(), "A");
    // Read from the table, which shows that the post reached the row and not just the field.
    EXPECT_EQ(scalar("SELECT categoria FROM Ficha WHERE numero = 2").toString(), "A");

    // New values replace the old ones.
    comboValue->SetValues({"X", "A"});
    EXPECT_EQ(comboValue->Values(), (QStringList{"X", "A"}));
    // Record 2 now holds A, which has gone from position 0 to position 1 of the values, so Baja
    // shows without a new binding.
    EXPECT_EQ(comboValue->DBIndirectComboBox1->currentText(), "Baja");
}

TEST_F(FramesTest, ReadOnlyFieldTakesNoTabStopAndNoChange)
{
    field("NOMBRE")->setReadOnly(true);
    edit->SetDataEntity(e);
    // ClickFocus still lets the mouse in, but Tab passes the control by.
    EXPECT_EQ(edit->DBEdit1->focusPolicy(), Qt::ClickFocus);
    field("CATEGORIA")->setReadOnly(true);
    e->Query->edit();
    comboValue->DBIndirectComboBox1->setFocus();
    // On a field that can be written, Up would go from Baja to Activo, as it does in
    // FirstEscUndoesSecondReachesTheOwner.
    key(Qt::Key_Up);
    EXPECT_EQ(comboValue->DBIndirectComboBox1->currentText(), "Baja");
    EXPECT_EQ(field("CATEGORIA")->asString(), "B");
}

TEST_F(FramesTest, SetFocusReachesTheFirstControlThatCanTakeIt)
{
    struct Case
    {
        const char *name;
        TDEFrame *frame;
        std::function<void()> arrange;
        QWidget *control;
    } cases[] = {
        // No Tab stop, but the owner still brings the user here.
        {"read-only field", edit,
         [this] {
             field("NOMBRE")->setReadOnly(true);
             edit->SetDataEntity(e);
         },
         edit->DBEdit1},
        {"date hidden", dateTime, [this] { dateTime->DBDTPFecha->hide(); }, dateTime->DBDTPHora},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Focus goes elsewhere first, so the check cannot pass on focus left over from before.
        memo->SetFocus();
        c.frame->SetFocus();
        EXPECT_EQ(focused(), c.control);
    }
}

TEST_F(FramesTest, TextControlsRefuseWhatWindows1252CannotCarryAsItComesIn)
{
    struct Control
    {
        Kind kind;
        std::function<QString()> text;
        // Tells whether the control has a change waiting to be written; a refused character must
        // not leave one.
        data::DataLink *link;
    } controls[] = {
        {Kind::Edit, [this] { return edit->DBEdit1->text(); }, edit->DBEdit1->dataLink()},
        {Kind::Memo, [this] { return memo->DBMemo1->toPlainText(); }, memo->DBMemo1->dataLink()},
        {Kind::Combo, [this] { return combo->DBComboBox1->currentText(); },
         combo->DBComboBox1->dataLink()},
    };
    struct Way
    {
        const char *name;
        std::function<void(const QString &)> put;
    } ways[] = {
        {"typed",
         [this](const QString &t) {
             // The key code is unknown because the character travels in the text of the event.
             QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, t, {});
         }},
        {"pasted",
         [this](const QString &t) {
             // The a and the b could be stored on their own, yet the text has to stay as it was:
             // the paste is refused whole, not trimmed.
             QApplication::clipboard()->setText("a" + t + "b");
             key(Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const Control &control : controls) {
        for (const Way &way : ways) {
            for (const char *utf8 : {"Ŝ", "😀"}) {
                // In a QString Ŝ takes one UTF-16 unit and 😀 takes two, so the check and the
                // message have to deal with a whole pair as one character.
                const QString character = QString::fromUtf8(utf8);
                SCOPED_TRACE(std::string(nameOf(control.kind)) + " " + way.name + " " + utf8);
                e->Query->edit();
                into(frames[control.kind]);
                const QString before = control.text();
                const QStringList messages = test::messageBoxesShownBy([&] { way.put(character); });
                EXPECT_EQ(control.text(), before);
                EXPECT_FALSE(control.link->isModified());
                // Comparing the whole list means exactly one message per attempt, quoting the
                // refused character.
                EXPECT_EQ(messages,
                          QStringList{
                              QString("El texto contiene un carácter que no se puede guardar: «%1»")
                                  .arg(character)});
                e->Query->cancel();
            }
        }
    }
}

TEST_F(FramesTest, FramesKeepTheirNaturalHeightInATallerPanel)
{
    struct Case
    {
        Kind kind;
        int height;
        QWidget *control;
    } cases[] = {
        {Kind::Edit, 27, edit->DBEdit1},
        {Kind::Memo, 240, memo->DBMemo1},
        {Kind::Check, 34, check->DBCheckBox1},
        {Kind::Radio, 240, radio->DBRadioGroup1},
        {Kind::Combo, 34, combo->DBComboBox1},
        {Kind::DateTime, 35, dateTime->DBDTPFecha},
        {Kind::ComboValue, 29, comboValue->DBIndirectComboBox1},
    };
    // The entity window's way: one frame under the other, in a panel with room to spare.
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    int needed = 0;
    for (const Case &c : cases) {
        TDEFrame *f = frames[c.kind];
        f->setMinimumHeight(0); // the fixture's own
        // Adding a frame to this layout makes it a child of panel, a local. The frames are
        // destroyed with it when the test ends, so the fixture's pointers must not be used after
        // that.
        layout->addWidget(f);
        needed += c.height + layout->spacing();
    }
    // Room for all the heights and gaps, plus 300 pixels to spare, so a frame that stretches would
    // fail its height check.
    panel.resize(420, needed + 300);
    panel.show();
    QApplication::processEvents();
    for (const Case &c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        TDEFrame *f = frames[c.kind];
        EXPECT_EQ(f->height(), c.height);
        const QRect caption = f->Label1->geometry();
        const QRect control = c.control->geometry();
        if (c.kind == Kind::Memo) {
            EXPECT_LE(caption.bottom(), control.top()) << "caption above the memo";
        } else {
            EXPECT_LE(caption.right(), control.left()) << "caption left of the control";
            EXPECT_GE(caption.center().y(), control.top()) << "caption beside the control";
            EXPECT_LE(caption.center().y(), control.bottom()) << "caption beside the control";
        }
    }
    EXPECT_TRUE(panel.grab().save(test::screenshotPath("frames_panel_natural_height.png")));
}

TEST_F(FramesTest, DoubleClickRunsTheEnabledFormAction)
{
    ui::Action action;
    int runs = 0;
    action.onExecute = [&](ui::Action &) { runs++; };
    edit->SetFormAction(&action);
    // Aimed 2 pixels in from the top right corner, instead of at the centre, which mouseDClick
    // takes when it gets no point.
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 2, 2));
    QTest::mouseDClick(edit->Label1, Qt::LeftButton);
    // Two double clicks but a single run: the frame and its caption do not both set off the
    // action.
    EXPECT_EQ(runs, 1);
    action.setEnabled(false);
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 2, 2));
    EXPECT_EQ(runs, 1);
}

TEST_F(FramesTest, ButtonsMadeLaterHandKeysOverToo)
{
    // New items bring new buttons, made after SetUp assigned the handlers; Enter on one of them
    // still has to reach OnReturn.
    radio->DBRadioGroup1->setItems({"Uno", "Dos"});
    radio->DBRadioGroup1->buttons().at(1)->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(returns[Kind::Radio], 1);
}

TEST_F(FramesTest, FieldColourGoesToTheControls)
{
    const ui::Colour yellow = ui::Colour::fromRgb(255, 255, 0);
    for (TDEFrame *f : frames) {
        f->setFieldColor(yellow);
        EXPECT_EQ(f->FieldColor(), yellow) << f->metaObject()->className();
    }
    // Looks at the second control of the frame, in the palette's Base role, so the colour has to
    // go beyond the first control.
    EXPECT_EQ(dateTime->DBDTPHora->palette().color(QPalette::Base), QColor(255, 255, 0));
    // A system colour has to come back as that same system colour, not as fixed red, green and
    // blue values.
    edit->setFieldColor(ui::Colour::system(ui::Colour::InfoBackground));
    EXPECT_EQ(edit->FieldColor(), ui::Colour::system(ui::Colour::InfoBackground));
}

} // namespace

#include "FramesTest.moc"
