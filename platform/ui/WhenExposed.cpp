#include "platform/ui/WhenExposed.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace tolvana::ui {

namespace {

bool onScreen(const QWidget *Window)
{
    const QWindow *handle = Window->windowHandle();
    return !handle || handle->isExposed() || Window->isMinimized();
}

// Lives on the window it watches, so it goes with it.
class ExposeWatch final : public QObject
{
public:
    ExposeWatch(QWidget *Window, std::function<void()> Then)
        : QObject(Window), m_window(Window), m_then(std::move(Then))
    {
        if (QWindow *handle = Window->windowHandle()) {
            handle->installEventFilter(this);
            connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState State) {
                if (State == Qt::WindowMinimized)
                    ready();
            });
        }
    }

    // From the event loop: what Then shows comes after what the window system does now, and a
    // failure of Then is logged as that of any event. A window hidden again by then (and shown
    // anew, maybe) waits for its next exposure. Then runs once: the watch outlives it until the
    // loop it ran from deletes it, and Then may run loops of its own (a modal dialog) meanwhile,
    // in which the window is exposed again.
    void ready()
    {
        if (m_posted || !m_then)
            return;
        m_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_posted = false;
                if (!m_then || !onScreen(m_window))
                    return;
                const std::function<void()> then = std::exchange(m_then, nullptr);
                deleteLater();
                then();
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Expose && static_cast<QWindow *>(Watched)->isExposed())
            ready();
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_then;
    bool m_posted = false;
};

} // namespace

void whenExposed(QWidget *Window, std::function<void()> Then)
{
    QWidget *top = Window->window();
    auto *watch = new ExposeWatch(top, std::move(Then));
    if (onScreen(top))
        watch->ready();
}

} // namespace tolvana::ui
