#include "platform/config/InstallationSettings.h"

#include "platform/config/ConfigError.h"
#include "platform/config/FileLock_p.h"
#include "platform/config/Folders.h"
#include "platform/config/PrivateFile_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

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

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One file's settings, or why they are not known.
struct SettingsFile
{
    QStringList lines;              // as written, without line ends
    QHash<QString, QString> values; // by folded key; empty values are left out
    QString error;                  // empty when the file was read or is not there
};

SettingsFile readSettingsFile(const QString &path)
{
    SettingsFile result;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0) {
        // Only when nothing can be there is the file absent; any other failure may hide a file
        // that holds the key phrase.
        if (errno != ENOENT && errno != ENOTDIR)
            result.error = errnoText();
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    // A file of another encoding, or zeros left by a crash, would give values that look right
    // and are not: a phrase read that way deciphers nothing.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError() || bytes.contains('\0')) {
        result.error = QStringLiteral("no es texto UTF-8 de líneas «clave=valor»");
        return result;
    }
    result.lines = text.split(u'\n');
    for (QString &line : result.lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    for (const QString &line : std::as_const(result.lines)) {
        QString value;
        const QString key = lineKey(line, &value);
        if (!key.isEmpty() && !value.isEmpty())
            result.values.insert(fold(key), value);
    }
    return result;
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
    SettingsFile system = readSettingsFile(m_systemFile);
    m_systemValues = std::move(system.values);
    m_systemError = std::move(system.error);
    SettingsFile user = readSettingsFile(m_userFile);
    m_userLines = std::move(user.lines);
    m_userValues = std::move(user.values);
    m_userError = std::move(user.error);
}

QString InstallationSettings::value(const QString &key) const
{
    // The user's file wins key by key: a value is known once that file was read and, unless it
    // sets the key, the system's file too.
    if (!m_userError.isEmpty())
        throw ConfigError::cantRead(m_userFile, m_userError);
    const QString folded = fold(key);
    if (const auto it = m_userValues.constFind(folded); it != m_userValues.cend())
        return *it;
    if (!m_systemError.isEmpty())
        throw ConfigError::cantRead(m_systemFile, m_systemError);
    return m_systemValues.value(folded);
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
    // A file that cannot be read now throws here and is kept: written over, it would lose the
    // phrase the stored credentials were enciphered with.
    phrase = value(QLatin1String(kCredentialsKeyPhrase));
    if (!phrase.isEmpty())
        return phrase;

    phrase = generateKeyPhrase();
    QStringList lines;
    for (const QString &line : std::as_const(m_userLines))
        if (fold(lineKey(line)) != fold(QLatin1String(kCredentialsKeyPhrase)))
            lines << line; // an empty phrase line would only confuse whoever reads the file
    lines << QLatin1String(kCredentialsKeyPhrase) + u'=' + phrase;
    QString error;
    if (!writePrivateFile(m_userFile, (lines.join(u'\n') + u'\n').toUtf8(), &error))
        throw ConfigError::cantWrite(m_userFile, error);
    m_userLines = lines;
    m_userValues.insert(fold(QLatin1String(kCredentialsKeyPhrase)), phrase);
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

QString InstallationSettings::helpDownloadAddress() const
{
    return value(QStringLiteral("HelpDownloadAddress"));
}

} // namespace tolvana::config
