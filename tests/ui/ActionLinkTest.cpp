/*
 * Puts a push button, a tool button and a menu item through one set of tests that link them to an
 * Action with linkAction(). A Kind carries the functions to make, read, click and link one sort of
 * control, so the test bodies stay free of control types. The fixture builds the window, the
 * action and the control but leaves the linking to the test, which then changes the action or
 * clicks the control and compares a fresh Shown snapshot. The tests outside the fixture cover a
 * tool button with a drop-down menu and a menu item that had its own shortcut.
 */
#include "platform/ui/ActionLink.h"

#include "platform/ui/Action.h"
#include "tests/support/WidgetTesting.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace tolvana::ui;

namespace {

// What a linked control shows, read the same way from a button and from a menu item.
struct Shown
{
    // readButton() and readItem() fill this struct by position, and so do the expected values in
    // the tests: reordering fields of the same type would compile and silently swap their meaning.
    QString text;
    QString toolTip;
    QString statusTip;
    bool enabled;
    bool visible;
    bool checked;
    bool hasOwnKey; // a key Qt would run by itself (a button's "&" letter is not one)

    // Comparing whole snapshots makes a test fail on a side effect too, such as a caption change
    // that also alters the enabled state.
    bool operator==(const Shown &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as Shown.
void PrintTo(const Shown &s, std::ostream *os)
{
    *os << '"' << s.text.toStdString() << "\" tip \"" << s.toolTip.toStdString() << "\" status \""
        << s.statusTip.toStdString() << "\" enabled " << s.enabled << " visible " << s.visible
        << " checked " << s.checked << " own key " << s.hasOwnKey;
}

// One kind of control a window links: how to make it, read it and click it.
struct Kind
{
    // Also becomes the suffix of the test name, where GoogleTest accepts just letters, digits and
    // underscores, and part of the screenshot's file name.
    const char *name;
    // Returns a QObject because that is the closest base a button and a QAction share. The control
    // belongs to the window or its menu, not to the caller.
    std::function<QObject *(QWidget *window)> make;
    std::function<Shown(QObject *)> read;
    std::function<void(QObject *)> click;
    // Casts to the concrete class first, so that the overload of linkAction() is picked at compile
    // time. A null action unlinks.
    std::function<void(QObject *, Action *)> link;
    // True where the linked text carries the key after a tab, as menus display it.
    bool showsShortcut;
};

void PrintTo(const Kind &k, std::ostream *os)
{
    *os << k.name;
}

Shown readButton(QObject *object)
{
    auto *b = static_cast<QAbstractButton *>(object);
    // isHidden() reports the button's own state, so a parent that is not on screen does not count
    // as hidden. Qt turns the "&A" of "&Agregar" into the shortcut Alt+A, which equals
    // mnemonic(text) and so is not reported as an own key; a different sequence would be.
    return {b->text(),
            b->toolTip(),
            b->statusTip(),
            b->isEnabled(),
            !b->isHidden(),
            b->isChecked(),
            b->shortcut() != QKeySequence::mnemonic(b->text())};
}

Shown readItem(QObject *object)
{
    auto *a = static_cast<QAction *>(object);
    return {a->text(),      a->toolTip(),   a->statusTip(),          a->isEnabled(),
            a->isVisible(), a->isChecked(), !a->shortcut().isEmpty()};
}

const Kind kPushButton{
    "pushButton",
    [](QWidget *w) {
        auto *b = new QPushButton(w);
        // Needs the layout SetUp() installs beforehand; without one, layout() is null here.
        w->layout()->addWidget(b);
        return b;
    },
    readButton,
    [](QObject *o) { QTest::mouseClick(static_cast<QWidget *>(o), Qt::LeftButton); },
    [](QObject *o, Action *a) { linkAction(static_cast<QPushButton *>(o), a); },
    false};

const Kind kToolButton{
    "toolButton",
    [](QWidget *w) {
        auto *b = new QToolButton(w);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        w->layout()->addWidget(b);
        return b;
    },
    readButton,
    [](QObject *o) { QTest::mouseClick(static_cast<QWidget *>(o), Qt::LeftButton); },
    [](QObject *o, Action *a) { linkAction(static_cast<QToolButton *>(o), a); },
    false};

const Kind kMenuItem{"menuItem",
                     [](QWidget *w) {
                         // Finds the menu by searching the window's children, which works because
                         // SetUp() gives the menu the window as parent. The menu bar itself is not
                         // a QMenu.
                         auto *menu = w->findChild<QMenu *>();
                         // The starting text differs from the captions used in the tests, so a
                         // link that fails to copy the caption shows up.
                         return menu->addAction(QStringLiteral("diseño"));
                     },
                     readItem,
                     [](QObject *o) { static_cast<QAction *>(o)->trigger(); },
                     [](QObject *o, Action *a) { linkAction(static_cast<QAction *>(o), a); },
                     true};

class ActionLinkKinds : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new QMenuBar(&window);
        layout->setMenuBar(bar);
        // QMenuBar::addMenu() does not take ownership of a menu, hence the window as its parent.
        bar->addMenu(new QMenu(QStringLiteral("&Registro"), &window));
        action = std::make_unique<Action>(QStringLiteral("&Agregar"));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        action->onExecute = [this](Action &) { ++ran; };
        // Comes after the layout and the menu, which the make functions look up, and before
        // show(), so that a button appears along with the window.
        component = GetParam().make(&window);
        window.show();
    }

