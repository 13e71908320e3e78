#include "shell/help/CompiledHelp.h"

#include <QFile>
#include <QtEndian>

namespace tolvana::shell {

namespace {

// The header's fixed part: the signature, the version and the header's length, two class
// identifiers, then where each of the two header sections lies (offset and length, 64 bits each).
constexpr qint64 kSignatureBytes = 4;
constexpr qint64 kVersionAt = 4;
constexpr qint64 kHeaderLengthAt = 8;
constexpr qint64 kSectionsAt = 0x38;
constexpr qint64 kFixedHeaderBytes = 0x58; // version 2; version 3 adds one field
// The first header section: a marker, then the whole file's size.
constexpr quint32 kSectionMarker = 0x01FE;
constexpr qint64 kSectionSizeAt = 8;
constexpr qint64 kSectionBytes = 0x18;
// Past this no help file is believed: a header naming more is not one.
constexpr quint64 kLargestHelpFile = quint64(1) << 40;

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint64 u64(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

// Whether the bytes held are as far as they go the start of a help file's header.
bool startsLikeHelp(const QByteArray &held)
{
    return QByteArrayView("ITSF").startsWith(held.left(kSignatureBytes));
}

} // namespace

CompiledHelpState compiledHelpState(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return CompiledHelpState::NotHelp;
    const qint64 size = file.size();
    const QByteArray header = file.read(kFixedHeaderBytes);
    if (header.isEmpty() || !startsLikeHelp(header))
        return CompiledHelpState::NotHelp;
    if (header.size() < kFixedHeaderBytes)
        return CompiledHelpState::Incomplete;
    const quint32 version = u32(header, kVersionAt);
    const quint32 headerLength = u32(header, kHeaderLengthAt);
    const quint64 section0 = u64(header, kSectionsAt);
    const quint64 section0Length = u64(header, kSectionsAt + 8);
    const quint64 section1 = u64(header, kSectionsAt + 16);
    const quint64 section1Length = u64(header, kSectionsAt + 24);
    if ((version != 2 && version != 3) || headerLength < kFixedHeaderBytes ||
        section0 < headerLength || section0Length < quint64(kSectionBytes) ||
        section0 > kLargestHelpFile || section0Length > kLargestHelpFile ||
        section1 > kLargestHelpFile || section1Length > kLargestHelpFile)
        return CompiledHelpState::NotHelp;
    if (quint64(size) < section0 + kSectionBytes)
        return CompiledHelpState::Incomplete;
    if (!file.seek(qint64(section0)))
        return CompiledHelpState::NotHelp;
    const QByteArray section = file.read(kSectionBytes);
    if (section.size() < kSectionBytes || u32(section, 0) != kSectionMarker)
        return CompiledHelpState::NotHelp;
    const quint64 declared = u64(section, kSectionSizeAt);
    // Everything the header places must lie within the size it gives.
    if (declared > kLargestHelpFile || section0 + section0Length > declared ||
        section1 + section1Length > declared)
        return CompiledHelpState::NotHelp;
    if (quint64(size) < declared)
        return CompiledHelpState::Incomplete;
    return quint64(size) == declared ? CompiledHelpState::Whole : CompiledHelpState::NotHelp;
}

} // namespace tolvana::shell
