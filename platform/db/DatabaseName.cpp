#include "platform/db/DatabaseName.h"

namespace tolvana::db {

DatabaseName DatabaseName::parse(const QString &name)
{
    DatabaseName result;
    const qsizetype colon = name.indexOf(':');
    const qsizetype slash = name.indexOf('/');
    if (colon > 0 && (slash < 0 || slash > 0)) {
        // A '/' before the first ':' only separates a port ("host/3051:path"); a name that starts
        // with '/' is a local path even when it holds a ':' later on.
        result.kind = Kind::Server;
        result.host = name.left(colon);
        result.path = name.mid(colon + 1);
        return result;
    }
    result.path = name;
    result.kind = (slash < 0 && colon < 0) ? Kind::BareName : Kind::LocalFile;
    return result;
}

QString DatabaseName::serviceManager() const
{
    return isServer() ? host + QStringLiteral(":service_mgr") : QStringLiteral("service_mgr");
}

} // namespace tolvana::db
