/*
 * Writes and reads the small records that follow a backup's content, and recognises archives by
 * their leading bytes. The identification record is read from the end of the file backwards: its
 * fixed part gives the length of the identifier that precedes it. The compression record is fixed
 * in size and is built and parsed as bytes, leaving file access to the caller. Dates in records
 * and in file names go through the same strict digit check.
 */
#include "modules/resguardos/engine/BackupTrailers.h"

#include "modules/resguardos/engine/BackupError.h"
#include "platform/text/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

namespace tolvana::resguardos {

namespace {
const QString dateDigits = QStringLiteral("yyyyMMddhhmmss");

// The pattern ensures fourteen plain digits before Qt parses them. Digits alone are not enough:
// 20261317093000 passes the pattern, but month 13 makes the result an invalid date, which callers
// must test for.
QDateTime readDigits(const QString &digits)
{
    static const QRegularExpression fourteen(QStringLiteral("^[0-9]{14}$"));
    if (!fourteen.match(digits).hasMatch())
        return {};
    return QDateTime::fromString(digits, dateDigits);
}

BackupError damaged(const QString &file)
{
    return BackupError(
        QStringLiteral("El archivo %1 no tiene un identificador de copia de seguridad válido")
            .arg(file));
}
} // namespace

const QStringList &archiveFormats()
{
    static const QStringList formats = {QStringLiteral("zip"), QStringLiteral("gzip"),
                                        QStringLiteral("bzip2"), QStringLiteral("tar"),
                                        QStringLiteral("7z")};
    return formats;
}

// The length is that of the Windows-1252 bytes, not of the QString. A 5-byte identifier gives 5 +
// 4 + 14 = 23 bytes.
QByteArray identificationTrailer(const QString &identificador, const QDateTime &fecha)
{
    const QByteArray id = text::toCp1252(identificador);
    QByteArray trailer = id;
    char length[4];
    qToLittleEndian<qint32>(qint32(id.size()), length);
    trailer.append(length, 4);
    trailer.append(fecha.toString(dateDigits).toLatin1());
    return trailer;
}

Identification readIdentification(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(QStringLiteral("No se puede leer el archivo %1").arg(file));
    const qint64 size = in.size();
    if (size < identificationFixedSize || !in.seek(size - identificationFixedSize))
        throw damaged(file);
    const QByteArray fixed = in.read(identificationFixedSize);
    if (fixed.size() != identificationFixedSize)
        throw damaged(file);
    const qint32 n = qFromLittleEndian<qint32>(fixed.constData());
    // The length comes from the file, so it is checked before it is used to seek. In a 100-byte
    // file n may be at most 82, which puts the identifier at offset 0.
    if (n < 0 || n > maxIdentifierSize || n > size - identificationFixedSize)
        throw damaged(file);
    Identification result;
    if (!in.seek(size - identificationFixedSize - n))
        throw damaged(file);
    const QByteArray id = in.read(n);
    if (id.size() != n)
        throw damaged(file);
    result.identificador = text::fromCp1252(id);
    // The first 4 bytes of the fixed part are the length; the 14 after them are the date.
    result.fecha = readDigits(QString::fromLatin1(fixed.mid(4)));
    if (!result.fecha.isValid())
        throw damaged(file);
    return result;
}

QByteArray compressionTrailer(int level, const QString &format)
{
    QByteArray trailer = QByteArray::number(level) + text::toCp1252(format);
    // The record must be exactly 6 bytes, since the parser refuses another size. Level 6 with
    // bzip2 fills it; level 7 with 7z needs three blanks.
    trailer = trailer.left(compressionTrailerSize);
    return trailer.leftJustified(compressionTrailerSize, ' ');
}

CompressionParameters parseCompressionTrailer(const QByteArray &trailer)
{
    CompressionParameters result;
    const QByteArray trimmed = trailer.trimmed();
    if (trimmed.isEmpty() || trailer.size() != compressionTrailerSize)
        return result;
    const char digit = trimmed.at(0);
    // One character is the level and the rest is the format, so "10zip" reads as level 1 and
    // format "0zip", which is not a known format. A first character that is not a digit becomes 0
    // and fails the range check below.
    result.level = digit >= '0' && digit <= '9' ? digit - '0' : 0;
    result.format = QString::fromLatin1(trimmed.mid(1));
    result.valid =
        result.level >= 1 && result.level <= 9 && archiveFormats().contains(result.format);
    return result;
}

ContentKind contentKind(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return ContentKind::Other;
    // The tar mark sits at offset 257, so the read must go well past the first few bytes. A
    // shorter file simply yields an empty slice there and matches nothing.
    const QByteArray head = in.read(512);
    if (head.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6)))
        return ContentKind::SevenZip;
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return ContentKind::Zip;
    if (head.startsWith(QByteArray("\x1F\x8B", 2)))
        return ContentKind::Gzip;
    if (head.startsWith("BZh"))
        return ContentKind::Bzip2;
    if (head.mid(257, 5) == "ustar")
        return ContentKind::Tar;
    return ContentKind::Other;
}

QString formatOf(ContentKind kind)
{
    switch (kind) {
    case ContentKind::SevenZip:
        return QStringLiteral("7z");
    case ContentKind::Zip:
        return QStringLiteral("zip");
    case ContentKind::Gzip:
        return QStringLiteral("gzip");
    case ContentKind::Bzip2:
        return QStringLiteral("bzip2");
    case ContentKind::Tar:
        return QStringLiteral("tar");
    case ContentKind::Other:
        break;
    }
    return {};
}

QDateTime dateFromName(const QString &file)
{
    // The 14 characters before the extension; a name given a suffix so as not to overwrite
    // another backup has its digits right after "copia".
    if (file.size() > 18) {
        // 18 is the 14 digits plus a dot and three letters. For copia20261217093000.fbk, 23
        // characters long, the slice starts at 5 and holds the whole date.
        const QDateTime date = readDigits(file.mid(file.size() - 18, 14));
        if (date.isValid())
            return date;
    }
    static const QRegularExpression suffixed(QStringLiteral("^copia([0-9]{14})-[0-9]+\\.[^.]*$"));
    const QRegularExpressionMatch match = suffixed.match(QFileInfo(file).fileName());
    // With "-2" in the name the slice above is "261217093000-2", which is not all digits, so the
    // date is taken from this capture instead.
    return match.hasMatch() ? readDigits(match.captured(1)) : QDateTime();
}

} // namespace tolvana::resguardos
