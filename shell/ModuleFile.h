#pragma once

#include <QString>
#include <atomic>

// A module file opened for reading once it passed every check of a file the program may load
// code from, or the reason it may not be loaded.
//
// Anybody else who could change the file would run code in every user's program. So every folder
// from the root down to the file's own is reached by its canonical name one step at a time,
// following no link, and checked on the descriptor that step opened: each must belong to the user
// running the program or to root. Neither the group nor others may write the module's own folder;
// a folder above it must be one nobody but its owner and root can write, or a sticky one
// (FolderTrust says which). A link in the module's folder may name a file of the same folder
// only. The file itself is opened from its folder's descriptor, again following no link, and its
// descriptor checked: a regular file owned by the user or root that neither its group nor others
// may write. The library is then loaded through that descriptor, never by its name again: what
// the name names by then is not what was checked.
//
// Last, the file must be a whole library: a file cut short (an interrupted copy or update) would
// be mapped past its end, and touching that part kills the program. Every part its headers name
// must lie inside the file as it is now. This finds damage, not malice: a file that passed the
// checks above is trusted.
class ModuleFile
{
public:
    explicit ModuleFile(const QString &FileName);
    ~ModuleFile();
    ModuleFile(const ModuleFile &) = delete;
    ModuleFile &operator=(const ModuleFile &) = delete;

    // Why the file may not be loaded, empty when it may.
    QString refusal() const { return m_refusal; }
    // The checked file's full name, without links.
    QString path() const { return m_path; }
    // The checked file, open for reading: the one to load.
    int descriptor() const { return m_file; }
    // Leaves the descriptor open when this goes, for good.
    void keepOpen() { m_file = -1; }
    // Reads the whole file, for the system to keep it in memory, unless Stop is set meanwhile.
    // Nothing of it runs.
    void readIn(const std::atomic<bool> &Stop) const;

private:
    bool openFolder(const QByteArray &Folder);
    void openFile(const QString &FileName, const QString &Folder);

    int m_folder = -1;
    int m_file = -1;
    qint64 m_size = 0;
    QString m_path;
    QString m_refusal;
};