    Shown shown() const { return GetParam().read(component); }

    QWidget window;
    // Declared after the window and so destroyed before it: at the end of a test the action
    // normally goes while the control still exists.
    std::unique_ptr<Action> action;
    // Not owned here. A test may delete it, since a QObject takes itself off its parent's list of
    // children when destroyed.
    QObject *component = nullptr;
    int ran = 0;
};

TEST_P(ActionLinkKinds, ShowsTheActionWhileLinked)
{
    const Kind &kind = GetParam();
    // With Ctrl+A the menu item is expected to read "&Agregar", a tab and the key's native text,
    // while the buttons show the bare caption.
    const QString shortcut =
        kind.showsShortcut
            ? u'\t' + QKeySequence(Qt::CTRL | Qt::Key_A).toString(QKeySequence::NativeText)
            : QString();
    kind.link(component, action.get());
    EXPECT_EQ(linkedAction(component), action.get());
    // Without a hint the menu item's tip is the caption minus its "&", and a button's tip is
    // empty.
    EXPECT_EQ(shown(), (Shown{"&Agregar" + shortcut, kind.showsShortcut ? "Agregar" : "", "", true,
                              true, false, false}));

    // The part before the bar becomes the tool tip and the part after it the status tip.
    action->setHint(QStringLiteral("Agregar|Agrega una persona"));
    action->setEnabled(false);
    // Qt controls that are not checkable do not report themselves checked, so the snapshot below
    // also proves that the link made the control checkable.
    action->setChecked(true);
    EXPECT_EQ(shown(), (Shown{"&Agregar" + shortcut, "Agregar", "Agrega una persona", false, true,
                              true, false}));
    action->setVisible(false);
    EXPECT_FALSE(shown().visible);
    action->setVisible(true);
    action->setEnabled(true);
    action->setCaption(QStringLiteral("&Nuevo"));
    EXPECT_EQ(shown().text, "&Nuevo" + shortcut);
    // Null for the menu item, since a QAction is no widget; the screenshot is taken for the
    // buttons.
    QWidget *host = qobject_cast<QWidget *>(component);
    if (host) {
        EXPECT_TRUE(host->window()->grab().save(tolvana::test::screenshotPath(
            QStringLiteral("action-link-%1.png").arg(QString::fromUtf8(kind.name)))));
    }
}

TEST_P(ActionLinkKinds, ClickingExecutesTheActionOnce)
{
    GetParam().link(component, action.get());
    GetParam().click(component);
    EXPECT_EQ(ran, 1);

    // The update just before running decides, not what the control showed.
    action->onUpdate = [](Action &a) { a.setEnabled(false); };
    // Setting the handler changed no state by itself. The click reaches execute(), whose update
    // disables the action, so the count stays at 1 and the disabling travels back to the control.
    GetParam().click(component);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(shown().enabled);
}

// Qt flips a checkable control itself; what is shown afterwards is the action's state.
TEST_P(ActionLinkKinds, TheCheckMarkFollowsTheAction)
{
    GetParam().link(component, action.get());
    action->setAutoCheck(true);
    // The action starts unchecked, so one flip ends at true; a flip by Qt plus another by the
    // action would end at false.
    GetParam().click(component);
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(shown().checked);

    action->setAutoCheck(false);
    action->setChecked(true);
    // Qt's own flip would leave the control unchecked here, while the action, with auto check off,
    // stays checked. The link has to write the action's state back.
    GetParam().click(component);
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(shown().checked);
}

TEST_P(ActionLinkKinds, LinkingAgainReplacesTheLinkAndNullUnlinks)
{
    Action other(QStringLiteral("&Borrar"));
    int otherRan = 0;
    other.onExecute = [&](Action &) { ++otherRan; };
    GetParam().link(component, action.get());
    GetParam().link(component, &other);
    EXPECT_EQ(linkedAction(component), &other);
    EXPECT_TRUE(shown().text.startsWith(QStringLiteral("&Borrar")));
    // The replaced action is still alive and still announces changes; none may reach the control.
    action->setCaption(QStringLiteral("&Agregar otra"));
    EXPECT_TRUE(shown().text.startsWith(QStringLiteral("&Borrar")));
    GetParam().click(component);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(otherRan, 1);

    GetParam().link(component, nullptr);
    EXPECT_EQ(linkedAction(component), nullptr);
    // Unlinking leaves the last text in place, and later changes of the former action no longer
    // arrive.
    other.setCaption(QStringLiteral("&Quitar"));
    EXPECT_TRUE(shown().text.startsWith(QStringLiteral("&Borrar")));
    GetParam().click(component);
    EXPECT_EQ(otherRan, 1);
}

TEST_P(ActionLinkKinds, TheActionDestroyedFirstLeavesTheControlUnlinked)
{
    GetParam().link(component, action.get());
    action.reset();
    EXPECT_EQ(linkedAction(component), nullptr);
    GetParam().click(component);
    EXPECT_EQ(ran, 0);
}

TEST_P(ActionLinkKinds, TheControlDestroyedFirstLeavesTheActionFree)
{
    GetParam().link(component, action.get());
    // The changes that follow would reach a dangling pointer if the link still held the control.
    delete component;
    action->setCaption(QStringLiteral("&Nuevo"));
    action->setVisible(false);
    // The action was just hidden, so a refusal by execute() is accepted too; what counts is that
    // the calls work without the control.
    EXPECT_TRUE(action->execute() || !action->isVisible());
}

// A child window's action is freed by what it runs (the window's entry goes with it).
TEST_P(ActionLinkKinds, AnActionMayDestroyItselfWhileRunning)
{
    GetParam().link(component, action.get());
    // The reset destroys the action while its execute() and this very handler are still on the
    // call stack, so neither may touch the action's members afterwards.
    action->onExecute = [this](Action &) { action.reset(); };
    GetParam().click(component);
    EXPECT_EQ(action, nullptr);
    EXPECT_EQ(linkedAction(component), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Controls, ActionLinkKinds,
                         ::testing::Values(kPushButton, kToolButton, kMenuItem),
                         [](const auto &info) { return std::string(info.param.name); });

// The sort button: a click runs the action, its arrow shows the sort menu.
TEST(ActionLink, ADropDownToolButtonKeepsItsMenu)
{
    QToolBar bar;
    auto *button = new QToolButton(&bar);
    QMenu sorts;
    sorts.addAction(QStringLiteral("Por nombre"));
    button->setMenu(&sorts);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    // The returned QAction is the bar's item for the button and governs whether the button is
    // shown.
    QAction *placed = bar.addWidget(button);
    bar.show();
    Action sort(QStringLiteral("&Ordenar"));
    int ran = 0;
    sort.onExecute = [&](Action &) { ++ran; };

    linkAction(button, &sort);
    EXPECT_EQ(button->menu(), &sorts);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    // click() presses the main part of the split button, so the action runs and the menu stays
    // closed.
    button->click();
    EXPECT_EQ(ran, 1);

    // On a tool bar the button is hidden through the bar's item for it, or the bar shows it again.
    sort.setVisible(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(placed->isVisible());
    EXPECT_FALSE(button->isVisible());
    sort.setVisible(true);
    EXPECT_TRUE(placed->isVisible());
    linkAction(button, nullptr);
    EXPECT_EQ(button->menu(), &sorts);
}

// A designed menu item's own key would run beside the dispatcher's: it goes when linked.
TEST(ActionLink, AMenuItemLosesAKeyOfItsOwn)
{
    QAction item(QStringLiteral("&Salir"));
    item.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    Action exit(QStringLiteral("Sa&lir"));
    exit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Both sides hold Ctrl+L beforehand. Afterwards the item shows the key as text after the tab
    // but no longer has it as a shortcut.
    linkAction(&item, &exit);
    EXPECT_TRUE(item.shortcut().isEmpty());
    EXPECT_TRUE(item.text().startsWith(QStringLiteral("Sa&lir\t")));
}

} // namespace
