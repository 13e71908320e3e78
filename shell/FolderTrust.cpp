#include "shell/FolderTrust.h"

#include <cerrno>
#include <cstdint>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/xattr.h>
#include <vector>

namespace {

std::mutex &sourcesLock()
{
    static std::mutex lock;
    return lock;
}

FolderTrustSources &installedSources()
{
    static FolderTrustSources sources;
    return sources;
}

// Reads every entry of one of the system's account lists with Next (getpwent_r, getgrent_r),
// handing each to Take; false when the list could not be read to its end.
template <typename Entry, typename Next, typename Take> bool readAll(Next next, Take take)
{
    std::vector<char> text(16 * 1024);
    for (;;) {
        Entry entry{};
        Entry *found = nullptr;
        const int error = next(&entry, text.data(), text.size(), &found);
        if (error == ERANGE && text.size() < 16 * 1024 * 1024) {
            // The same entry comes again with room enough.
            text.resize(text.size() * 2);
            continue;
        }
        if (error == ENOENT)
            return true;
        if (error != 0 || !found)
            return false;
        take(*found);
    }
}

quint32 littleEndian(const QByteArray &Bytes, qsizetype At, int Size)
{
    quint32 value = 0;
    for (int i = Size - 1; i >= 0; --i)
        value = (value << 8) | quint8(Bytes[At + i]);
    return value;
}

} // namespace

void setFolderTrustSources(const FolderTrustSources &Sources)
{
    const std::lock_guard<std::mutex> lock(sourcesLock());
    installedSources() = Sources;
}

std::optional<UserDatabase> systemUserDatabase()
{
    // The lists are walked through one cursor per process.
    static std::mutex walking;
    const std::lock_guard<std::mutex> lock(walking);
    UserDatabase database;
    ::setpwent();
    const bool users = readAll<passwd>(::getpwent_r, [&database](const passwd &User) {
        database.users << UserAccount{User.pw_name, User.pw_uid, User.pw_gid};
    });
    ::endpwent();
    if (!users)
        return std::nullopt;
    ::setgrent();
    const bool groups = readAll<group>(::getgrent_r, [&database](const group &Group) {
        UserGroup entry{Group.gr_name, Group.gr_gid, {}};
        for (char **member = Group.gr_mem; member && *member; ++member)
            entry.members << QByteArray(*member);
        database.groups << entry;
    });
    ::endgrent();
    if (!groups)
        return std::nullopt;
    return database;
}

std::optional<bool> systemExtendedAccess(int Fd)
{
    // A path descriptor has no attributes of its own to ask: its name in /proc reaches the file.
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(Fd);
    QByteArray stored;
    for (;;) {
        const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP ? std::optional<bool>(false) : std::nullopt;
        stored.resize(size);
        const ssize_t read =
            ::getxattr(name.constData(), "system.posix_acl_access", stored.data(), stored.size());
        if (read >= 0) {
            stored.resize(read);
            return accessListIsExtended(stored);
        }
        // Changed between the two reads: ask again.
        if (errno != ERANGE)
            return std::nullopt;
    }
}

std::optional<bool> accessListIsExtended(const QByteArray &Stored)
{
    // A version word, then entries of a tag, permissions and an id: 2, 2 and 4 bytes.
    constexpr quint32 kVersion = 2;
    constexpr quint32 kOwner = 0x01, kGroup = 0x04, kOthers = 0x20;
    if (Stored.size() < 4 || (Stored.size() - 4) % 8 != 0 || littleEndian(Stored, 0, 4) != kVersion)
        return std::nullopt;
    for (qsizetype at = 4; at < Stored.size(); at += 8) {
        const quint32 tag = littleEndian(Stored, at, 2);
        if (tag != kOwner && tag != kGroup && tag != kOthers)
            return true;
    }
    return false;
}

FolderTrust::FolderTrust()
{
    const std::lock_guard<std::mutex> lock(sourcesLock());
    m_sources = installedSources();
    if (!m_sources.userDatabase)
        m_sources.userDatabase = systemUserDatabase;
    if (!m_sources.extendedAccess)
        m_sources.extendedAccess = systemExtendedAccess;
}

bool FolderTrust::guardedAbove(int Fd, const struct stat &Info)
{
    if (Info.st_mode & S_ISVTX)
        return true;
    if (Info.st_mode & S_IWOTH)
        return false;
    const std::optional<bool> extended = m_sources.extendedAccess(Fd);
    if (!extended || *extended)
        return false;
    return !(Info.st_mode & S_IWGRP) || ownersOwnGroup(Info);
}

bool FolderTrust::ownersOwnGroup(const struct stat &Info)
{
    if (!m_databaseRead) {
        m_database = m_sources.userDatabase();
        m_databaseRead = true;
    }
    if (!m_database)
        return false;
    const UserAccount *owner = nullptr;
    for (const UserAccount &user : m_database->users)
        if (user.uid == Info.st_uid) {
            owner = &user;
            break;
        }
    if (!owner || owner->gid != Info.st_gid)
        return false;
    // Nobody else has it for a group of their own...
    for (const UserAccount &user : m_database->users)
        if (user.gid == Info.st_gid && user.uid != owner->uid)
            return false;
    // ...and it is named after the owner, listing no other member. A group listed twice counts
    // with each of its entries.
    bool found = false;
    for (const UserGroup &group : m_database->groups) {
        if (group.gid != Info.st_gid)
            continue;
        if (group.name != owner->name)
            return false;
        for (const QByteArray &member : group.members)
            if (member != owner->name)
                return false;
        found = true;
    }
    return found;
}
