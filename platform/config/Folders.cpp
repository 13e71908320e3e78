/*
 * Works out the settings and data folders as absolute, cleaned paths. The data folders are also
 * created on each call, and a failure there is logged, not thrown, so callers get a path either
 * way.
 */
#include "platform/config/Folders.h"

#include "platform/sys/LogHook.h"

#include <QDir>
#include <QStandardPaths>

namespace tolvana::config {

namespace {

QString withSlash(const QString &folder)
{
    // cleanPath() drops a final slash except for the root, so "/srv/x/../datos/" becomes
    // "/srv/datos" and then "/srv/datos/", while "/" stays single.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// A missing folder shows up at the first file written into it, with that file's own error; here
// it is only noted.
QString created(const QString &folder)
{
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        sys::logFailure(QStringLiteral("config"),
                        QStringLiteral("No se puede crear la carpeta «%1»").arg(folder));
    return folder;
}

} // namespace

QString configFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/tolvana"));
}

QString userFolder()
{
    return created(withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/tolvana")));
}

QString usersFolder()
{
    const QString shared = qEnvironmentVariable("TOLVANA_USERS_DIR");
    // Unset and empty count alike; a relative value is taken from the current directory.
    if (shared.isEmpty())
        return userFolder();
    return created(withSlash(shared));
}

} // namespace tolvana::config

QString getUserFolder()
{
    return tolvana::config::userFolder();
}

QString getUsersFolder()
{
    return tolvana::config::usersFolder();
}
