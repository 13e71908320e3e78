// A window that decides its keys itself (ShortcutDispatcher::setWindowDispatch).
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ShortcutDispatcher.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace tolvana::ui;

namespace {

ShortcutDispatcher &dispatcher()
{
    return ShortcutDispatcher::instance();
}

QKeyCombination ctrl(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier, key);
}

// A rich-text editor that keeps its tool bar's keys (Ctrl+L for the font) from the window.
class RichEdit : public QTextEdit
{
public:
    bool claimsItself = true;
    int fontKeys = 0;

protected:
    bool event(QEvent *event) override
    {
        if (claimsItself && event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(event)->keyCombination() == ctrl(Qt::Key_L)) {
            event->accept();
            return true;
        }
        return QTextEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->keyCombination() == ctrl(Qt::Key_L)) {
            ++fontKeys;
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
    }
};

// Claims Ctrl+L for the rich editor from outside it, as a filter would.
class ClaimingFilter : public QObject
{
public:
    explicit ClaimingFilter(QObject *editor) : m_editor(editor) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_editor && event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(event)->keyCombination() == ctrl(Qt::Key_L)) {
            event->accept();
            return true;
        }
        return false;
    }

private:
    QObject *m_editor;
};

// An entity window: a menu bar, a field, a memo, a rich-text field, a button; its dispatch takes
// the keys in `takes` and logs every call.
class WindowDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        menuBar = new QMenuBar(&window);
        menuBar->addMenu(QStringLiteral("&Agregar"))->addAction(QStringLiteral("Persona"));
        layout->setMenuBar(menuBar);
        edit = new QLineEdit(&window);
        memo = new QTextEdit(&window);
        rich = new RichEdit;
        button = new QPushButton(QStringLiteral("Aceptar"), &window);
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(memo),
                           static_cast<QWidget *>(rich), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        dispatcher().setWindowDispatch(&window, [this](QKeyCombination key, bool probe) {
            calls << Call{key, probe};
            return takes.contains(key);
        });
        dispatcher().setEditingPredicate(&window, [this] { return editing; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }

    struct Call
    {
        QKeyCombination key;
        bool probe;
        bool operator==(const Call &) const = default;
    };

    void press(QWidget *focus, QKeyCombination key)
    {
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        calls.clear();
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
    }

    // Whether the dispatch was asked to run the key.
    bool ran(QKeyCombination key) const { return calls.contains(Call{key, false}); }

    QWidget window;
    QMenuBar *menuBar = nullptr;
    QLineEdit *edit = nullptr;
    QTextEdit *memo = nullptr;
    RichEdit *rich = nullptr;
    QPushButton *button = nullptr;
    QList<QKeyCombination> takes{ctrl(Qt::Key_A), ctrl(Qt::Key_C),
                                 ctrl(Qt::Key_L), ctrl(Qt::Key_F6),
                                 ctrl(Qt::Key_M), QKeyCombination(Qt::AltModifier, Qt::Key_A)};
    bool editing = false;
    QList<Call> calls;
};

struct KeyCase
{
    const char *name;
    const char *focus; // edit, memo, rich, button
    QKeyCombination key;
    bool editing;
    bool windowRuns;
};

// Names the case in test listings.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class WindowKeys : public WindowDispatchTest, public ::testing::WithParamInterface<KeyCase>
{
protected:
    QWidget *focusNamed(const char *name)
    {
        const QString n = QString::fromUtf8(name);
        return n == "edit"   ? static_cast<QWidget *>(edit)
               : n == "memo" ? static_cast<QWidget *>(memo)
               : n == "rich" ? static_cast<QWidget *>(rich)
                             : static_cast<QWidget *>(button);
    }
};

