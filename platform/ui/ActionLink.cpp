#include "platform/ui/ActionLink.h"

#include "platform/ui/Action.h"
#include "platform/ui/ActionText_p.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QToolBar>

namespace tolvana::ui {

namespace {

constexpr char kLinkName[] = "tolvana_actionLink";

// A child of the control, so that it and every connection it holds go with the control; it
// removes itself when the action goes first.
class Link : public QObject
{
public:
    Link(QObject *component, Action *action) : QObject(component), action(action)
    {
        setObjectName(QString::fromLatin1(kLinkName));
    }

    QPointer<Action> action;
};

Link *linkOf(const QObject *component)
{
    if (!component)
        return nullptr;
    for (QObject *child : component->children()) {
        if (child->objectName() == QLatin1String(kLinkName)) {
            if (auto *link = dynamic_cast<Link *>(child))
                return link;
        }
    }
    return nullptr;
}

// A widget placed on a tool bar is shown and hidden through the tool bar's action for it: the
// tool bar's layout would undo the widget's own flag.
void setShown(QAbstractButton *button, bool visible)
{
    if (auto *toolBar = qobject_cast<QToolBar *>(button->parentWidget())) {
        for (QAction *placed : toolBar->actions()) {
            if (toolBar->widgetForAction(placed) == button) {
                placed->setVisible(visible);
                return;
            }
        }
    }
    button->setVisible(visible);
}

void showOn(QAbstractButton *button, const Action &action)
{
    button->setText(action.caption());
    button->setToolTip(actiontext::shortHint(action.hint()));
    button->setStatusTip(actiontext::longHint(action.hint()));
    button->setCheckable(action.autoCheck() || action.isChecked());
    button->setChecked(action.isChecked());
    button->setEnabled(action.isEnabled());
    setShown(button, action.isVisible());
}

void showOn(QAction *item, const Action &action)
{
    item->setText(actiontext::menuText(action));
    item->setIconText(actiontext::withoutAccelerators(action.caption()));
    item->setToolTip(action.hint().isEmpty() ? actiontext::withoutAccelerators(action.caption())
                                             : actiontext::shortHint(action.hint()));
    item->setStatusTip(actiontext::longHint(action.hint()));
    // Qt draws a check mark only on checkable items.
    item->setCheckable(action.autoCheck() || action.isChecked());
    item->setChecked(action.isChecked());
    item->setEnabled(action.isEnabled());
    item->setVisible(action.isVisible());
}

// Links a control of type C, whose `fired` signal runs the action.
template <typename C, typename Signal> void link(C *component, Action *action, Signal fired)
{
    if (!component)
        return;
    delete linkOf(component);
    if (!action)
        return;
    auto *link = new Link(component, action);
    auto show = [component, link] {
        if (link->action)
            showOn(component, *link->action);
    };
    show();
    QObject::connect(action, &Action::changed, link, show);
    QObject::connect(action, &QObject::destroyed, link, [link] { delete link; });
    QObject::connect(component, fired, link, [component, link] {
        const QPointer<Link> guard(link);
        if (const QPointer<Action> action = link->action) {
            action->execute();
            // Qt has already flipped a checkable control; the action's own state decides. The
            // action may have gone with what it did.
            if (guard && guard->action)
                showOn(component, *guard->action);
        }
    });
}

} // namespace

void linkAction(QAbstractButton *button, Action *action)
{
    link(button, action, &QAbstractButton::clicked);
}

void linkAction(QAction *item, Action *action)
{
    if (item && action)
        item->setShortcuts({});
    link(item, action, &QAction::triggered);
}

Action *linkedAction(const QObject *component)
{
    const Link *link = linkOf(component);
    return link ? link->action.data() : nullptr;
}

} // namespace tolvana::ui
