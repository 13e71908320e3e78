#pragma once

#include <QString>

// What an extraction takes from the disk it writes on, against the bounds it was given.
namespace tolvana::resguardos {

struct OutputLimits
{
    // Each -1 for no bound.
    qint64 bytes = -1;   // the most the output may take from its disk
    qint64 entries = -1; // the most files and folders the output folder may come to hold
    qint64 inodes = -1;  // the free inodes its disk keeps (where the disk counts them)
};

enum class OutputBound { None, Space, Entries, Inodes };

// Watches one output folder from the moment it is made. What the output takes is counted as the
// disk sees it: the blocks its files hold (or their size, when more), and the fall of the disk's
// free space since the watch began, whichever is more; a thousand one-byte files take a thousand
// blocks and a thousand inodes, not a thousand bytes.
class OutputBounds
{
public:
    OutputBounds(const QString &folder, const OutputLimits &limits);
    ~OutputBounds();
    OutputBounds(const OutputBounds &) = delete;
    OutputBounds &operator=(const OutputBounds &) = delete;

    // The first bound the output has gone past (None while it is within all of them).
    OutputBound exceeded() const;
    // Waits at most `milliseconds`, less when an entry appears in the folder, so a second entry
    // is seen as soon as it is made.
    void waitForChange(int milliseconds) const;

private:
    QString m_folder;
    OutputLimits m_limits;
    qint64 m_baseBytes = 0; // what the folder took when the watch began
    qint64 m_baseFree = -1; // the disk's free bytes then (-1: unknown)
    int m_watch = -1;       // an inotify descriptor on the folder, or -1
};

} // namespace tolvana::resguardos
