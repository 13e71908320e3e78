#include "platform/ui/ModalRunner.h"

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <stdexcept>

namespace tolvana::ui {

namespace {

// Kept on the window itself, so it goes with it.
constexpr char kResultProperty[] = "tolvanaModalResult";

// One showModal() under way; lives on its stack frame.
struct Showing
{
    QPointer<QWidget> window;
    QEventLoop *loop = nullptr;
    bool ended = false;
    bool closing = false; // our own close() is running
};

// Innermost last. GUI thread only.
QList<Showing *> g_showings;

Showing *showingOf(const QWidget *window)
{
    for (Showing *showing : std::as_const(g_showings)) {
        if (showing->window == window && !showing->ended)
            return showing;
    }
    return nullptr;
}

void store(QWidget *window, ModalResult result)
{
    window->setProperty(kResultProperty, static_cast<int>(result));
}

void end(Showing &showing)
{
    if (showing.ended)
        return;
    showing.ended = true;
    showing.loop->quit();
}

// Ends the showing when the window is hidden: by an accepted close (whatever started it) or by a
// plain hide(). A window system's own hiding (minimising) is spontaneous and does not end it.
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(Showing &showing) : m_showing(showing) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous() &&
            static_cast<QWidget *>(watched)->isHidden()) {
            auto *window = static_cast<QWidget *>(watched);
            if (modalResult(window) == ModalResult::None)
                store(window, ModalResult::Cancel);
            end(m_showing);
        }
        return false;
    }

private:
    Showing &m_showing;
};

} // namespace

ModalResult showModal(QWidget *window)
{
    if (!window)
        return ModalResult::None;
    if (!window->isHidden() || showingOf(window))
        throw std::logic_error("showModal: the window is already visible");
    const QPointer<QWidget> guard(window);
    const Qt::WindowModality modality = window->windowModality();
    store(window, ModalResult::None);
    window->setWindowModality(Qt::ApplicationModal);

    QEventLoop loop;
    Showing showing{window, &loop};
    HideWatcher watcher(showing);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, [&showing] { end(showing); });
    g_showings.append(&showing);
    struct Leave
    {
        Showing &showing;
        ~Leave() { g_showings.removeOne(&showing); }
    } leave{showing};

    window->show();
    // A show handler may already have set a result and closed it.
    if (!showing.ended)
        loop.exec(QEventLoop::DialogExec);
    showing.ended = true;

    if (!guard)
        return ModalResult::Cancel;
    window->removeEventFilter(&watcher);
    QObject::disconnect(window, &QObject::destroyed, &loop, nullptr);
    // The loop also ends when the whole program is quitting, the window still up.
    if (!window->isHidden())
        window->hide();
    window->setWindowModality(modality);
    if (modalResult(window) == ModalResult::None)
        store(window, ModalResult::Cancel);
    return modalResult(window);
}

void setModalResult(QWidget *window, ModalResult result)
{
    if (!window)
        return;
    store(window, result);
    Showing *showing = showingOf(window);
    // A result set by the close query itself, while our close() runs, is only stored.
    if (!showing || result == ModalResult::None || showing->closing)
        return;
    const QPointer<QWidget> guard(window);
    showing->closing = true;
    const bool closed = window->close();
    // The showing's frame outlives this call: it is waiting in its loop below us.
    showing->closing = false;
    if (!closed && guard)
        store(window, ModalResult::None);
}

ModalResult modalResult(const QWidget *window)
{
    if (!window)
        return ModalResult::None;
    return static_cast<ModalResult>(window->property(kResultProperty).toInt());
}

bool isShownModal(const QWidget *window)
{
    return window && showingOf(window);
}

} // namespace tolvana::ui
