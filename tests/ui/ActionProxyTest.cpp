// The QAction an action gives to menus and tool bars.
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ShortcutDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tolvana::ui;

namespace {

TEST(ActionProxy, FollowsTheAction)
{
    Action action(QStringLiteral("&Guardar"));
    QObject owner;
    // Made before the shortcut and the hint are set, so the values checked below must have arrived
    // through later changes and not through the initial copy.
    QAction *proxy = action.createQAction(&owner);

    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    action.setHint(QStringLiteral("Guardar|Guarda los cambios del socio"));
    EXPECT_EQ(proxy->text(),
              QStringLiteral("&Guardar\t") +
                  QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText));
    // The icon text, which tool bars display, has neither the "&" nor the key that text() carries.
    EXPECT_EQ(proxy->iconText(), QStringLiteral("Guardar"));
    EXPECT_EQ(proxy->toolTip(), QStringLiteral("Guardar"));
    EXPECT_EQ(proxy->statusTip(), QStringLiteral("Guarda los cambios del socio"));
    EXPECT_TRUE(proxy->shortcut().isEmpty());

    action.setEnabled(false);
    action.setVisible(false);
    action.setChecked(true);
    EXPECT_FALSE(proxy->isEnabled());
    EXPECT_FALSE(proxy->isVisible());
    // Auto check was not switched on: being checked is enough to make the proxy checkable.
    EXPECT_TRUE(proxy->isCheckable());
    EXPECT_TRUE(proxy->isChecked());
}

TEST(ActionProxy, ChangesMadeOnTheQActionComeBack)
{
    Action action(QStringLiteral("&Guardar"));
    action.setShortcut(QKeySequence(Qt::Key_F2));
    // QAction::setChecked() emits toggled() just for a checkable QAction, so the last step of this
    // test relies on the proxy being checkable.
    action.setAutoCheck(true);
    QObject owner;
    QAction *proxy = action.createQAction(&owner);

    // The new text has no tab part. The action takes it as its caption and the proxy gets the key
    // appended again, giving "&Archivar", a tab and "F2".
    proxy->setText(QStringLiteral("&Archivar"));
    EXPECT_EQ(action.caption(), QStringLiteral("&Archivar"));
    EXPECT_TRUE(proxy->text().endsWith(QStringLiteral("\tF2"))) << "the shortcut stays shown";
    proxy->setToolTip(QStringLiteral("Archiva la ficha"));
    EXPECT_EQ(action.hint(), QStringLiteral("Archiva la ficha"));
    proxy->setEnabled(false);
    EXPECT_FALSE(action.isEnabled());
    proxy->setEnabled(true);
    proxy->setVisible(false);
    EXPECT_FALSE(action.isVisible());
    proxy->setChecked(true);
    EXPECT_TRUE(action.isChecked());
}

// Qt flips a checkable QAction itself when it is chosen; the action must not flip it back.
TEST(ActionProxy, ChoosingItExecutesTheActionOnce)
{
    Action action;
    action.setAutoCheck(true);
    int ran = 0;
    action.onExecute = [&](Action &) { ++ran; };
    QObject owner;
    QAction *proxy = action.createQAction(&owner);

    // One flip takes the state from false to true; a second one by the action would bring it back
    // to false.
    proxy->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(proxy->isChecked());

    action.onUpdate = [](Action &a) { a.setEnabled(false); };
    // Qt does not trigger a disabled QAction, so the proxy has to be enabled for the call to get
    // as far as the action's update.
    proxy->setEnabled(true);
    proxy->trigger(); // the update handler disables it just before
    EXPECT_EQ(ran, 1);
}

TEST(ActionProxy, GoesAwayWithTheAction)
{
    QMenu menu;
    auto *action = new Action(QStringLiteral("Salir"));
    // The menu is the proxy's parent and outlives the action, so the proxy must go because of the
    // action and not because of its parent.
    QPointer<QAction> proxy = action->createQAction(&menu);
    menu.addAction(proxy);
    delete action;
    // Either outcome is allowed at this point: deleted at once, or hidden until its deferred
    // deletion is handled.
    EXPECT_TRUE(proxy.isNull() || !proxy->isVisible());
    // No event loop runs in this test, so deferred deletions have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(proxy.isNull());
    EXPECT_TRUE(menu.actions().isEmpty());
}

// The key of an action shown in a menu must not be run by Qt: only the dispatcher runs it, and
// then once.
TEST(ActionProxy, ItsKeyIsNeverRunByQt)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    ActionList list;
    auto *action = new Action(QStringLiteral("&Guardar"), &list);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    int ran = 0;
    action->onExecute = [&](Action &) { ++ran; };
    QAction *proxy = action->createQAction(&window);
    // Adding the proxy to the window would make Qt listen for its key, had the proxy a shortcut
    // set.
    window.addAction(proxy);
    QSignalSpy proxyTriggered(proxy, &QAction::triggered);
    window.show();
    window.activateWindow();
    // Key handling depends on the active window, so the test stops here if the window is not
    // activated within 60 seconds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    edit->setFocus();

    // The window is not registered with the dispatcher yet, so nothing may run: a count of 1 here
    // would mean Qt had run the key.
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(proxyTriggered.count(), 0);

    ShortcutDispatcher::instance().registerWindow(&window, &list);
    // The same key now runs the action once, and the proxy's signal count of 0 shows that the run
    // did not pass through the QAction.
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(proxyTriggered.count(), 0);
}

} // namespace
