#pragma once

#include <QByteArray>
#include <QtEndian>

namespace tolvana::test {

// A compiled help file of that many bytes (at least 0x78): its header, its first header section
// giving that size, and filler where the help's own directory and content would be.
inline QByteArray compiledHelpSample(int size)
{
    QByteArray file(size, '\0');
    char *at = file.data();
    const auto put32 = [at](int offset, quint32 value) { qToLittleEndian(value, at + offset); };
    const auto put64 = [at](int offset, quint64 value) { qToLittleEndian(value, at + offset); };
    memcpy(at, "ITSF", 4);
    put32(0x04, 3);    // version
    put32(0x08, 0x60); // header length
    put32(0x0C, 1);
    put64(0x38, 0x60); // first header section: offset, length
    put64(0x40, 0x18);
    put64(0x48, 0x78); // the directory: offset, length
    put64(0x50, quint64(size - 0x78));
    put64(0x58, quint64(size)); // content (none of its own here)
    put32(0x60, 0x01FE);
    put64(0x68, quint64(size)); // the whole file's size
    for (int i = 0x78; i < size; ++i)
        at[i] = char('a' + (i * 7 + i / 26) % 26);
    return file;
}

} // namespace tolvana::test
