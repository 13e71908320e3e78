#pragma once

#include "platform/platform_global.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace tolvana::config {

// The installation's fixed settings: "key=value" lines in the system file
// (/etc/tolvana/installation.conf, or installation.conf in $TOLVANA_SYSTEM_CONFIG_DIR), overridden
// key by key by the user's file (configFolder() + "installation.conf"). Keys are matched without
// regard to case; values are trimmed; an empty value counts as not set; lines starting with "#" or
// ";" are comments.
//
// Nothing secret is built into the program: the key phrase enciphering stored database
// credentials comes from these files, and is generated into the user's file when neither has one.
//
// A file that is there but cannot be read, or is not UTF-8 text, is never written over: the
// values it may set throw ConfigError (RS_REGISTRY_CANT_READ, naming the file and the cause)
// until it is mended and reloaded. Reading never throws, so the object can always be made.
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
    // "" when neither file sets the key. Throws ConfigError (RS_REGISTRY_CANT_READ) when the
    // user's file, or the system's for a key the user's file does not set, could not be read.
    QString value(const QString &key) const;

    // The first call on an installation without a phrase generates one (26 random visible ASCII
    // characters) and adds it to the user's file, which is kept owner-only; every later call, in
    // this program or another, returns that one. Throws ConfigError (RS_REGISTRY_CANT_WRITE) when
    // the generated phrase cannot be saved: credentials enciphered with a phrase that is then lost
    // could never be read back. Throws as value() does when a file cannot be read, and then
    // generates nothing.
    QString credentialsKeyPhrase();
    QString serverAdminPassword() const;
    QString newsHost1() const;
    QString newsHost2() const;
    QString installationId() const;
    // The base address of the maker's download service for help files.
    QString helpDownloadAddress() const;

private:
    QString m_systemFile;
    QString m_userFile;
    // By folded key; an error is why the file could not be read ("" when it was, or is not there).
    QHash<QString, QString> m_systemValues;
    QString m_systemError;
    QHash<QString, QString> m_userValues;
    QString m_userError;
    QStringList m_userLines; // kept as they are when the phrase is added
};

} // namespace tolvana::config
