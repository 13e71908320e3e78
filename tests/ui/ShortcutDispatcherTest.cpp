/*
 * Sends key clicks to widgets of a shown, active window and checks who gets the key: an Action,
 * the focused widget or nobody. The fixture registers one ActionList for its window with the
 * dispatcher singleton, and addAction makes actions that log their object name in `ran`, so a test
 * can read which ran and in what order. The tests vary the focus, the state set by onUpdate, the
 * lists and windows registered, and what is destroyed. press() needs the window to be active, so
 * SetUp waits for that first.
 */
#include "platform/ui/ShortcutDispatcher.h"

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace tolvana::ui;

namespace {

ShortcutDispatcher &dispatcher()
{
    return ShortcutDispatcher::instance();
}

// ASSERT_TRUE returns from this function only, which is why it must return void; after a timeout
// the caller runs on with the failure recorded.
void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
}

// A record window: a text field, a button, and one list of actions.
class ShortcutDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("Aceptar"), &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        list = new ActionList(&window);
        dispatcher().registerWindow(&window, list);
        showActive(window);
    }

    Action *addAction(ActionList *to, const QKeySequence &key, const char *name)
    {
        auto *action = new Action(to);
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(key);
        // Logs the name instead of counting, so that a test with several actions on one key can
        // tell which of them ran.
        action->onExecute = [this](Action &a) { ran << a.objectName(); };
        return action;
    }

    void press(QWidget *focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        focus->setFocus();
        // The click is aimed at `focus` whether or not it has the focus, so without this check a
        // test could run against the wrong focus state.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, key, modifiers);
    }

    QWidget window;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    ActionList *list = nullptr;
    QStringList ran;
};

// One press of Ctrl+`key`. `recordBeingEdited` is what the window's editing predicate answers;
// `actionRuns` says whether the action on that same key is expected to run.
struct EditorKeyCase
{
    const char *name;
    bool focusInEditor;
    Qt::Key key;
    bool recordBeingEdited;
    bool actionRuns;
};

