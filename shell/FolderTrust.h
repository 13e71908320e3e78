#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// Whether a folder above the module's own lets nobody but its owner and root change what lies in
// it, so that the names below it name what was checked.
//
// A sticky folder's entries can be renamed or removed by their owners alone, so it may let others
// make entries of their own in it, as /tmp does. Any other folder must be one nobody but its owner
// and root can write: others may not; it carries no access entries beyond its mode bits (such an
// entry for another user shows in them as group write); and its group may not either, unless the
// group is the owner's own (named after the owner, the owner's group, a umask of 002 makes a
// user's folders so) and no other user is in it, listed as a member or having it as the user's
// group. When the accounts cannot all be read, nobody can tell who is in the group: the folder is
// not trusted.

// An account as the rule needs it: its name, its user and its own group.
struct UserAccount
{
    QByteArray name;
    uid_t uid = 0;
    gid_t gid = 0;
};

struct UserGroup
{
    QByteArray name;
    gid_t gid = 0;
    QList<QByteArray> members;
};

struct UserDatabase
{
    QList<UserAccount> users;
    QList<UserGroup> groups;
};

// Where the rule learns who may write a folder. Tests answer in the system's place.
struct FolderTrustSources
{
    // Every account and group, or nothing when they cannot all be read.
    std::function<std::optional<UserDatabase>()> userDatabase;
    // Whether the folder open on Fd (a path descriptor is enough) carries access entries beyond
    // its mode bits; nothing when that cannot be told.
    std::function<std::optional<bool>(int Fd)> extendedAccess;
};

// The sources every check from now on asks; a function left empty stands for the system's own.
void setFolderTrustSources(const FolderTrustSources &Sources);

// The system's accounts and groups, read whole, or nothing.
std::optional<UserDatabase> systemUserDatabase();
// Whether the file open on Fd has access entries beyond its mode bits, from its stored access
// list; nothing when that cannot be read.
std::optional<bool> systemExtendedAccess(int Fd);
// Whether an access list as the system stores it has entries beyond the owner's, the group's and
// the others'; nothing when it is no access list.
std::optional<bool> accessListIsExtended(const QByteArray &Stored);

// The rule over the sources set when it was made; the accounts are read once, when first needed.
class FolderTrust
{
public:
    FolderTrust();

    // Whether the folder open on Fd, described by Info, is guarded as a folder above the module's
    // own must be.
    bool guardedAbove(int Fd, const struct stat &Info);

private:
    bool ownersOwnGroup(const struct stat &Info);

    FolderTrustSources m_sources;
    bool m_databaseRead = false;
    std::optional<UserDatabase> m_database;
};
