#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What backup files carry after their content, and how their kind is told from their bytes.
//
// Identification trailer, after the server's backup (".fbk") of a compressed or encrypted backup:
//   identifier (n bytes, Windows-1252) | n (signed 32-bit, little-endian) | date "yyyyMMddhhmmss"
// Compression trailer, after the archive (".7bk"): the level digit and the archive format, padded
// with blanks to 6 bytes ("77z   ", "6bzip2").
namespace tolvana::resguardos {

constexpr int identificationFixedSize = 18; // the length field and the date
constexpr int maxIdentifierSize = 120;      // the register's column
constexpr int compressionTrailerSize = 6;

// The archive formats the configuration offers, by the archiver's type names.
const QStringList &archiveFormats();

QByteArray identificationTrailer(const QString &identificador, const QDateTime &fecha);

struct Identification
{
    QString identificador;
    QDateTime fecha;
};
// Reads the trailer at the end of `file`. Throws BackupError when the file is too short, the
// length is outside 0..min(120, size - 18) (a damaged file must not send the read anywhere else)
// or the date is not a valid date and time.
Identification readIdentification(const QString &file);

QByteArray compressionTrailer(int level, const QString &format);

struct CompressionParameters
{
    int level = 0;  // 1..9 when valid
    QString format; // one of archiveFormats() when valid
    bool valid = false;
};
CompressionParameters parseCompressionTrailer(const QByteArray &trailer);

// What a file holds, by its first bytes: an archive of one of the formats, or anything else (a
// server backup, or bytes that are nothing).
enum class ContentKind { SevenZip, Zip, Gzip, Bzip2, Tar, Other };
ContentKind contentKind(const QString &file);
// The archiver's type name for an archive kind ("" for Other).
QString formatOf(ContentKind kind);

// The date a backup's name carries ("copia20261217093000.fbk", also with a "-2" suffix), or an
// invalid date.
QDateTime dateFromName(const QString &file);

} // namespace tolvana::resguardos
