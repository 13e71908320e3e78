/*
 * Builds the folder tree and sets the variables in the constructor, which also records the object
 * in a file-level pointer. instance() hands that pointer out and the destructor clears it, so
 * callers get null outside the object's lifetime.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <cstdlib>

namespace tolvana::test {

namespace {
TestEnvironment *s_instance = nullptr;

void setEnv(const char *name, const QString &value)
{
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}
} // namespace

TestEnvironment::TestEnvironment() : m_root(QDir::tempPath() + "/tolvana-test-XXXXXX")
{
    s_instance = this;
    const QString root = m_root.path();
    for (const char *sub : {"data", "config", "lock", "runtime", "tmp"})
        QDir().mkpath(root + "/" + sub);
    // The XDG rules want the runtime folder open to its owner alone (0700), while mkpath leaves
    // the mode to the umask.
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("XDG_DATA_HOME", root + "/data");
    setEnv("XDG_CONFIG_HOME", root + "/config");
    setEnv("XDG_RUNTIME_DIR", root + "/runtime");
    setEnv("FIREBIRD_LOCK", root + "/lock");
    setEnv("FIREBIRD_TMP", root + "/tmp");
    ::unsetenv("TOLVANA_USERS_DIR");
    // A platform named by the caller is kept, so a run can still use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setEnv("QT_QPA_PLATFORM", "offscreen");
}

TestEnvironment::~TestEnvironment()
{
    s_instance = nullptr;
}

TestEnvironment *TestEnvironment::instance()
{
    return s_instance;
}

QString TestEnvironment::serverAddress()
{
    return qEnvironmentVariable("TOLVANA_TEST_FB_SERVER");
}

QString TestEnvironment::serverPassword()
{
    return qEnvironmentVariable("TOLVANA_TEST_FB_PASSWORD");
}

} // namespace tolvana::test
