#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

class QFile;

namespace tolvana::resguardos {

// "copia" + the date as "yyyyMMddhhmmss": the stem every backup file of that moment shares.
QString backupStem(const QDateTime &fecha);

// Reserves the name of a new backup in `folder` (made when missing): creates "<stem>.fbk" empty,
// owner-only, and answers its path. No backup file is ever written over: when any of the stem's
// files (".fbk", ".7bk", ".abk") is already there, "<stem>-2", "<stem>-3"... is tried. Safe against
// backups started at the same moment in this process. Throws BackupError.
QString reserveBackupFile(const QString &folder, const QDateTime &fecha);

// `path` when nothing has that name, else the first free "<name>-N.<ext>".
QString freeName(const QString &path);

// `path` with its last three characters replaced by `kind` ("fbk", "7bk", "abk").
QString withKind(const QString &path, const QString &kind);

// Creates `path` owner-only (0600), failing when it exists, and opens it for writing. Throws
// BackupError.
std::unique_ptr<QFile> createPrivateFile(const QString &path);

// Removes its file when it goes, unless released: every intermediate file goes on every path out.
class RemoveOnExit
{
public:
    explicit RemoveOnExit(QString path = {}) : m_path(std::move(path)) {}
    ~RemoveOnExit();
    RemoveOnExit(const RemoveOnExit &) = delete;
    RemoveOnExit &operator=(const RemoveOnExit &) = delete;

    void reset(const QString &path) { m_path = path; }
    QString release() { return std::exchange(m_path, QString()); }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tolvana::resguardos
