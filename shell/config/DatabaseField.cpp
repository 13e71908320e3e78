/*
 * Turns what the user typed or chose into one stored form of a database name. The text is trimmed,
 * sorted by how the name parses, and then shortened to a bare name or resolved to a full path.
 */
#include "shell/config/DatabaseField.h"

#include "platform/db/DatabaseName.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kExtension = QStringLiteral(".fdb");

bool hasFdbExtension(const QString &name)
{
    return name.endsWith(kExtension, Qt::CaseInsensitive);
}

} // namespace

QString storedDatabaseName(const QString &Field, const QString &DatabasesFolder)
{
    const QString name = Field.trimmed();
    if (name.isEmpty())
        return name;
    using Name = tolvana::db::DatabaseName;
    // Server names leave here, before the path code below could resolve "host:path" against the
    // local folder.
    const Name parsed = Name::parse(name);
    if (parsed.isServer())
        return name;
    if (parsed.kind == Name::Kind::BareName) {
        // Case is ignored: "Ventas.FDB" becomes "Ventas".
        if (hasFdbExtension(name))
            return name.chopped(kExtension.size());
        if (!name.endsWith(QStringLiteral(".gdb"), Qt::CaseInsensitive))
            return name;
        return QDir::cleanPath(DatabasesFolder + u'/' + name);
    }
    // A relative path is, as the connection reads it, inside the databases folder.
    const QFileInfo file =
        name.startsWith(u'/') ? QFileInfo(name) : QFileInfo(QDir(DatabasesFolder), name);
    const QString path = QDir::cleanPath(file.absoluteFilePath());
    // With the folder "/data", "/data/sub/../x.fdb" cleans to "/data/x.fdb" and gives "x", while
    // "/data/sub/x.fdb" stays whole.
    if (hasFdbExtension(path) &&
        QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(DatabasesFolder))
        return file.fileName().chopped(kExtension.size());
    return path;
}
