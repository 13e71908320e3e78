#include "platform/config/InstallationSettings.h"

#include "platform/config/ConfigError.h"
#include "platform/config/FileLock.h"
#include "platform/config/Folders.h"
#include "platform/config/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <mutex>

namespace tolvana::config {

namespace {

const char kCredentialsKeyPhrase[] = "CredentialsKeyPhrase";
constexpr int kKeyPhraseLength = 26;

QString fold(const QString &key)
{
    return key.toCaseFolded();
}

// The key of a "key=value" line, or "" for comments, blank lines and lines without "=".
QString lineKey(const QString &line, QString *value = nullptr)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';'))
        return {};
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return {};
    if (value)
        *value = trimmed.mid(equals + 1).trimmed();
    return trimmed.left(equals).trimmed();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void readInto(const QString &path, QHash<QString, QString> *values)
{
    for (const QString &line : readLines(path)) {
        QString value;
        const QString key = lineKey(line, &value);
        if (!key.isEmpty() && !value.isEmpty())
            values->insert(fold(key), value);
    }
}

// Visible characters only (no space): values are trimmed when read, so a phrase starting or ending
// in a space would come back changed. 94 symbols give about 170 bits.
QString generateKeyPhrase()
{
    QString phrase;
    for (int i = 0; i < kKeyPhraseLength; ++i)
        phrase += QChar(QRandomGenerator::system()->bounded(0x21, 0x7F));
    return phrase;
}

} // namespace

InstallationSettings::InstallationSettings()
    : InstallationSettings(defaultSystemFile(), defaultUserFile())
{}

InstallationSettings::InstallationSettings(const QString &systemFile, const QString &userFile)
    : m_systemFile(systemFile), m_userFile(userFile)
{
    reload();
}

QString InstallationSettings::defaultSystemFile()
{
    const QString folder = qEnvironmentVariable("TOLVANA_SYSTEM_CONFIG_DIR");
    return (folder.isEmpty() ? QStringLiteral("/etc/tolvana") : folder) +
           QStringLiteral("/installation.conf");
}

QString InstallationSettings::defaultUserFile()
{
    return configFolder() + QStringLiteral("installation.conf");
}

void InstallationSettings::reload()
{
    m_values.clear();
    readInto(m_systemFile, &m_values);
    readInto(m_userFile, &m_values);
}

QString InstallationSettings::value(const QString &key) const
{
    return m_values.value(fold(key));
}

QString InstallationSettings::credentialsKeyPhrase()
{
    QString phrase = value(QLatin1String(kCredentialsKeyPhrase));
    if (!phrase.isEmpty())
        return phrase;

    // Two generators at once would each save a phrase and one would be lost with whatever it
    // enciphered: threads are kept apart here, programs by the lock file, and the files are read
    // again once both are held.
    static std::mutex generating;
    const std::lock_guard guard(generating);
    const QString folder = QFileInfo(m_userFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw ConfigError::cantWrite(folder, QStringLiteral("no se puede crear la carpeta"));
    const FileLock lock(m_userFile + QStringLiteral(".lock"));
    if (!lock.isLocked())
        throw ConfigError::cantWrite(m_userFile, lock.errorString());
    reload();
    phrase = value(QLatin1String(kCredentialsKeyPhrase));
    if (!phrase.isEmpty())
        return phrase;

    phrase = generateKeyPhrase();
    QStringList lines;
    for (const QString &line : readLines(m_userFile))
        if (fold(lineKey(line)) != fold(QLatin1String(kCredentialsKeyPhrase)))
            lines << line; // an empty phrase line would only confuse whoever reads the file
    lines << QLatin1String(kCredentialsKeyPhrase) + u'=' + phrase;
    QString error;
    if (!writePrivateFile(m_userFile, (lines.join(u'\n') + u'\n').toUtf8(), &error))
        throw ConfigError::cantWrite(m_userFile, error);
    m_values.insert(fold(QLatin1String(kCredentialsKeyPhrase)), phrase);
    return phrase;
}

QString InstallationSettings::serverAdminPassword() const
{
    return value(QStringLiteral("ServerAdminPassword"));
}

QString InstallationSettings::newsHost1() const
{
    return value(QStringLiteral("NewsHost1"));
}

QString InstallationSettings::newsHost2() const
{
    return value(QStringLiteral("NewsHost2"));
}

QString InstallationSettings::installationId() const
{
    return value(QStringLiteral("InstallationId"));
}

} // namespace tolvana::config
