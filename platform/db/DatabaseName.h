#pragma once

#include "platform/platform_global.h"

#include <QString>

namespace tolvana::db {

// How the system reads a database name:
//  - "/path/file.fdb"                 a local file, opened in-process by the embedded engine;
//  - "name" (neither ':' nor '/')      a bare name, a file in the databases folder;
//  - "host:path", "host/port:path"     a database on a Firebird server (path may be an alias).
// Anything else with a '/' but no ':' (a relative path) is taken as a local file.
struct TOLVANA_PLATFORM_EXPORT DatabaseName
{
    enum class Kind { LocalFile, BareName, Server };

    static DatabaseName parse(const QString &name);

    Kind kind = Kind::LocalFile;
    QString host; // server only: "host" or "host/port"
    QString path; // the file or alias (on the server, for a server name)

    bool isServer() const { return kind == Kind::Server; }
    bool isLocal() const { return kind != Kind::Server; }
    // The connection string for the client library: the name itself.
    // The service manager's address: "service_mgr" locally, "host:service_mgr" on a server.
    QString serviceManager() const;
};

} // namespace tolvana::db
