#pragma once

#include "platform/platform_global.h"

#include <QHash>
#include <QString>

namespace tolvana::config {

// The installation's fixed settings: "key=value" lines in the system file
// (/etc/tolvana/installation.conf, or installation.conf in $TOLVANA_SYSTEM_CONFIG_DIR), overridden
// key by key by the user's file (configFolder() + "installation.conf"). Keys are matched without
// regard to case; values are trimmed; an empty value counts as not set; lines starting with "#" or
// ";" are comments.
//
// Nothing secret is built into the program: the key phrase enciphering stored database
// credentials comes from these files, and is generated into the user's file when neither has one.
class TOLVANA_PLATFORM_EXPORT InstallationSettings
{
public:
    InstallationSettings(); // the default files
    InstallationSettings(const QString &systemFile, const QString &userFile);

    static QString defaultSystemFile();
    static QString defaultUserFile();
    QString systemFile() const { return m_systemFile; }
    QString userFile() const { return m_userFile; }

    // Reads both files again.
    void reload();
    // "" when neither file sets the key.
    QString value(const QString &key) const;

    // The first call on an installation without a phrase generates one (26 random visible ASCII
    // characters) and adds it to the user's file, which is kept owner-only; every later call, in
    // this program or another, returns that one. Throws ConfigError (RS_REGISTRY_CANT_WRITE) when
    // the generated phrase cannot be saved: credentials enciphered with a phrase that is then lost
    // could never be read back.
    QString credentialsKeyPhrase();
    QString serverAdminPassword() const;
    QString newsHost1() const;
    QString newsHost2() const;
    QString installationId() const;

private:
    QString m_systemFile;
    QString m_userFile;
    QHash<QString, QString> m_values; // by folded key
};

} // namespace tolvana::config
