#include "platform/ui/Action.h"

#include "platform/ui/ActionList.h"
#include "platform/ui/ActionText_p.h"
#include "platform/ui/ActionUpdatePump.h"

#include <QAction>
#include <algorithm>
#include <memory>

namespace tolvana::ui {

namespace {

QKeyCombination withoutKeypad(QKeyCombination key)
{
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// What the QAction was last given, as the QAction reports it back: a difference means someone
// else changed the QAction, and the change belongs to the action.
struct ProxyState
{
    bool pushing = false;
    QString text;
    QString toolTip;
};

} // namespace

Action::Action(QObject *parent) : QObject(parent)
{
    if (auto *list = qobject_cast<ActionList *>(parent))
        list->addAction(this);
    m_pumped = ActionUpdatePump::instance().add(this);
}

Action::Action(const QString &caption, QObject *parent) : Action(parent)
{
    m_caption = caption;
}

Action::~Action()
{
    if (m_pumped)
        ActionUpdatePump::instance().remove(this);
    if (m_list)
        m_list->forget(this);
    for (const QPointer<QAction> &proxy : std::as_const(m_proxies)) {
        if (!proxy)
            continue;
        // Not deleted here: the QAction may be in the middle of emitting the signal that led to
        // this action's destruction.
        proxy->disconnect(this);
        proxy->setVisible(false);
        proxy->setEnabled(false);
        proxy->deleteLater();
    }
}

void Action::setCaption(const QString &caption)
{
    if (assign(m_caption, caption))
        emit changed();
}

void Action::setHint(const QString &hint)
{
    if (assign(m_hint, hint))
        emit changed();
}

void Action::setCategory(const QString &category)
{
    if (assign(m_category, category))
        emit changed();
}

void Action::setTag(int tag)
{
    if (assign(m_tag, tag))
        emit changed();
}

void Action::setImageIndex(int index)
{
    if (assign(m_imageIndex, index))
        emit changed();
}

void Action::setShortcut(const QKeySequence &shortcut)
{
    if (assign(m_shortcut, shortcut))
        emit changed();
}

void Action::setSecondaryShortcuts(const QList<QKeySequence> &shortcuts)
{
    if (assign(m_secondaryShortcuts, shortcuts))
        emit changed();
}

bool Action::hasShortcut(QKeyCombination key) const
{
    const QKeyCombination wanted = withoutKeypad(key);
    auto matches = [&](const QKeySequence &sequence) {
        // Sequences of several chords are not dispatched: the dispatcher sees one key at a time.
        return sequence.count() == 1 && withoutKeypad(sequence[0]) == wanted;
    };
    if (matches(m_shortcut))
        return true;
    return std::any_of(m_secondaryShortcuts.cbegin(), m_secondaryShortcuts.cend(), matches);
}

void Action::setEnabled(bool enabled)
{
    if (assign(m_enabled, enabled))
        emit changed();
}

void Action::setVisible(bool visible)
{
    if (assign(m_visible, visible))
        emit changed();
}

void Action::setChecked(bool checked)
{
    if (assign(m_checked, checked))
        emit changed();
}

void Action::setAutoCheck(bool autoCheck)
{
    if (assign(m_autoCheck, autoCheck))
        emit changed();
}

void Action::update()
{
    QPointer<Action> self(this);
    if (m_list && m_list->onUpdate) {
        bool handled = false;
        const auto listHandler = m_list->onUpdate;
        listHandler(*this, handled);
        if (handled || !self)
            return;
    }
    if (onUpdate) {
        const Handler handler = onUpdate;
        handler(*this);
    }
}

bool Action::execute()
{
    return run(true);
}

bool Action::run(bool flipChecked)
{
    QPointer<Action> self(this);
    update();
    if (!self || !m_enabled || !m_visible)
        return false;
    if (flipChecked && m_autoCheck)
        setChecked(!m_checked);
    if (onExecute) {
        const Handler handler = onExecute;
        handler(*this);
    }
    if (self)
        emit triggered();
    // Whatever the command did (saved, deleted, moved) may enable or disable others.
    ActionUpdatePump::instance().schedule();
    return true;
}

QAction *Action::createQAction(QObject *parent)
{
    auto *proxy = new QAction(parent);
    auto state = std::make_shared<ProxyState>();

    auto push = [this, proxy, state] {
        state->pushing = true;
        proxy->setText(actiontext::menuText(*this));
        proxy->setIconText(actiontext::withoutAccelerators(m_caption));
        proxy->setToolTip(m_hint.isEmpty() ? actiontext::withoutAccelerators(m_caption)
                                           : actiontext::shortHint(m_hint));
        proxy->setStatusTip(actiontext::longHint(m_hint));
        // Qt draws a check mark only on checkable QActions.
        proxy->setCheckable(m_autoCheck || m_checked);
        proxy->setChecked(m_checked);
        proxy->setEnabled(m_enabled);
        proxy->setVisible(m_visible);
        state->text = proxy->text();
        state->toolTip = proxy->toolTip();
        state->pushing = false;
    };
    push();
    connect(this, &Action::changed, proxy, push);

    connect(proxy, &QAction::changed, this, [this, proxy, state] {
        if (state->pushing)
            return;
        // Read all first: each setter below pushes the whole action back onto the QAction.
        const QString text = proxy->text();
        const QString toolTip = proxy->toolTip();
        const bool visible = proxy->isVisible();
        const bool enabled = proxy->isEnabled();
        const bool checkable = proxy->isCheckable();
        const bool checked = proxy->isChecked();
        QPointer<Action> self(this);
        if (text != state->text)
            setCaption(text.section(u'\t', 0, 0));
        if (self && toolTip != state->toolTip)
            setHint(toolTip);
        if (self)
            setVisible(visible);
        // Qt disables a hidden QAction by itself; that says nothing about the action.
        if (self && visible)
            setEnabled(enabled);
        if (self && checkable)
            setChecked(checked);
    });

    // A checkable QAction has already flipped its check mark (and so this action's) by the time it
    // reports the trigger.
    connect(proxy, &QAction::triggered, this, [this] { run(false); });

    m_proxies.removeIf([](const QPointer<QAction> &p) { return p.isNull(); });
    m_proxies.append(proxy);
    return proxy;
}

} // namespace tolvana::ui
