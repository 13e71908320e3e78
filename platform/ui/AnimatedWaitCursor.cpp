#include "platform/ui/AnimatedWaitCursor.h"

#include "platform/ui/AnimatedCursorFile.h"
#include "platform/ui/AnimatedWaitCursor_p.h"
#include "platform/ui/ScreenCursor_p.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace tolvana::ui {

namespace {

bool canSetCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// The frames and the timer that steps through them. It belongs to the application, so it goes
// with it.
class WaitCursorFrames : public QObject
{
public:
    explicit WaitCursorFrames(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
    {
        m_timer->setObjectName(QStringLiteral("tolvanaWaitCursorFrames"));
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { advance(); });
    }

    void setFrames(QList<QCursor> frames, QList<AnimatedCursorStep> steps)
    {
        m_timer->stop();
        m_frames = std::move(frames);
        m_steps = std::move(steps);
        m_step = 0;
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
        run();
    }

private:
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
        m_step = (m_step + 1) % m_steps.size();
        showEverywhere();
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
    }

    QTimer *m_timer;
    QList<QCursor> m_frames;
    QList<AnimatedCursorStep> m_steps;
    qsizetype m_step = 0;
    bool m_screen = false;
    QList<QPointer<QWidget>> m_widgets;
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
    QList<QCursor> cursors;
    for (const CursorFrame &frame : data->frames)
        cursors.append(
            QCursor(QPixmap::fromImage(frame.image), frame.hotSpot.x(), frame.hotSpot.y()));
    all->setFrames(std::move(cursors), data->steps);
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
