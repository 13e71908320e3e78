/*
 * Turns a file name into an open descriptor or a refusal text, in two steps that must run in this
 * order: openFolder walks down to the folder and leaves its descriptor in m_folder, then openFile
 * opens the file relative to it and judges what it opened. The first check that fails writes
 * m_refusal and ends the work, so m_path and m_size are set only for an accepted file. The file's
 * descriptor may be open even after a refusal, so callers have to ask refusal() before using it.
 */
#include "shell/ModuleFile.h"

#include "shell/FolderTrust.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Only the user running the program and the system may have put code where it loads from.
bool trustedOwner(uid_t Owner)
{
    return Owner == ::getuid() || Owner == 0;
}

bool othersMayWrite(const struct stat &Info)
{
    // Mode 0664 leaves 020 and answers true; 0755 leaves nothing and answers false.
    return Info.st_mode & (S_IWGRP | S_IWOTH);
}

// The library format of the program itself.
#if UINTPTR_MAX > 0xffffffffu
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif

// pread may deliver fewer bytes than asked, so the loop goes on from where it stopped. Reaching
// the end of the file before Length bytes counts as a failure.
bool readAt(int Fd, void *Buffer, std::size_t Length, quint64 Offset)
{
    auto *at = static_cast<char *>(Buffer);
    while (Length > 0) {
        const ssize_t n = ::pread(Fd, at, Length, off_t(Offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        Length -= std::size_t(n);
        Offset += quint64(n);
    }
    return true;
}

// Whether Length bytes from Offset lie inside a file of Size bytes.
bool inside(quint64 Offset, quint64 Length, quint64 Size)
{
    // Subtracting instead of adding keeps huge header values from wrapping round: with Size 100,
    // Offset 90 and Length 20, the test is 20 <= 10 and fails. The first comparison keeps Size -
    // Offset from going below zero.
    return Offset <= Size && Length <= Size - Offset;
}

// A table of the headers from Offset on, read when it lies inside the file.
template <typename Header>
bool readTable(int Fd, quint64 Offset, unsigned Count, unsigned EntrySize, quint64 Size,
               std::vector<Header> &Table)
{
    // The entries are read straight into an array of Header, so their stated size must match
    // exactly. The range is checked before the resize, which keeps a damaged count from asking for
    // more memory than the file has bytes.
    if (EntrySize != sizeof(Header) || !inside(Offset, quint64(Count) * sizeof(Header), Size))
        return false;
    Table.resize(Count);
    return readAt(Fd, Table.data(), Count * sizeof(Header), Offset);
}

const char *const kNotALibrary = "no es una biblioteca";
const char *const kDamaged = "está incompleto o dañado";

// Why the file of Size bytes is no whole library of this program's kind, null when it is one.
const char *libraryDamage(int Fd, quint64 Size)
{
    ElfHeader header{};
    // The four magic bytes are read alone first, to tell a foreign file from a cut one: a 3-byte
    // file is no library, while 10 bytes that start with the magic are a damaged one.
    if (Size < SELFMAG || !readAt(Fd, header.e_ident, SELFMAG, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return kNotALibrary;
    if (Size < sizeof header || !readAt(Fd, &header, sizeof header, 0))
        return kDamaged;
    if (header.e_ident[EI_CLASS] != kElfClass || header.e_ident[EI_DATA] != kElfData ||
        header.e_type != ET_DYN)
        return kNotALibrary;
    std::vector<ProgramHeader> segments;
    // PN_XNUM means that the real count is stored elsewhere; such a file is refused rather than
    // looked up.
    if (header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
        !readTable(Fd, header.e_phoff, header.e_phnum, header.e_phentsize, Size, segments))
        return kDamaged;
    for (const ProgramHeader &segment : segments)
        if (!inside(segment.p_offset, segment.p_filesz, Size) ||
            (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz))
            return kDamaged;
    // Sections are never mapped, but a file whose table of them is cut short lost its end.
    if (header.e_shnum > 0) {
        std::vector<SectionHeader> sections;
        if (!readTable(Fd, header.e_shoff, header.e_shnum, header.e_shentsize, Size, sections))
            return kDamaged;
        // SHT_NOBITS sections take up no bytes in the file, so their stated range may pass its end
        // in a sound library.
        for (const SectionHeader &section : sections)
            if (section.sh_type != SHT_NOBITS && !inside(section.sh_offset, section.sh_size, Size))
                return kDamaged;
    }
    return nullptr;
}

} // namespace

ModuleFile::ModuleFile(const QString &FileName)
{
    const QFileInfo entry(FileName);
    // Only the folder is resolved here. The file's own name stays as given, so that openFile can
    // still see whether it is a link.
    const QString folder = QFileInfo(entry.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) {
        m_refusal = QStringLiteral("no existe");
        return;
    }
    if (openFolder(QFile::encodeName(folder)))
        openFile(FileName, folder);
}

ModuleFile::~ModuleFile()
{
    if (m_file >= 0)
        ::close(m_file);
    if (m_folder >= 0)
        ::close(m_folder);
}

bool ModuleFile::openFolder(const QByteArray &Folder)
{
    QList<QByteArray> names;
    for (const QByteArray &name : Folder.split('/'))
        if (!name.isEmpty())
            names << name;
    FolderTrust trust;
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Pass i checks the folder reached after i names, then opens the next one. For "/opt/app",
    // pass 0 checks the root, pass 1 "/opt" and pass 2 the module's own folder; for "/" itself
    // pass 0 is already the own folder.
    for (qsizetype i = 0;; ++i) {
        struct stat info
        {
        };
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
            m_refusal = QStringLiteral("no existe");
            break;
        }
        const bool own = i == names.size();
        if (!trustedOwner(info.st_uid) ||
            (own ? othersMayWrite(info) : !trust.guardedAbove(fd, info))) {
            m_refusal = own ? QStringLiteral("otros usuarios pueden modificar su carpeta")
                            : QStringLiteral("otros usuarios pueden modificar una carpeta que la "
                                             "contiene");
            break;
        }
        if (own) {
            m_folder = fd;
            return true;
        }
        // The next folder is opened before the current descriptor is closed, since it is looked up
        // from it. A failure here is not handled at once: the test at the top of the loop turns it
        // into a refusal.
        const int next =
            ::openat(fd, names[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

void ModuleFile::openFile(const QString &FileName, const QString &Folder)
{
    const QFileInfo entry(FileName);
    QByteArray name = QFile::encodeName(entry.fileName());
    struct stat info
    {
    };
    if (::fstatat(m_folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        m_refusal = QStringLiteral("no existe");
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link may name a file of the same folder, never one elsewhere: what the folder's
        // permissions guard is only what lies in it.
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty()) {
            m_refusal = QStringLiteral("no existe");
            return;
        }
        // Folder is canonical too, so comparing the two texts is enough.
        if (QFileInfo(target).absolutePath() != Folder) {
            m_refusal = QStringLiteral("es un enlace a otra carpeta");
            return;
        }
        // The open below follows no link, so it needs the target's own name.
        name = QFile::encodeName(QFileInfo(target).fileName());
    }
    // Not waiting on whatever might have taken the name meanwhile (a pipe has no end).
    m_file = ::openat(m_folder, name.constData(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // info is filled again, now from the descriptor, so the checks below judge the opened file and
    // not what the name stood for earlier.
    if (m_file < 0 || ::fstat(m_file, &info) != 0) {
        m_refusal =
            errno == ENOENT ? QStringLiteral("no existe") : QStringLiteral("no se puede leer");
        return;
    }
    if (!S_ISREG(info.st_mode))
        m_refusal = QStringLiteral("no es un archivo");
    else if (!trustedOwner(info.st_uid))
        m_refusal = QStringLiteral("pertenece a otro usuario");
    else if (othersMayWrite(info))
        m_refusal = QStringLiteral("otros usuarios pueden modificarlo");
    else if (const char *damage = libraryDamage(m_file, quint64(info.st_size)))
        m_refusal = QString::fromUtf8(damage);
    if (!m_refusal.isEmpty())
        return;
    m_size = info.st_size;
    m_path = (Folder.endsWith(u'/') ? Folder : Folder + u'/') + QFile::decodeName(name);
}

void ModuleFile::readIn(const std::atomic<bool> &Stop) const
{
    if (!m_refusal.isEmpty() || m_file < 0)
        return;
    std::vector<char> buffer(256 * 1024);
    quint64 at = 0;
    // The bytes are thrown away, each read overwriting the last. Stop is looked at between reads,
    // so stopping waits for at most one buffer of 256 KiB. A read error or a file that has shrunk
    // ends the loop without a report.
    while (at < quint64(m_size) && !Stop) {
        const ssize_t n = ::pread(m_file, buffer.data(), buffer.size(), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += quint64(n);
    }
}
