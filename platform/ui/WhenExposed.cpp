#include "platform/ui/WhenExposed.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tolvana::ui {

namespace {

// Lives on the window it watches, so it goes with it.
class ExposeWatch final : public QObject
{
public:
    ExposeWatch(QWidget *Window, std::function<void()> Then)
        : QObject(Window), m_then(std::move(Then))
    {}

    void watch(QWindow *Handle)
    {
        Handle->installEventFilter(this);
        connect(Handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState State) {
            if (State == Qt::WindowMinimized)
                ready();
        });
    }

    // From the event loop: what Then shows comes after what the window system does now, and a
    // failure of Then is logged as that of any event.
    void ready()
    {
        if (m_ready)
            return;
        m_ready = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> then = std::move(m_then);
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
    std::function<void()> m_then;
    bool m_ready = false;
};

} // namespace

void whenExposed(QWidget *Window, std::function<void()> Then)
{
    QWidget *top = Window->window();
    auto *watch = new ExposeWatch(top, std::move(Then));
    QWindow *handle = top->windowHandle();
    if (!handle || handle->isExposed() || top->isMinimized())
        watch->ready();
    else
        watch->watch(handle);
}

} // namespace tolvana::ui
