#include "platform/net/ModuleMetadata.h"
#include "shell/FolderTrust.h"
#include "shell/ModuleData.h"
#include "shell/ModuleFile.h"
#include "shell/help/AboutForm.h"
#include "tests/shell/ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tolvana::test {
namespace {

const QString kRefusedAbove = "otros usuarios pueden modificar una carpeta que la contiene";

class ModuleTrustTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // A folder above the module's own, of the user running the tests, only it may write.
        m_above = m_scratch->path() + "/arriba";
        m_moduleFolder = m_above + "/modulos";
        QDir().mkpath(m_moduleFolder);
        ::chmod(QFile::encodeName(m_above).constData(), 0755);
        ::chmod(QFile::encodeName(m_moduleFolder).constData(), 0755);
        addModules({"fxalfa"});
        ASSERT_EQ(::stat(QFile::encodeName(m_above).constData(), &m_aboveInfo), 0);
    }

    void TearDown() override
    {
        setFolderTrustSources({});
        setModuleCheckedHook({});
        ShellFixture::TearDown();
    }

    // Whether Fd is open on the folder above.
    bool isAbove(int Fd) const
    {
        struct stat info
        {
        };
        return ::fstat(Fd, &info) == 0 && info.st_dev == m_aboveInfo.st_dev &&
               info.st_ino == m_aboveInfo.st_ino;
    }

    // The system's accounts, with the folder above's group made its owner's own, nobody else's:
    // the other folders on the way are judged as the system's accounts say.
    UserDatabase ownersOwnGroup() const
    {
        std::optional<UserDatabase> system = systemUserDatabase();
        EXPECT_TRUE(system);
        UserDatabase database = system.value_or(UserDatabase{});
        const gid_t group = m_aboveInfo.st_gid;
        QByteArray owner = "dueno";
        for (UserAccount &user : database.users)
            if (user.uid == m_aboveInfo.st_uid) {
                user.gid = group;
                owner = user.name;
            } else if (user.gid == group) {
                user.gid = 4242420;
            }
        if (std::none_of(database.users.begin(), database.users.end(),
                         [this](const UserAccount &U) { return U.uid == m_aboveInfo.st_uid; }))
            database.users << UserAccount{owner, m_aboveInfo.st_uid, group};
        database.groups.removeIf([group](const UserGroup &G) { return G.gid == group; });
        database.groups << UserGroup{owner, group, {owner}};
        return database;
    }

    QString m_above;
    struct stat m_aboveInfo
    {
    };
};

// A folder above the module's own lets nobody but its owner and root write it, or is sticky; the
// accounts and the access entries are the test's own, so this means the same run by root.
TEST_F(ModuleTrustTest, AFolderAboveIsTrustedOnlyWhenNobodyElseCanWriteIt)
{
    using Accounts = std::function<std::optional<UserDatabase>(const UserDatabase &Own)>;
    const Accounts same = [](const UserDatabase &Own) { return Own; };
    const Accounts unreadable = [](const UserDatabase &) { return std::nullopt; };
    const gid_t group = m_aboveInfo.st_gid;
    const struct
    {
        const char *name;
        mode_t mode;
        Accounts accounts;
        std::optional<bool> extended; // of the folder above; the others have none
        bool trusted;
    } cases[] = {
        {"only its owner may write", 0755, same, false, true},
        {"its owner's own group may write", 0775, same, false, true},
        {"another user has its group for the user's own", 0775,
         [group](UserDatabase Own) {
             Own.users << UserAccount{"otro", 4242421, group};
             return Own;
         },
         false, false},
        {"its group lists another member", 0775,
         [group](UserDatabase Own) {
             for (UserGroup &g : Own.groups)
                 if (g.gid == group)
                     g.members << "otro";
             return Own;
         },
         false, false},
        {"its group may write, the accounts cannot all be read", 0775, unreadable, false, false},
        {"only its owner may write, the accounts cannot all be read", 0755, unreadable, false,
         true},
        {"its group may write, with access entries beyond its mode", 0775, same, true, false},
        {"only its owner may write, with access entries beyond its mode", 0755, same, true, false},
        {"access entries that cannot be read", 0755, same, std::nullopt, false},
        {"sticky", 01777, unreadable, true, true},
    };
    const UserDatabase own = ownersOwnGroup();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UserDatabase> accounts = c.accounts(own);
        const std::optional<bool> extended = c.extended;
        setFolderTrustSources({[accounts] { return accounts; },
                               [this, extended](int Fd) -> std::optional<bool> {
                                   return isAbove(Fd) ? extended : false;
                               }});
        ASSERT_EQ(::chmod(QFile::encodeName(m_above).constData(), c.mode), 0);
        const ModuleFile file(m_moduleFolder + "/fxalfa.qpk");
        EXPECT_EQ(file.refusal(), c.trusted ? QString() : kRefusedAbove);
    }
}

