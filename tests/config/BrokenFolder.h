#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tolvana::test {

// Ways a folder stops taking writes while a program is using it. The tests often run as root,
// whom chmod does not stop; the other ways hold for anyone: a regular file put where the folder
// was (nothing can be created in it), and a file size limit on the process, which fails a write
// as a full disk does (EFBIG instead of ENOSPC; SIGXFSZ is ignored so the write just fails).
struct FolderBreakage
{
    const char *label;
    // False, with nothing changed, when this way does not hold for this process.
    bool (*breakFolder)(const QString &folder);
    void (*repairFolder)(const QString &folder);
};

inline void PrintTo(const FolderBreakage &breakage, std::ostream *os)
{
    *os << breakage.label;
}

namespace brokenfolder {

inline bool makeReadOnly(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    ::chmod(path.constData(), 0555);
    if (::access(path.constData(), W_OK) != 0)
        return true;
    ::chmod(path.constData(), 0700);
    return false;
}

inline void makeWritable(const QString &folder)
{
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

inline QString setAside(const QString &folder)
{
    return folder + QStringLiteral(".apartada");
}

inline bool replaceWithFile(const QString &folder)
{
    if (!QDir().rename(folder, setAside(folder)))
        return false;
    QFile file(folder);
    return file.open(QIODevice::WriteOnly) && file.write("no soy una carpeta") > 0;
}

inline void putBack(const QString &folder)
{
    if (QFileInfo(folder).isFile())
        QFile::remove(folder);
    QDir().rename(setAside(folder), folder);
}

inline rlimit &savedLimit()
{
    static rlimit limit{};
    return limit;
}

inline bool limitFileSize(const QString &)
{
    if (::getrlimit(RLIMIT_FSIZE, &savedLimit()) != 0)
        return false;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = savedLimit();
    tiny.rlim_cur = 8;
    return ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
}

inline void liftFileSizeLimit(const QString &)
{
    ::setrlimit(RLIMIT_FSIZE, &savedLimit());
    std::signal(SIGXFSZ, SIG_DFL);
}

} // namespace brokenfolder

inline std::vector<FolderBreakage> folderBreakages()
{
    using namespace brokenfolder;
    return {{"carpeta_de_solo_lectura", makeReadOnly, makeWritable},
            {"archivo_en_lugar_de_la_carpeta", replaceWithFile, putBack},
            {"disco_lleno", limitFileSize, liftFileSizeLimit}};
}

// Breaks the folder for its lifetime, or until repaired.
class BrokenFolder
{
public:
    BrokenFolder(const FolderBreakage &breakage, const QString &folder)
        : m_breakage(breakage), m_folder(folder), m_broken(breakage.breakFolder(folder))
    {}
    ~BrokenFolder() { repair(); }
    BrokenFolder(const BrokenFolder &) = delete;
    BrokenFolder &operator=(const BrokenFolder &) = delete;

    bool holds() const { return m_broken; }
    void repair()
    {
        if (m_broken)
            m_breakage.repairFolder(m_folder);
        m_broken = false;
    }

private:
    FolderBreakage m_breakage;
    QString m_folder;
    bool m_broken;
};

} // namespace tolvana::test
