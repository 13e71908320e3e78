#pragma once

#include <QString>
#include <QStringList>

namespace tolvana::resguardos {

// One operation's part of a log in the user's folder ("backup.log", "restore.log"). Each operation
// appends a line with its start time and then its notes, each as CR LF and the text, so earlier
// operations stay readable. A note that cannot be written is dropped: the log must never make the
// operation fail.
class BackupLog
{
public:
    explicit BackupLog(const QString &fileName);

    QString path() const { return m_path; }
    void note(const QString &text);
    // Written together, so the lines of two operations running at once do not interleave.
    void notes(const QStringList &texts);

private:
    QString m_path;
};

} // namespace tolvana::resguardos