TEST_P(WindowKeys, ReachTheWindowOrStayWithTheFocusedControl)
{
    const KeyCase c = GetParam();
    editing = c.editing;
    edit->setText(QStringLiteral("Pérez"));
    edit->setCursorPosition(0);
    press(focusNamed(c.focus), c.key);
    EXPECT_EQ(ran(c.key), c.windowRuns);
    if (c.windowRuns) {
        EXPECT_TRUE(calls.contains(Call{c.key, true})) << "claimed before Qt's shortcuts";
        EXPECT_EQ(calls.count(Call{c.key, false}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeys,
    ::testing::Values(KeyCase{"sortOnButton", "button", ctrl(Qt::Key_F6), false, true},
                      KeyCase{"sortInField", "edit", ctrl(Qt::Key_F6), false, true},
                      KeyCase{"copyInField", "edit", ctrl(Qt::Key_C), true, false},
                      KeyCase{"copyInFieldBrowsing", "edit", ctrl(Qt::Key_C), false, false},
                      KeyCase{"copyOnButton", "button", ctrl(Qt::Key_C), true, true},
                      KeyCase{"addInFieldBrowsing", "edit", ctrl(Qt::Key_A), false, true},
                      KeyCase{"selectAllInFieldEditing", "edit", ctrl(Qt::Key_A), true, false},
                      KeyCase{"addInMemoBrowsing", "memo", ctrl(Qt::Key_A), false, true},
                      KeyCase{"addOnButtonEditing", "button", ctrl(Qt::Key_A), true, true},
                      KeyCase{"exitInMemo", "memo", ctrl(Qt::Key_L), true, true},
                      KeyCase{"fontInRichEdit", "rich", ctrl(Qt::Key_L), true, false},
                      KeyCase{"modifyInRichEdit", "rich", ctrl(Qt::Key_M), false, true},
                      KeyCase{"childWindowInField", "edit",
                              QKeyCombination(Qt::AltModifier, Qt::Key_A), false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The rich editor's claim holds whether it is made by the editor, by a filter on it, or by an
// application filter that runs before or after the dispatcher's.
TEST_F(WindowDispatchTest, ARichEditorKeepsItsOwnKeysWhateverTheFilterOrder)
{
    enum Claim { ByItself, ByItsFilter, ByAppFilterFirst, ByAppFilterLast };
    for (const Claim claim : {ByItself, ByItsFilter, ByAppFilterFirst, ByAppFilterLast}) {
        SCOPED_TRACE(static_cast<int>(claim));
        rich->claimsItself = claim == ByItself;
        rich->fontKeys = 0;
        ClaimingFilter filter(rich);
        if (claim == ByItsFilter)
            rich->installEventFilter(&filter);
        if (claim == ByAppFilterFirst || claim == ByAppFilterLast)
            qApp->installEventFilter(&filter); // the last one installed runs first
        if (claim == ByAppFilterLast)
            qApp->installEventFilter(&dispatcher());

        press(rich, ctrl(Qt::Key_L));
        EXPECT_FALSE(ran(ctrl(Qt::Key_L)));
        EXPECT_EQ(rich->fontKeys, 1);
    }
    rich->claimsItself = false;
    press(rich, ctrl(Qt::Key_L));
    EXPECT_TRUE(ran(ctrl(Qt::Key_L)));
}

// Claimed before Qt's shortcut map and the menu bar's letters: a Qt shortcut or a menu on the same
// key does not run as well; a key the window would not take is left to them.
TEST_F(WindowDispatchTest, ClaimedKeysNeverReachQtShortcutsOrMenuLetters)
{
    QShortcut taken(QKeySequence(ctrl(Qt::Key_F6)), &window);
    QShortcut left(QKeySequence(ctrl(Qt::Key_F10)), &window);
    QSignalSpy takenSpy(&taken, &QShortcut::activated);
    QSignalSpy leftSpy(&left, &QShortcut::activated);
    press(edit, ctrl(Qt::Key_F6));
    press(edit, ctrl(Qt::Key_F10));
    EXPECT_EQ(takenSpy.count(), 0);
    EXPECT_EQ(leftSpy.count(), 1);
    EXPECT_FALSE(ran(ctrl(Qt::Key_F10)));

    press(edit, QKeyCombination(Qt::AltModifier, Qt::Key_A));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(ran(QKeyCombination(Qt::AltModifier, Qt::Key_A)));
}

// A key nobody takes travels up from the focused control through its parents: the window is
// offered it once, not once for each parent.
TEST_F(WindowDispatchTest, AKeyIsOfferedOnceWhileItTravelsUp)
{
    auto *panel = new QWidget(&window);
    auto *inner = new QWidget(panel);
    auto *deep = new QPushButton(QStringLiteral("Buscar"), inner);
    window.layout()->addWidget(panel);
    panel->show();
    press(deep, QKeyCombination(Qt::Key_F2));
    EXPECT_EQ(calls, (QList<Call>{{QKeyCombination(Qt::Key_F2), true},
                                  {QKeyCombination(Qt::Key_F2), false}}));
}

// An entity window's registered lists are not asked while it has a dispatch of its own.
TEST_F(WindowDispatchTest, TheWindowsListsWaitWhileItHasItsOwnDispatch)
{
    ActionList list;
    dispatcher().registerWindow(&window, &list);
    auto *action = new Action(&list);
    action->setShortcut(QKeySequence(Qt::Key_F4));
    int listRan = 0;
    action->onExecute = [&](Action &) { ++listRan; };

    press(button, QKeyCombination(Qt::Key_F4));
    EXPECT_TRUE(ran(QKeyCombination(Qt::Key_F4)));
    EXPECT_EQ(listRan, 0);

    dispatcher().setWindowDispatch(&window, {});
    press(button, QKeyCombination(Qt::Key_F4));
    EXPECT_EQ(listRan, 1);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(WindowDispatchTest, WithNothingFocusedKeysGoToTheActiveWindow)
{
    QWidget bare;
    bool asked = false;
    dispatcher().setWindowDispatch(&bare, [&](QKeyCombination key, bool probe) {
        asked = asked || (!probe && key == ctrl(Qt::Key_F6));
        return true;
    });
    bare.show();
    bare.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bare, 60000));
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QTest::keyClick(&bare, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_TRUE(asked);
}

// A question over the window (a message box, a picker) has the keys to itself: even a key sent
// to the window's own field while it is up does not run the window's commands.
TEST_F(WindowDispatchTest, KeysOfAModalDialogOverTheWindowNeverReachIt)
{
    for (const bool focusable : {true, false}) {
        SCOPED_TRACE(focusable);
        QDialog dialog(&window);
        auto *field = new QLineEdit(&dialog);
        if (!focusable)
            field->setFocusPolicy(Qt::NoFocus);
        dialog.setModal(true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 60000));
        QApplication::setActiveWindow(&dialog); // offscreen leaves the window under it active
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        if (focusable) {
            press(field, ctrl(Qt::Key_F6));
        } else {
            calls.clear();
            QTest::keyClick(&dialog, Qt::Key_F6, Qt::ControlModifier);
        }
        calls.clear();
        QTest::keyClick(edit, Qt::Key_F6, Qt::ControlModifier);
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_TRUE(dialog.grab().save(
            tolvana::test::screenshotPath(QStringLiteral("window-dispatch-modal-dialog.png"))));
        dialog.close();
    }
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    press(edit, ctrl(Qt::Key_F6));
    EXPECT_TRUE(ran(ctrl(Qt::Key_F6)));
}

// The dispatch may close the window or remove itself while it runs.
TEST_F(WindowDispatchTest, TheDispatchMayRemoveItselfWhileRunning)
{
    setWindowDispatch(&window, [this](QKeyCombination, bool probe) {
        if (!probe) {
            setWindowDispatch(&window, {});
            window.hide();
        }
        return true;
    });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_TRUE(window.isHidden());
}

} // namespace
