#pragma once

#include "platform/data/FormatValues.h"
#include "platform/platform_global.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tolvana::data {

class FormatSettings;

// The one instance.
TOLVANA_PLATFORM_EXPORT FormatSettings &formatSettings();

// The process-wide formats that field texts, validators and controls write and read with. Reads
// are safe from any thread (each works on a snapshot); changes come from the GUI thread and are
// announced with changed().
//
// It starts with the program's fixed formats. While it follows the system settings, a change of
// the system locale replaces them with the locale's.
class TOLVANA_PLATFORM_EXPORT FormatSettings : public QObject
{
    Q_OBJECT

public:
    // Never changes after it is taken: later changes make a new one.
    std::shared_ptr<const FormatValues> snapshot() const;
    FormatValues values() const { return *snapshot(); }
    void setValues(const FormatValues &values);
    // Changes some values in one go: one changed() at most.
    void modify(const std::function<void(FormatValues &)> &change);

    bool followsSystemSettings() const;
    void setFollowSystemSettings(bool follow);
    // Takes the system locale's formats now, whether following or not.
    void applySystemSettings();

    QString toQtFormat(const QString &pattern) const { return snapshot()->toQtFormat(pattern); }
    QString formatDate(QDate date) const { return snapshot()->formatDate(date); }
    QString formatTime(QTime time) const { return snapshot()->formatTime(time); }
    QString formatDateTime(const QDateTime &dateTime) const
    {
        return snapshot()->formatDateTime(dateTime);
    }
    QString formatNumber(double value, int decimals, bool grouped = true) const
    {
        return snapshot()->formatNumber(value, decimals, grouped);
    }
    std::optional<QDate> parseDate(const QString &text) const
    {
        return snapshot()->parseDate(text);
    }
    std::optional<QTime> parseTime(const QString &text) const
    {
        return snapshot()->parseTime(text);
    }
    std::optional<QDateTime> parseDateTime(const QString &text) const
    {
        return snapshot()->parseDateTime(text);
    }
    std::optional<double> parseNumber(const QString &text) const
    {
        return snapshot()->parseNumber(text);
    }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend FormatSettings &formatSettings();
    FormatSettings();
    void watchSystemChanges();

    mutable std::mutex m_mutex;
    std::shared_ptr<const FormatValues> m_values;
    bool m_follow = true;
    std::atomic<bool> m_watching{false};
};

} // namespace tolvana::data
