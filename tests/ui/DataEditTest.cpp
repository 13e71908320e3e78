/*
 * Drives data-bound edits with keys, focus changes, the clipboard and drops, over a query on a
 * real table with one record. Typed text stays in the edit, marked as modified in its data link,
 * until the focus leaves or the query posts; then it goes to the field, which may refuse it. The
 * tests follow that path by comparing the edit's text, the field's value and the dataset's state.
 * They share a fixture that opens the query, binds one edit to each column and shows the window,
 * since keyboard focus needs an active one.
 */
#include "platform/ui/DataEdit.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvana;
using namespace tolvana::data;
using ui::DataEdit;

namespace {

class DataEditTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec("CREATE TABLE PERSONA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
             "SALDO NUMERIC(15,2))");
        // The creation is committed before the insert, which needs the table to exist.
        transaction().commitRetaining();
        exec("INSERT INTO PERSONA VALUES (1, 'Ana', 1500.5)");
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, NOMBRE, SALDO FROM PERSONA");
        query.open();
        source.setDataset(&query);

        auto *layout = new QVBoxLayout(&window);
        for (const char *name : {"NUMERO", "NOMBRE", "SALDO"}) {
            auto *edit = new DataEdit(&window);
            edit->setDataSource(&source);
            edit->setFieldName(name);
            layout->addWidget(edit);
            edits.insert(name, edit);
        }
        window.show();
        QApplication::setActiveWindow(&window);
    }

    void TearDown() override
    {
        // The variable belongs to the process and would otherwise reach later tests.
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        DatabaseFixture::TearDown();
    }

    // An unknown name gives null, so callers keep to the three names bound in SetUp.
    DataEdit *edit(const char *name) { return edits.value(name); }
    Field *field(const char *name) { return query.fieldByName(name); }

    // Into the edit by the keyboard, as the user gets there.
    void enter(DataEdit *e)
    {
        e->setFocus(Qt::TabFocusReason);
        // A failed ASSERT here returns from this helper, not from the test that called it.
        ASSERT_TRUE(e->hasFocus());
    }

    // Destroyed in reverse order: the window takes its edits with it while the source and the
    // query they are bound to still exist. The hash owns nothing.
    Query query;
    DataSource source;
    QDialog window;
    QHash<QString, DataEdit *> edits;
};