// Names the case in test listings.
void PrintTo(const EditorKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class EditorKeys : public ShortcutDispatcherTest,
                   public ::testing::WithParamInterface<EditorKeyCase>
{
};

// Clipboard keys belong to a focused text editor; select-all too, but only while a record is
// being edited.
TEST_P(EditorKeys, ReachTheEditorOrTheActions)
{
    const EditorKeyCase c = GetParam();
    addAction(list, QKeySequence(Qt::CTRL | c.key), "accion");
    dispatcher().setEditingPredicate(&window, [&] { return c.recordBeingEdited; });
    edit->setText(QStringLiteral("Pérez"));
    // Nothing is selected at the start, so a selection found after the key was made by the
    // editor's own select-all.
    edit->setCursorPosition(0);

    // The cast gives both branches one type: a QLineEdit pointer and a QPushButton pointer do not
    // convert to each other.
    press(c.focusInEditor ? static_cast<QWidget *>(edit) : button, c.key, Qt::ControlModifier);

    EXPECT_EQ(ran.size(), c.actionRuns ? 1 : 0);
    // The key must have one taker, not two: in selectAllBrowsing the action runs and nothing gets
    // selected, in selectAllEditing the action stays idle and the text is selected.
    if (c.focusInEditor && c.key == Qt::Key_A) {
        EXPECT_EQ(edit->hasSelectedText(), !c.actionRuns);
    }
}

// In otherKeyInEditor, Ctrl+S is not a key kept for the editor, so the action runs even with the
// focus in the field and a record being edited.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeys,
    ::testing::Values(EditorKeyCase{"copyInEditor", true, Qt::Key_C, false, false},
                      EditorKeyCase{"cutInEditor", true, Qt::Key_X, false, false},
                      EditorKeyCase{"pasteInEditor", true, Qt::Key_V, true, false},
                      EditorKeyCase{"copyOnButton", false, Qt::Key_C, false, true},
                      EditorKeyCase{"selectAllBrowsing", true, Qt::Key_A, false, true},
                      EditorKeyCase{"selectAllEditing", true, Qt::Key_A, true, false},
                      EditorKeyCase{"selectAllOnButtonEditing", false, Qt::Key_A, true, true},
                      EditorKeyCase{"otherKeyInEditor", true, Qt::Key_S, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A key whose action does not run goes on to the focused widget as if there were no action.
TEST_F(ShortcutDispatcherTest, AKeyNoActionTakesGoesOnAsUsual)
{
    Action *action = addAction(list, QKeySequence(Qt::Key_Q), "q");
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        // Nothing else here changes the enabled state, so the dispatch has to run onUpdate before
        // it decides. Disabled, the action leaves "q" to be typed in the field; enabled, it runs
        // and the field stays empty.
        action->onUpdate = [enabled](Action &a) { a.setEnabled(enabled); };
        edit->clear();
        ran.clear();
        press(edit, Qt::Key_Q);
        EXPECT_EQ(ran.size(), enabled ? 1 : 0);
        EXPECT_EQ(edit->text(), enabled ? QString() : QStringLiteral("q"));
    }
}

// F5 passes over the disabled action and stops at "primera", so "segunda", in the list registered
// later, is not run. Once "primera" is hidden the same key gets as far as "segunda": a hidden
// action does not take keys either.
TEST_F(ShortcutDispatcherTest, TheFirstActionThatRunsTakesTheKeyInRegistrationOrder)
{
    ActionList second;
    dispatcher().registerWindow(&window, &second);
    Action *disabled = addAction(list, QKeySequence(Qt::Key_F5), "desactivada");
    disabled->onUpdate = [](Action &a) { a.setEnabled(false); };
    Action *first = addAction(list, QKeySequence(Qt::Key_F5), "primera");
    addAction(&second, QKeySequence(Qt::Key_F5), "segunda");

    press(button, Qt::Key_F5);
    EXPECT_EQ(ran, QStringList{"primera"});

    first->setVisible(false);
    first->onUpdate = {};
    ran.clear();
    press(button, Qt::Key_F5);
    EXPECT_EQ(ran, QStringList{"segunda"});
}

// Return and Enter stand for each other, the keypad modifier does not prevent a match, and a
// secondary shortcut counts like the main one: Ctrl+E runs the action whose main key is F2.
TEST_F(ShortcutDispatcherTest, KeysMatchTheirShortcutVariants)
{
    struct Case
    {
        QKeySequence shortcut;
        QList<QKeySequence> secondary;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {QKeySequence(Qt::Key_Return), {}, Qt::Key_Enter, Qt::KeypadModifier},
        {QKeySequence(Qt::Key_Enter), {}, Qt::Key_Return, Qt::NoModifier},
        {QKeySequence(Qt::Key_Delete), {}, Qt::Key_Delete, Qt::KeypadModifier},
        {QKeySequence(Qt::Key_F2),
         {QKeySequence(Qt::CTRL | Qt::Key_E)},
         Qt::Key_E,
         Qt::ControlModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shortcut.toString().toStdString());
        auto *action = addAction(list, c.shortcut, "accion");
        action->setSecondaryShortcuts(c.secondary);
        ran.clear();
        press(button, c.key, c.modifiers);
        EXPECT_EQ(ran.size(), 1);
        // Left in the list, the first case's Return action would take the Return pressed in the
        // second, which would then pass without testing its own action.
        delete action;
    }
}

// The dispatcher claims the key before Qt's shortcut map: a Qt shortcut on the same key does not
// run as well.
TEST_F(ShortcutDispatcherTest, AQtShortcutOnTheSameKeyDoesNotRunToo)
{
    addAction(list, QKeySequence(Qt::Key_F9), "accion");
    QShortcut shortcut(QKeySequence(Qt::Key_F9), &window);
    QSignalSpy activated(&shortcut, &QShortcut::activated);
    press(edit, Qt::Key_F9);
    EXPECT_EQ(ran.size(), 1);
    EXPECT_EQ(activated.count(), 0);
}

// `ran` is not cleared between the two presses, so the exact list also shows that F6 in the panel
// did not go on to the window's action after the panel's had taken it.
TEST_F(ShortcutDispatcherTest, ListsOfAnInnerWidgetGoFirst)
{
    auto *panel = new QWidget(&window);
    auto *panelEdit = new QLineEdit(panel);
    window.layout()->addWidget(panel);
    ActionList panelList;
    dispatcher().registerWindow(panel, &panelList);
    addAction(list, QKeySequence(Qt::Key_F6), "ventana");
    addAction(&panelList, QKeySequence(Qt::Key_F6), "panel");

    press(panelEdit, Qt::Key_F6);
    press(edit, Qt::Key_F6);
    EXPECT_EQ(ran, (QStringList{"panel", "ventana"}));
}

// No list is registered for `other`, and its key must not fall back on the list of `window`.
TEST_F(ShortcutDispatcherTest, KeysOfAnotherWindowDoNotReachThisOne)
{
    addAction(list, QKeySequence(Qt::Key_F3), "accion");
    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    showActive(other);
    press(otherEdit, Qt::Key_F3);
    EXPECT_TRUE(ran.isEmpty());
}

// Either side may go first: a list is deleted while its window stays, then a window while its list
// stays.
TEST_F(ShortcutDispatcherTest, ListsAndWindowsLeaveWhenDestroyed)
{
    auto *extra = new ActionList;
    dispatcher().registerWindow(&window, extra);
    addAction(extra, QKeySequence(Qt::Key_F4), "extra");
    delete extra;
    EXPECT_EQ(dispatcher().actionLists(&window), QList<ActionList *>{list});
    press(edit, Qt::Key_F4);
    EXPECT_TRUE(ran.isEmpty());

    auto *dialog = new QWidget;
    ActionList dialogList;
    dispatcher().registerWindow(dialog, &dialogList);
    // Serves only as a lookup key once the widget is deleted; it must not be dereferenced.
    const QWidget *gone = dialog;
    delete dialog;
    EXPECT_TRUE(dispatcher().actionLists(gone).isEmpty());
}

// Handlers close windows and free their lists while a key is being dispatched: the actions
// gathered for the key that went with them must not be touched.
TEST_F(ShortcutDispatcherTest, AHandlerMayFreeTheListsDuringTheDispatch)
{
    auto *doomed = new ActionList;
    dispatcher().registerWindow(&window, doomed);
    Action *closing = addAction(doomed, QKeySequence(Qt::Key_Escape), "cierra");
    addAction(doomed, QKeySequence(Qt::Key_Escape), "despues");
    // Deletes the action being updated, and this function object with it, so nothing captured may
    // be read after the delete.
    closing->onUpdate = [doomed](Action &) { delete doomed; };

    press(edit, Qt::Key_Escape);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(dispatcher().actionLists(&window), QList<ActionList *>{list});
}

} // namespace

namespace {

// A field holding a change that its first Esc undoes, as the data-aware controls do.
class PendingEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    bool pending = false;
    int undone = 0;

protected:
    bool event(QEvent *event) override
    {
        // Accepting ShortcutOverride tells Qt that the widget wants the key for itself, so it
        // arrives as an ordinary key press and keyPressEvent can undo the change. Without the
        // claim the "cancel" action would get the first Esc.
        if (event->type() == QEvent::ShortcutOverride && pending &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && pending) {
            // With the flag down, event() no longer claims Esc, which leaves the next one to the
            // actions.
            pending = false;
            ++undone;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

TEST_F(ShortcutDispatcherTest, EscFirstUndoesWhatTheFieldHoldsThenReachesTheActions)
{
    auto *field = new PendingEdit(&window);
    window.layout()->addWidget(field);
    field->show();
    addAction(list, QKeySequence(Qt::Key_Escape), "cancel");
    field->pending = true;
    press(field, Qt::Key_Escape);
    EXPECT_EQ(field->undone, 1);
    EXPECT_TRUE(ran.isEmpty());
    press(field, Qt::Key_Escape);
    EXPECT_EQ(ran, QStringList{"cancel"});
    // Still 1: the second Esc ran the action and did not come back to the field as another undo.
    EXPECT_EQ(field->undone, 1);
}

} // namespace
