#include "modules/resguardos/engine/BackupSettings.h"

#include "entity/EntityTypes.h"
#include "modules/resguardos/engine/BackupTrailers.h"
#include "platform/config/Folders.h"

#include <QDir>

namespace tolvana::resguardos {

BackupSettings BackupSettings::read(IPrefStore *store)
{
    const QString section = QStringLiteral("CopiaSeguridad");
    const auto load = [&](const char *key) {
        QString value;
        if (!store || !store->Load(section, QString::fromLatin1(key), value))
            return QString();
        return value;
    };
    BackupSettings settings;

    settings.folder = load("Directorio").trimmed();
    if (settings.folder.endsWith('/') || settings.folder.endsWith('\\'))
        settings.folder.chop(1);
    if (settings.folder.isEmpty())
        settings.folder = getUsersFolder() + QStringLiteral("bases");
    // Whole, so every use reads it the same way and no program (the archiver, the engine's
    // backup service, which reads its file names as a command line) takes it for a switch.
    settings.folder = QDir::cleanPath(QDir::current().absoluteFilePath(settings.folder));

    bool number = false;
    const int stored = load("Compresion").trimmed().toInt(&number);
    settings.level = number && stored >= 0 && stored <= 8 ? stored + 1 : 6;

    settings.format = load("Formato").trimmed();
    if (!archiveFormats().contains(settings.format))
        settings.format = QStringLiteral("7z");
    return settings;
}

} // namespace tolvana::resguardos
