/*
 * Keeps one process-wide set of format values that is replaced as a whole and never edited in
 * place. A reader takes a shared pointer under the mutex and can go on using it after a change,
 * since setValues() swaps in a new object. When the application object reports a locale change and
 * following is on, applySystemSettings() rebuilds the values and hands them to setValues(), which
 * signals only real differences.
 */
#include "platform/data/FormatSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QThread>

namespace tolvana::data {

FormatSettings &formatSettings()
{
    static FormatSettings settings;
    settings.watchSystemChanges();
    return settings;
}

FormatSettings::FormatSettings() : m_values(std::make_shared<const FormatValues>())
{
    // First asked for from a worker, it still belongs with the application object it watches.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && thread() != app->thread())
        moveToThread(app->thread());
}

void FormatSettings::watchSystemChanges()
{
    // Called on every access: the application object may not exist yet the first time.
    if (m_watching)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    // Qt needs the filter and the object it watches in one thread. A call from elsewhere leaves
    // m_watching false, so a later access tries again.
    if (!app || QThread::currentThread() != app->thread() || thread() != app->thread())
        return;
    app->installEventFilter(this);
    m_watching = true;
}

bool FormatSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        followsSystemSettings())
        applySystemSettings();
    return false;
}

std::shared_ptr<const FormatValues> FormatSettings::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void FormatSettings::setValues(const FormatValues &values)
{
    {
        std::lock_guard lock(m_mutex);
        if (*m_values == values)
            return;
        m_values = std::make_shared<const FormatValues>(values);
    }
    // Sent after the lock is released: a directly connected slot may call snapshot(), which takes
    // the same non-recursive mutex.
    emit changed();
}

void FormatSettings::modify(const std::function<void(FormatValues &)> &change)
{
    FormatValues values = *snapshot();
    change(values);
    setValues(values);
}

bool FormatSettings::followsSystemSettings() const
{
    std::lock_guard lock(m_mutex);
    return m_follow;
}

void FormatSettings::setFollowSystemSettings(bool follow)
{
    std::lock_guard lock(m_mutex);
    m_follow = follow;
}

void FormatSettings::applySystemSettings()
{
    FormatValues values = FormatValues::fromLocale(QLocale::system());
    values.twoDigitYearWindow = snapshot()->twoDigitYearWindow; // not a locale setting
    setValues(values);
}

} // namespace tolvana::data
