/*
 * Checks where the folder functions place the user's data and configuration, against the homes the
 * shared TestEnvironment reports. The second test points the users folder elsewhere through an
 * environment variable.
 */
#include "platform/config/Folders.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvana::config;

namespace {

QString dataHome()
{
    return tolvana::test::TestEnvironment::instance()->dataHome();
}

TEST(Folders, UserFolderIsUnderTheDataHomeAndExists)
{
    EXPECT_EQ(userFolder(), dataHome() + "/tolvana/");
    EXPECT_TRUE(QFileInfo(userFolder()).isDir());
    EXPECT_EQ(getUserFolder(), userFolder());
    EXPECT_EQ(configFolder(),
              tolvana::test::TestEnvironment::instance()->configHome() + "/tolvana/");
}

TEST(Folders, UsersFolderIsTheUserFolderUnlessAnotherIsGiven)
{
    EXPECT_EQ(usersFolder(), userFolder());

    QTemporaryDir dir;
    // Only the path is chosen here and no folder is made: the isDir check below passes only if
    // usersFolder() creates it.
    const QString shared = dir.path() + "/compartida";
    ::setenv("TOLVANA_USERS_DIR", QFile::encodeName(shared).constData(), 1);
    const QString folder = usersFolder();
    const QString systemName = getUsersFolder();
    ::unsetenv("TOLVANA_USERS_DIR");

    EXPECT_EQ(folder, shared + "/");
    EXPECT_EQ(systemName, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

} // namespace
