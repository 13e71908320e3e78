/*
 * Checks Action and ActionList without any widgets: when an action runs, when it announces a
 * change, which keys it answers to and how lists hold it. execute() first updates the action,
 * through the list's handler and then the action's own, and goes on to onExecute and triggered()
 * just when the result is enabled and visible. Several tests free actions or replace handlers
 * while these are running, so the order of steps inside execute() matters. The list tests follow
 * ownership and membership separately, because an action can be in a list that does not own it.
 */
#include "platform/ui/Action.h"

#include "platform/ui/ActionList.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace tolvana::ui;

namespace {

// The state the update handler leaves behind and whether execute() is then expected to run the
// action.
struct ExecuteCase
{
    const char *name;
    bool enabledByUpdate;
    bool visibleByUpdate;
    bool runs;
};

// Names the case in test listings.
void PrintTo(const ExecuteCase &c, std::ostream *os)
{
    *os << c.name;
}

class ActionExecute : public ::testing::TestWithParam<ExecuteCase>
{
};

// The state the update handler leaves decides, not the state before: the action starts the
// opposite way.
TEST_P(ActionExecute, UpdatesFirstAndRunsOnlyWhenEnabledAndVisible)
{
    const ExecuteCase c = GetParam();
    Action action(QStringLiteral("&Guardar"));
    // For the case "disabled" the action starts enabled and hidden and the update makes it
    // disabled and visible. Code that judged the state before the update would therefore see other
    // values than the handler left.
    action.setEnabled(!c.enabledByUpdate);
    action.setVisible(!c.visibleByUpdate);
    action.onUpdate = [&](Action &a) {
        a.setEnabled(c.enabledByUpdate);
        a.setVisible(c.visibleByUpdate);
    };
    int ran = 0;
    action.onExecute = [&](Action &) { ++ran; };
    QSignalSpy triggered(&action, &Action::triggered);

    // The return value, the handler and the signal have to agree: a refused action reports false
    // and leaves both counts at 0.
    EXPECT_EQ(action.execute(), c.runs);
    EXPECT_EQ(ran, c.runs ? 1 : 0);
    EXPECT_EQ(triggered.count(), c.runs ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(States, ActionExecute,
                         ::testing::Values(ExecuteCase{"enabledVisible", true, true, true},
                                           ExecuteCase{"disabled", false, true, false},
                                           ExecuteCase{"hidden", true, false, false},
                                           ExecuteCase{"disabledHidden", false, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Action, ListUpdateHandlerRunsFirstAndMayTakeOverTheActionsOwn)
{
    // With false both handlers run, in the order "lista", "propia"; with true the action's own is
    // skipped.
    for (const bool listHandles : {false, true}) {
        SCOPED_TRACE(listHandles ? "list handles" : "list passes");
        ActionList list;
        // The list owns the action, so each round starts with a new pair and frees it at the end.
        auto *action = new Action(&list);
        QStringList calls;
        list.onUpdate = [&](Action &a, bool &handled) {
            EXPECT_EQ(&a, action);
            calls << QStringLiteral("lista");
            handled = listHandles;
        };
        action->onUpdate = [&](Action &) { calls << QStringLiteral("propia"); };
        action->update();
        EXPECT_EQ(calls, listHandles ? QStringList{"lista"} : QStringList({"lista", "propia"}));
    }
}

TEST(Action, AutoCheckFlipsBeforeTheHandlerRuns)
{
    Action action;
    action.setAutoCheck(true);
    bool seen = false;
    action.onExecute = [&](Action &a) { seen = a.isChecked(); };
    // The first run flips false to true before the handler looks; the second flips back to false.
    ASSERT_TRUE(action.execute());
    EXPECT_TRUE(seen);
    ASSERT_TRUE(action.execute());
    EXPECT_FALSE(action.isChecked());
}

// The pump refreshes every action many times a second: re-setting a value must stay silent, or
// every menu and button built on the actions would redraw each time.
TEST(Action, ChangedOnlyWhenAValueReallyChanges)
{
    // The values must differ from those of a new action: a setter given the default would emit
    // nothing and fail the count of 1.
    const std::vector<std::function<void(Action &)>> setters = {
        [](Action &a) { a.setCaption(QStringLiteral("&Nuevo")); },
        [](Action &a) { a.setHint(QStringLiteral("Nuevo socio|Da de alta un socio")); },
        [](Action &a) { a.setCategory(QStringLiteral("Socios")); },
        [](Action &a) { a.setTag(7); },
        [](Action &a) { a.setImageIndex(3); },
        [](Action &a) { a.setShortcut(QKeySequence(Qt::Key_Insert)); },
        [](Action &a) { a.setSecondaryShortcuts({QKeySequence(Qt::CTRL | Qt::Key_N)}); },
        [](Action &a) { a.setEnabled(false); },
        [](Action &a) { a.setVisible(false); },
        [](Action &a) { a.setChecked(true); },
        [](Action &a) { a.setAutoCheck(true); },
    };
    for (std::size_t i = 0; i < setters.size(); ++i) {
        // The index identifies the setter in a failure message; 3, for example, is setTag.
        SCOPED_TRACE(i);
        // A new action per setter keeps the counts apart. The first call has to emit changed() and
        // the repeated one must not, which makes 1.
        Action action;
        QSignalSpy changed(&action, &Action::changed);
        setters[i](action);
        setters[i](action);
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST(Action, HandlersMayFreeTheActionOrReplaceThemselves)
{
    // On the heap because its own handler deletes it.
    auto *doomed = new Action;
    QPointer<Action> guard(doomed);
    doomed->onExecute = [](Action &a) { delete &a; };
    // The result is still true although the action is gone by then, so execute() must not read
    // members after the handler returns.
    EXPECT_TRUE(doomed->execute());
    EXPECT_TRUE(guard.isNull());

    Action action;
    int first = 0;
    int second = 0;
    // The assignment replaces the function that is being executed, so execute() has to keep the
    // running one alive until it returns. The replacement takes effect from the next call, giving
    // one run each.
    action.onExecute = [&](Action &a) {
        ++first;
        a.onExecute = [&](Action &) { ++second; };
    };
    action.execute();
    action.execute();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(Action, ShortcutsMatchPrimaryAndSecondaryKeysOfOneChordOnly)
{
    Action action;
    action.setShortcut(QKeySequence(Qt::Key_F2));
    // The last entry is a sequence of two chords, Ctrl+K then Ctrl+D. Pressing Ctrl+K alone must
    // not match it.
    action.setSecondaryShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_E),
         QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key_K), QKeyCombination(Qt::CTRL, Qt::Key_D))});
    EXPECT_TRUE(action.hasShortcut(Qt::Key_F2));
    // The keypad modifier is ignored in the comparison, whereas Shift makes it a different key.
    EXPECT_TRUE(action.hasShortcut(Qt::KeypadModifier | Qt::Key_F2));
    EXPECT_TRUE(action.hasShortcut(Qt::CTRL | Qt::Key_E));
    EXPECT_FALSE(action.hasShortcut(Qt::SHIFT | Qt::Key_F2));
    EXPECT_FALSE(action.hasShortcut(Qt::CTRL | Qt::Key_K));
}

TEST(ActionList, MembershipFollowsConstructionMovesAndDestruction)
{
    QObject window;
    ActionList first;
    ActionList second;
    auto *owned = new Action(QStringLiteral("&Borrar"), &first);
    auto *adopted = new Action(QStringLiteral("Buscar"));
    // Has an owner already and lives on the stack. Being declared after the window, it is
    // destroyed first, so the window does not try to delete it.
    Action outside(QStringLiteral("Imprimir"), &window);
    first.addAction(adopted);
    first.addAction(&outside);
    EXPECT_EQ(first.actions(), (QList<Action *>{owned, adopted, &outside}));
    EXPECT_EQ(owned->actionList(), &first);
    EXPECT_EQ(adopted->parent(), &first) << "a list adopts an action nobody owns";
    EXPECT_EQ(outside.parent(), &window) << "an owned action keeps its owner";
    // Taken off the list before it is deleted, so the list stops tracking it while it is still
    // alive.
    first.removeAction(adopted);
    delete adopted;

    // Adding to a second list moves the action: an action belongs to one list at a time, so the
    // first loses it without a removeAction() call.
    second.addAction(owned);
    EXPECT_EQ(first.actions(), QList<Action *>{&outside});
    EXPECT_EQ(second.actions(), QList<Action *>{owned});

    delete owned;
    EXPECT_TRUE(second.actions().isEmpty());

    {
        ActionList shortLived;
        // Moves the action out of the first list; the closing brace then destroys its new list,
        // which has to clear the action's pointer to it.
        shortLived.addAction(&outside);
    }
    EXPECT_EQ(outside.actionList(), nullptr);
    outside.update(); // must not reach the list that went
}

TEST(ActionList, FindsByNameCaptionAndCategory)
{
    ActionList list;
    // The list owns what this returns, so the pointers stay valid for as long as the list does.
    auto make = [&](const char *name, const char *caption, const char *category) {
        auto *a = new Action(QString::fromUtf8(caption), &list);
        a->setObjectName(QString::fromUtf8(name));
        a->setCategory(QString::fromUtf8(category));
        return a;
    };
    Action *save = make("guardar", "&Guardar", "Archivo");
    Action *print = make("imprimir", "Im&primir...", "Archivo");
    Action *fee = make("cuota", "Cuota && recargo", "Cuentas");

    EXPECT_EQ(list.find(QStringLiteral("imprimir")), print);
    EXPECT_EQ(list.find(QStringLiteral("nada")), nullptr);
    // Caption searches ignore case and the "&" that marks a mnemonic, whether or not the search
    // text contains one.
    EXPECT_EQ(list.findByCaption(QStringLiteral("guardar")), save);
    EXPECT_EQ(list.findByCaption(QStringLiteral("&Guardar")), save);
    EXPECT_EQ(list.findByCaption(QStringLiteral("IMPRIMIR...")), print);
    // A doubled "&&" in a caption stands for one real ampersand, so it is matched by a single "&"
    // in the search text.
    EXPECT_EQ(list.findByCaption(QStringLiteral("Cuota & recargo")), fee);
    EXPECT_EQ(list.actionsInCategory(QStringLiteral("Archivo")), (QList<Action *>{save, print}));
    // Three actions give two categories, as a shared one is listed once.
    EXPECT_EQ(list.categories(), (QStringList{"Archivo", "Cuentas"}));
}

} // namespace