TEST_F(DataEditTest, ShowsDisplayTextOutsideAndEditingTextInside)
{
    // Adds the sign to what is displayed and leaves the editing text bare, so the two can be told
    // apart.
    field("SALDO")->onGetText = [](Field &, QString &text, bool display) {
        if (display && !text.isEmpty())
            text = "$ " + text;
    };
    edit("SALDO")->dataLink()->reset(); // the handler came after the edit read the field
    EXPECT_EQ(edit("SALDO")->text(), "$ 1500,50");
    enter(edit("SALDO"));
    EXPECT_EQ(edit("SALDO")->text(), "1500,50");
    enter(edit("NOMBRE"));
    EXPECT_EQ(edit("SALDO")->text(), "$ 1500,50");
    EXPECT_EQ(edit("SALDO")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    query.close();
    EXPECT_EQ(edit("NOMBRE")->text(), "");
}

TEST_F(DataEditTest, EditableOnlyWhileTheRecordIsEdited)
{
    EXPECT_TRUE(edit("NOMBRE")->isReadOnly());
    query.edit();
    EXPECT_FALSE(edit("NOMBRE")->isReadOnly());
    query.cancel();
    EXPECT_TRUE(edit("NOMBRE")->isReadOnly());
    // A read-only field keeps its edit locked even while the record is edited; NUMERO, in the same
    // record, opens.
    field("NOMBRE")->setReadOnly(true);
    query.edit();
    EXPECT_TRUE(edit("NOMBRE")->isReadOnly());
    EXPECT_FALSE(edit("NUMERO")->isReadOnly());
}

TEST_F(DataEditTest, ATypedKeyAsksToEditAndIsDroppedWhenRefused)
{
    struct Case
    {
        const char *name;
        bool autoEdit;
        Qt::Key key;
        DatasetState state;
        const char *text;
    } cases[] = {
        {"auto-edit off", false, Qt::Key_X, DatasetState::Browse, "Ana"},
        {"auto-edit off, backspace", false, Qt::Key_Backspace, DatasetState::Browse, "Ana"},
        {"auto-edit on", true, Qt::Key_X, DatasetState::Edit, "Anax"},
        {"auto-edit on, backspace", true, Qt::Key_Backspace, DatasetState::Edit, "An"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the record to browsing and the text to "Ana" after a case that edited it.
        query.cancel();
        source.setAutoEdit(c.autoEdit);
        enter(edit("NOMBRE"));
        // Qt's line edit selects all its text when focused by Tab, and a key would then replace
        // it. At the end with no selection, X appends to give "Anax" and backspace leaves "An".
        edit("NOMBRE")->end(false);
        QTest::keyClick(edit("NOMBRE"), c.key);
        EXPECT_EQ(query.state(), c.state);
        EXPECT_EQ(edit("NOMBRE")->text(), c.text);
        QTest::keyClick(edit("NOMBRE"), Qt::Key_Home); // moving is always allowed
        EXPECT_EQ(edit("NOMBRE")->cursorPosition(), 0);
    }
}

TEST_F(DataEditTest, LeavingWritesWhatWasTyped)
{
    query.edit();
    enter(edit("NOMBRE"));
    edit("NOMBRE")->selectAll();
    QTest::keyClicks(edit("NOMBRE"), "Anabel");
    EXPECT_EQ(field("NOMBRE")->asString(), "Ana"); // not yet
    QTest::keyClick(edit("NOMBRE"), Qt::Key_Tab);
    EXPECT_EQ(field("NOMBRE")->asString(), "Anabel");

    enter(edit("SALDO"));
    edit("SALDO")->selectAll();
    QTest::keyClicks(edit("SALDO"), "2,5");
    // Posting collects the pending text itself, with no focus change to trigger it; "2,5" is
    // stored as 2.5 and shown again with the column's two decimals.
    query.post(); // with the focus still in the edit
    EXPECT_EQ(field("SALDO")->asFloat(), 2.5);
    EXPECT_EQ(edit("SALDO")->text(), "2,50");
}

TEST_F(DataEditTest, ARefusedValueKeepsTheFocusAndTheText)
{
    // The handler sees the new value through the field; once it aborts, the old one must be back,
    // which the comparison with the value read beforehand checks.
    field("NOMBRE")->onValidate = [](Field &f) {
        if (f.asString() == "Nadie")
            throw Abort();
    };
    struct Case
    {
        const char *field;
        const char *typed;
    } cases[] = {
        {"NUMERO", "doce"},  // does not convert
        {"NOMBRE", "Nadie"}, // the validate handler refuses, silently
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        query.edit();
        DataEdit *e = edit(c.field);
        const QVariant before = field(c.field)->value();
        enter(e);
        e->selectAll();
        QTest::keyClicks(e, c.typed);
        QTest::keyClick(e, Qt::Key_Tab);
        // Runs whatever the focus change queued, so the focus is checked once it has settled.
        QCoreApplication::processEvents();
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_EQ(field(c.field)->value(), before);
        EXPECT_TRUE(e->dataLink()->isModified());
        EXPECT_THROW(query.post(), std::exception); // the value still pending stops the post too
        // Cancelling drops the refused text, so the edit shows the field's again and the next case
        // starts from the stored record.
        query.cancel();
        EXPECT_EQ(e->text(), field(c.field)->text());
    }
}

TEST_F(DataEditTest, EscUndoesFirstAndReachesTheOwnerSecond)
{
    // A QDialog rejects itself when Escape reaches it, so the count tells whether the edit kept
    // the key.
    QSignalSpy rejected(&window, &QDialog::rejected);
    query.edit();
    enter(edit("NOMBRE"));
    QTest::keyClicks(edit("NOMBRE"), "zz");
    QTest::keyClick(edit("NOMBRE"), Qt::Key_Escape);
    EXPECT_EQ(edit("NOMBRE")->text(), "Ana");
    EXPECT_FALSE(edit("NOMBRE")->dataLink()->isModified());
    EXPECT_EQ(rejected.count(), 0);
    QTest::keyClick(edit("NOMBRE"), Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
}

TEST_F(DataEditTest, TextIsLimitedToTheFieldsSize)
{
    struct Case
    {
        const char *field;
        // VARCHAR(20) gives 20; the integer sets no limit of its own and keeps Qt's default of
        // 32767.
        int maxLength;
    } cases[] = {{"NOMBRE", 20}, {"NUMERO", 32767}};
    for (const Case &c : cases)
        EXPECT_EQ(edit(c.field)->maxLength(), c.maxLength) << c.field;
    query.edit();
    enter(edit("NOMBRE"));
    edit("NOMBRE")->selectAll();
    QTest::keyClicks(edit("NOMBRE"), QString(25, 'a'));
    EXPECT_EQ(edit("NOMBRE")->text(), QString(20, 'a'));
}

TEST_F(DataEditTest, ACharacterOutsideWindows1252IsRefusedHoweverItComesIn)
{
    const auto refusal = [](const QString &c) {
        return QString("El texto contiene un carácter que no se puede guardar: «%1»").arg(c);
    };
    struct Way
    {
        const char *name;
        std::function<void(DataEdit *, const QString &)> put;
    };
    const QList<Way> ways = {
        {"typed",
         [](DataEdit *e, const QString &t) {
             // A key event that carries the text itself, for characters with no key of their own.
             QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, t, Qt::NoModifier);
         }},
        {"pasted with the keys",
         [](DataEdit *e, const QString &t) {
             QApplication::clipboard()->setText(t);
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         }},
        {"pasted from the menu",
         [](DataEdit *e, const QString &t) {
             QApplication::clipboard()->setText(t);
             e->paste();
         }},
        {"dropped",
         [](DataEdit *e, const QString &t) {
             QMimeData data;
             data.setText(t);
             // Dropped text lands at the pointer, so a point by the right edge puts it after
             // "Ana", where the other ways put it too.
             const QPoint end(e->width() - 2, e->height() / 2);
             QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(e, &enter);
             QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(e, &drop);
         }},
        {"composed",
         [](DataEdit *e, const QString &t) {
             QInputMethodEvent composed;
             composed.setCommitString(t);
             QApplication::sendEvent(e, &composed);
         }},
    };
    struct Character
    {
        const char *utf8;
        bool stored;
    } characters[] = {
        {"Ŝ", false},
        {"😀", false}, // beyond the basic plane: one character, named once
        {"€", true},  // Windows-1252 carries it, though Latin-1 does not
    };
    for (const Way &way : ways) {
        for (const Character &c : characters) {
            const QString character = QString::fromUtf8(c.utf8);
            SCOPED_TRACE(std::string(way.name) + " " + c.utf8);
            query.edit();
            DataEdit *e = edit("NOMBRE");
            enter(e);
            e->end(false);
            // The messages are gathered around this one step: a stored character must show none, a
            // refused one exactly one, naming it.
            const QStringList messages = test::messageBoxesShownBy([&] { way.put(e, character); });
            EXPECT_EQ(e->text(), c.stored ? "Ana" + character : QString("Ana"));
            EXPECT_EQ(e->dataLink()->isModified(), c.stored);
            EXPECT_EQ(messages, c.stored ? QStringList() : QStringList{refusal(character)});
            query.cancel();
        }
    }
    // Written by the program, the field refuses it in the same words.
    query.edit();
    try {
        field("NOMBRE")->setText(QString::fromUtf8("Ana 😀"));
        ADD_FAILURE() << "the field took it";
    } catch (const DataError &error) {
        EXPECT_EQ(error.message(), refusal(QString::fromUtf8("😀")));
    }
}

} // namespace