// The access entries as the system stores them: one for another user who may write makes the
// folder's mode show group write, and the folder is not trusted.
TEST_F(ModuleTrustTest, AnAccessEntryForAnotherUserIsReadFromTheFolder)
{
    setFolderTrustSources({[this] { return std::optional<UserDatabase>(ownersOwnGroup()); }, {}});
    EXPECT_EQ(ModuleFile(m_moduleFolder + "/fxalfa.qpk").refusal(), QString());
    // Version 2; owner rwx, user 4242421 rwx, group r-x, mask rwx, others r-x.
    QByteArray list("\x02\x00\x00\x00", 4);
    const auto entry = [&list](quint16 Tag, quint16 Permissions, quint32 Id) {
        for (int i = 0; i < 2; ++i)
            list += char((Tag >> (8 * i)) & 0xff);
        for (int i = 0; i < 2; ++i)
            list += char((Permissions >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i)
            list += char((Id >> (8 * i)) & 0xff);
    };
    entry(0x01, 7, 0xffffffff);
    entry(0x02, 7, 4242421);
    entry(0x04, 5, 0xffffffff);
    entry(0x10, 7, 0xffffffff);
    entry(0x20, 5, 0xffffffff);
    if (::setxattr(QFile::encodeName(m_above).constData(), "system.posix_acl_access",
                   list.constData(), list.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access entries: " << std::strerror(errno);
    EXPECT_EQ(ModuleFile(m_moduleFolder + "/fxalfa.qpk").refusal(), kRefusedAbove);
}

TEST_F(ModuleTrustTest, TheLoaderRefusesAModuleUnderAFolderAnotherUsersGroupMayWrite)
{
    UserDatabase accounts = ownersOwnGroup();
    accounts.users << UserAccount{"otro", 4242421, m_aboveInfo.st_gid};
    setFolderTrustSources({[accounts] { return std::optional<UserDatabase>(accounts); }, {}});
    ::chmod(QFile::encodeName(m_above).constData(), 0775);
    TMainForm &main = startMain();
    EXPECT_FALSE(main.findModuleAction("Zeta"));
    EXPECT_TRUE(logText().contains("Fallo al cargar módulo fxalfa.qpk\r\nNo se puede cargar el "
                                   "módulo fxalfa.qpk (" +
                                   kRefusedAbove + ")"))
        << logText().toStdString();
}

// Whatever the checked name names by the time the library is loaded, the file checked is the one
// loaded, and the about box reads that one too.
TEST_F(ModuleTrustTest, TheLibraryLoadedIsTheFileChecked)
{
    const QString fixtures = QStringLiteral(TOLVANA_SHELL_FIXTURES);
    const struct
    {
        const char *name;
        const char *checked; // loaded as fxmodulo.qpk
        const char *intruder;
        const char *entry;
        const char *intruderEntry;
        const char *product;
        bool swapFolders; // else the file is replaced in its folder
    } cases[] = {
        {"the folder swapped", "fxalfa", "fxbeta", "Zeta", "Bravo", "Alfa 1.0", true},
        {"the file replaced", "fxbeta", "fxalfa", "Bravo", "Zeta", "Beta 1.0", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = m_above + QString("/cambio%1").arg(n++);
        m_moduleFolder = base + "/modulos";
        const QString other = base + "/otros";
        for (const QString &folder : {m_moduleFolder, other}) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        }
        ::chmod(QFile::encodeName(base).constData(), 0755);
        ASSERT_TRUE(
            QFile::copy(fixtures + "/" + c.checked + ".qpk", m_moduleFolder + "/fxmodulo.qpk"));
        ASSERT_TRUE(QFile::copy(fixtures + "/" + c.intruder + ".qpk", other + "/fxmodulo.qpk"));
        for (const QString &file : {m_moduleFolder + "/fxmodulo.qpk", other + "/fxmodulo.qpk"})
            ::chmod(QFile::encodeName(file).constData(), 0755);
        const bool swapFolders = c.swapFolders;
        const QString folder = m_moduleFolder;
        int swaps = 0;
        setModuleCheckedHook([&swaps, swapFolders, folder, other, base](const QString &) {
            ++swaps;
            if (swapFolders) {
                ASSERT_TRUE(QDir().rename(folder, base + "/revisados"));
                ASSERT_TRUE(QDir().rename(other, folder));
            } else {
                ASSERT_EQ(::rename(QFile::encodeName(other + "/fxmodulo.qpk").constData(),
                                   QFile::encodeName(folder + "/fxmodulo.qpk").constData()),
                          0);
            }
        });
        QFile::remove(m_logFolder + "excps.log");
        TMainForm &main = startMain();
        EXPECT_EQ(swaps, 1);
        EXPECT_TRUE(main.findModuleAction(c.entry));
        EXPECT_FALSE(main.findModuleAction(c.intruderEntry));
        EXPECT_EQ(logText(), QString());
        const QList<shell::LoadedModule> about = main.aboutModules();
        ASSERT_EQ(about.size(), 1);
        const std::optional<net::ModuleMetadata> metadata =
            net::readModuleMetadata(about.first().fileName);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->productName, c.product);
        destroyMain();
        setModuleCheckedHook({});
    }
}

// The system knows a library by the name it was loaded by: a file loaded after another one went
// is still loaded itself, not taken for the one before.
TEST_F(ModuleTrustTest, ModuleFilesLoadedOneAfterAnotherAreEachTheirOwnLibrary)
{
    moduleFolderWith("sucesivos", QStringLiteral(TOLVANA_SHELL_FIXTURES), {"fxalfa", "fxbeta"});
    void *first = nullptr;
    {
        const TModuleData alfa(m_moduleFolder + "/fxalfa.qpk");
        first = alfa.ModHandle();
    }
    const TModuleData beta(m_moduleFolder + "/fxbeta.qpk");
    EXPECT_NE(beta.ModHandle(), first);
    const std::optional<net::ModuleMetadata> metadata = net::readModuleMetadata(beta.loadedName());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->productName, "Beta 1.0");
}

} // namespace
} // namespace tolvana::test
