#include "platform/ui/FocusChain.h"

#include <QScrollArea>
#include <QWidget>

namespace tolvana::ui {

namespace {

bool takesFocus(const QWidget *widget, bool tabStopsOnly)
{
    const Qt::FocusPolicy policy = widget->focusPolicy();
    return tabStopsOnly ? (policy & Qt::TabFocus) == Qt::TabFocus : policy != Qt::NoFocus;
}

// As Qt's own Tab does: a widget whose focus goes to a proxy is passed over, the proxy being in
// the chain itself.
bool isCandidate(const QWidget *widget, const QWidget *window, bool tabStopsOnly)
{
    return !widget->isWindow() && widget->window() == window && widget->isVisible() &&
           widget->isEnabled() && !widget->focusProxy() && takesFocus(widget, tabStopsOnly);
}

QWidget *step(QWidget *widget, bool forward)
{
    return forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
}

} // namespace

QWidget *nextInTabOrder(QWidget *from, bool forward, bool tabStopsOnly)
{
    if (!from)
        return nullptr;
    const QWidget *window = from->window();
    QWidget *first = nullptr;
    for (QWidget *w = step(from, true); w && w != from; w = step(w, true)) {
        // The chain usually holds a container's children right after it, but setTabOrder may
        // have moved them: a container's own first control is looked for in the whole chain.
        if (forward && from->isAncestorOf(w) && isCandidate(w, window, tabStopsOnly))
            return w;
        if (!first && isCandidate(w, window, tabStopsOnly) && forward)
            first = w;
    }
    if (forward)
        return first;
    for (QWidget *w = step(from, false); w && w != from; w = step(w, false)) {
        if (isCandidate(w, window, tabStopsOnly))
            return w;
    }
    return nullptr;
}

bool selectNext(QWidget *from, bool forward, bool tabStopsOnly)
{
    QWidget *next = nextInTabOrder(from, forward, tabStopsOnly);
    if (!next)
        return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool focusFirst(QWidget *parent)
{
    if (!parent)
        return false;
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || child->isHidden() || !child->isEnabled())
            continue;
        // A scroll area is a container: its focus would only scroll, the fields are inside it.
        const bool container =
            child->focusPolicy() == Qt::NoFocus || qobject_cast<QScrollArea *>(child);
        if (!container) {
            child->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (focusFirst(child))
            return true;
    }
    return false;
}

} // namespace tolvana::ui
