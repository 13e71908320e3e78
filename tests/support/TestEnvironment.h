#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tolvana::test {

// Points the process's folders at a private temporary folder. Made before anything reads the
// environment: the Firebird client reads FIREBIRD_LOCK when it first starts.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    static TestEnvironment *instance();
    QString root() const { return m_root.path(); }
    QString dataHome() const { return m_root.path() + "/data"; }
    QString configHome() const { return m_root.path() + "/config"; }

    // A server for the tests that need one, from the test command: "host/port" and its SYSDBA
    // password. Empty when no server was started.
    static QString serverAddress();
    static QString serverPassword();

private:
    QTemporaryDir m_root;
};

} // namespace tolvana::test
