#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tolvana::config {

// The user's preferences: string values under "/"-separated paths, kept in one file.
//
// Paths: every element but the last names a key, the last names the value. "DBDir/Directorio" is
// value Directorio of key DBDir; "DBDir/" is key DBDir's default value; "" is the root key's
// default value. Key and value names are matched without regard to case and keep the case they
// were first written with. An empty key name ("a//b", "/a") throws InvalidPathError; names that
// may hold "/" go through escapeKeyName().
//
// Every operation is serialised and may be called from any thread. Writes show at once in this
// object and reach the file shortly after (a background flush gathers writes made close together),
// at flush() and at destruction; a value written again as it stands gives the file nothing to
// write. A flush re-reads the file under a lock and replays this object's
// own changes on top, so programs writing different values of one file keep each other's. Reads
// pick up what other programs wrote once the file changes.
//
// A write that cannot reach the file is never taken for saved: flush() throws, a write made while
// the last flush has failed throws at once (until a flush succeeds again), and every change still
// unwritten when the store is destroyed is logged through sys::logFailure() by its path, never by
// its value.
//
// A file that cannot be read is renamed aside ("<file>.corrupt-<time>") and reported through
// sys::logFailure(); it is never overwritten.
class TOLVANA_PLATFORM_EXPORT PreferenceStore
{
public:
    explicit PreferenceStore(const QString &filePath);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    // The one store of the process for filePath (defaultFilePath() when empty), flushed when the
    // application object goes and again at exit.
    static PreferenceStore &shared(const QString &filePath = QString());
    // configFolder() + "preferencias.json".
    static QString defaultFilePath();

    QString filePath() const;

    QString value(const QString &path) const; // "" when missing
    // The writes throw ConfigError (RS_REGISTRY_CANT_WRITE), changing nothing, while the last
    // attempt to write the file has failed.
    void setValue(const QString &path, const QString &value);
    bool remove(const QString &path); // false when the value was not there
    bool exists(const QString &path) const;

    // Key paths may end in "/"; "" is the root key, which always exists.
    bool keyExists(const QString &keyPath) const;
    QStringList valueNames(const QString &keyPath) const; // "" names the default value
    QStringList subkeyNames(const QString &keyPath) const;
    bool removeKey(const QString &keyPath); // with everything under it

    // Writes what is pending and ends the background writer; later changes are written by flush()
    // or by the destructor. A failure is logged.
    void stopBackgroundWrites();
    // Writes pending changes now. Throws ConfigError (RS_REGISTRY_CANT_WRITE) when they cannot be
    // written; they stay pending and are tried again.
    void flush();
    // Throws ConfigError (RS_REGISTRY_CANT_WRITE) unless the folder exists or can be created and
    // the file can be written.
    void ensureWritable() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tolvana::config
