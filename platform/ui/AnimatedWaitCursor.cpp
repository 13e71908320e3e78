#include "platform/ui/AnimatedWaitCursor.h"

#include "platform/ui/AnimatedCursorFile.h"
#include "platform/ui/AnimatedWaitCursor_p.h"
#include "platform/ui/ScreenCursor_p.h"
#include "platform/ui/ServerAnimatedCursor_p.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tolvana::ui {

namespace {

bool canSetCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// The frames and the timer that steps through them. It belongs to the application, so it goes
// with it.
//
// Where the display steps an animated cursor by itself (ServerAnimatedCursor_p.h), the frames run
// there, also while a wait holds this thread: the display's cursor is defined on the windows that
// show the wait cursor, and the toolkit's cursor keeps the first frame. The toolkit sets its cursor
// on the windows again whenever it changes it (its override cursor, a window shown, the pointer
// entering a widget), so the display's cursor is defined again right after the changes made here
// and on each step while this thread runs; a window no longer showing the wait cursor is handed
// back to the toolkit's cursor.
class WaitCursorFrames : public QObject
{
public:
    explicit WaitCursorFrames(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
    {
        m_timer->setObjectName(QStringLiteral("tolvanaWaitCursorFrames"));
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { advance(); });
    }

    void setFrames(const QList<CursorFrame> &frames, QList<AnimatedCursorStep> steps)
    {
        m_timer->stop();
        m_frames.clear();
        for (const CursorFrame &frame : frames)
            m_frames.append(
                QCursor(QPixmap::fromImage(frame.image), frame.hotSpot.x(), frame.hotSpot.y()));
        m_steps = std::move(steps);
        m_step = 0;
        // The windows showing the old cursor go back to the toolkit's first.
        m_server.reset();
        showOnDisplay();
        m_server = ServerAnimatedCursor::create(frames, m_steps);
        showEverywhere();
        run();
    }

    QCursor current() const
    {
        return m_frames.isEmpty() ? QCursor(Qt::WaitCursor) : m_frames.at(m_steps.at(m_step).frame);
    }

    void setScreen(bool shows)
    {
        if (shows == m_screen)
            return;
        m_screen = shows;
        showOnDisplay();
        run();
    }

    void addWidget(QWidget *widget)
    {
        if (!m_widgets.contains(widget)) {
            m_widgets.append(widget);
            // The frames stop as soon as nothing shows them any longer.
            connect(widget, &QObject::destroyed, this, [this, widget] {
                m_widgets.removeIf([widget](const QPointer<QWidget> &shown) {
                    return shown.isNull() || shown.data() == widget;
                });
                run();
            });
        }
        widget->setCursor(current());
        showOnDisplay();
        run();
    }

    // Defines the display's cursor on every window that shows the wait cursor now, and hands the
    // others it was defined on back to the toolkit's cursor.
    void showOnDisplay()
    {
        QList<QWindow *> showing;
        if (m_server) {
            if (m_screen && screenWaitCursorOnTop()) {
                for (QWindow *window : QGuiApplication::allWindows())
                    if (window->handle() && window->isVisible() && window->type() != Qt::Desktop)
                        showing.append(window);
            } else if (!QGuiApplication::overrideCursor()) {
                // A window's own cursor shows only while no override cursor is set.
                for (const QPointer<QWidget> &widget : std::as_const(m_widgets))
                    if (widget && widget->isWindow() && widget->windowHandle() &&
                        widget->windowHandle()->handle() && widget->cursor() == current())
                        showing.append(widget->windowHandle());
            }
        }
        bool handBack = false;
        for (const QPointer<QWindow> &window : std::as_const(m_defined))
            handBack = handBack || (window && window->handle() && !showing.contains(window));
        if (handBack) {
            // Setting and taking off an override cursor makes the toolkit set its cursor on every
            // window again: the one above, or each window's own.
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
            QGuiApplication::restoreOverrideCursor();
        }
        m_defined.clear();
        for (QWindow *window : std::as_const(showing)) {
            m_server->showOver(window);
            m_defined.append(window);
        }
        watchShows(!m_defined.isEmpty() || (m_server && (m_screen || !m_widgets.isEmpty())));
    }

protected:
    // A window shown while the wait cursor shows gets the toolkit's cursor as it is shown; the
    // display's goes on it right after.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->isWindow())
                showOnDisplay();
        }
        return false;
    }

private:
    void watchShows(bool watch)
    {
        if (watch == m_watching)
            return;
        m_watching = watch;
        if (watch)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }

    bool wanted()
    {
        m_widgets.removeAll(nullptr);
        return !m_frames.isEmpty() && (m_screen || !m_widgets.isEmpty());
    }

    // Each showing starts at the first step; a step shows for its own time.
    void run()
    {
        if (!wanted()) {
            m_timer->stop();
            m_step = 0;
        } else if (!m_timer->isActive()) {
            m_timer->start(m_steps.at(m_step).milliseconds);
        }
    }

    void advance()
    {
        if (m_steps.isEmpty())
            return;
        if (m_server) {
            // The display steps the frames; the toolkit may have set its cursor meanwhile.
            showOnDisplay();
        } else {
            m_step = (m_step + 1) % m_steps.size();
            showEverywhere();
        }
        run();
    }

    void showEverywhere()
    {
        const QCursor cursor = current();
        for (const QPointer<QWidget> &widget : std::as_const(m_widgets))
            if (widget)
                widget->setCursor(cursor);
        if (m_screen)
            refreshScreenWaitCursor();
        showOnDisplay();
    }

    QTimer *m_timer;
    QList<QCursor> m_frames;
    QList<AnimatedCursorStep> m_steps;
    qsizetype m_step = 0;
    bool m_screen = false;
    QList<QPointer<QWidget>> m_widgets;
    std::unique_ptr<ServerAnimatedCursor> m_server;
    QList<QPointer<QWindow>> m_defined;
    bool m_watching = false;
};

// GUI thread only, so a plain variable.
QPointer<WaitCursorFrames> g_frames;

WaitCursorFrames *frames()
{
    if (!g_frames && canSetCursor())
        g_frames = new WaitCursorFrames(QCoreApplication::instance());
    return g_frames;
}

} // namespace

QCursor currentWaitCursor()
{
    return g_frames ? g_frames->current() : QCursor(Qt::WaitCursor);
}

void setScreenShowsWaitCursor(bool Shows)
{
    if (WaitCursorFrames *all = Shows ? frames() : g_frames.data())
        all->setScreen(Shows);
}

void overrideCursorsApplied()
{
    if (g_frames)
        g_frames->showOnDisplay();
}

bool loadWaitCursor(const QString &FileName)
{
    WaitCursorFrames *all = frames();
    if (!all)
        return false;
    const std::optional<AnimatedCursorData> data = readAnimatedCursorFile(FileName);
    if (!data) {
        all->setFrames({}, {});
        return false;
    }
    all->setFrames(data->frames, data->steps);
    return true;
}

void useHourglass()
{
    if (canSetCursor() && g_frames)
        g_frames->setFrames({}, {});
}

void showWaitCursorOver(QWidget *Widget)
{
    if (!Widget)
        return;
    if (WaitCursorFrames *all = frames())
        all->addWidget(Widget);
    else
        Widget->setCursor(Qt::WaitCursor);
}

} // namespace tolvana::ui
