#include "modules/resguardos/engine/BackupCipher.h"

#include "modules/resguardos/engine/BackupError.h"
#include "platform/crypto/BlockCipherStream.h"
#include "platform/text/Cp1252.h"

#include <QFile>
#include <QtEndian>

namespace tolvana::resguardos {

namespace {
// The file goes through the cipher in slices this long: whole blocks, so the chain gives the
// same bytes as one call over the whole file.
constexpr qint64 sliceSize = 64 * 1024;
// What decryption holds back from the disk until the end: the longest password and its length.
constexpr qsizetype heldBack = maxPasswordSize + 4;

void wipe(QByteArray &bytes)
{
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

// Clears its buffers whatever way the scope is left.
struct Wiped
{
    QByteArray bytes;
    ~Wiped() { wipe(bytes); }
};

void writeAll(QFile &target, const QByteArray &bytes)
{
    if (target.write(bytes) != bytes.size())
        throw BackupError(QStringLiteral("No se puede escribir el archivo %1: %2")
                              .arg(target.fileName(), target.errorString()));
}

void openSource(QFile &in)
{
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(QStringLiteral("No se puede leer el archivo %1: %2")
                              .arg(in.fileName(), in.errorString()));
}

QByteArray readSlice(QFile &in)
{
    const QByteArray slice = in.read(sliceSize);
    if (slice.isEmpty() && !in.atEnd())
        throw BackupError(QStringLiteral("No se puede leer el archivo %1: %2")
                              .arg(in.fileName(), in.errorString()));
    return slice;
}
} // namespace

bool encryptFile(const QString &source, QFile &target, const QString &password,
                 const std::atomic<bool> &cancel)
{
    Wiped secret{text::toCp1252(password)};
    if (secret.bytes.size() > maxPasswordSize)
        throw BackupError(QStringLiteral("La contraseña no puede tener más de 80 caracteres"));
    crypto::BlockCipherStream cipher(password);
    QFile in(source);
    openSource(in);
    // Only the stream's last call may end inside a block, and the file's end is not the stream's:
    // the password follows it. So a part block at the file's end waits for the password.
    QByteArray pending;
    while (!in.atEnd()) {
        if (cancel.load())
            return false;
        pending += readSlice(in);
        const qsizetype whole =
            pending.size() - pending.size() % crypto::BlockCipherStream::BlockSize;
        writeAll(target, cipher.encrypt(pending.left(whole)));
        pending.remove(0, whole);
    }
    char length[4];
    qToLittleEndian<qint32>(qint32(secret.bytes.size()), length);
    Wiped tail{pending + secret.bytes + QByteArray(length, 4)};
    writeAll(target, cipher.encrypt(tail.bytes));
    cipher.burn();
    return true;
}

DecryptResult decryptFile(const QString &source, QFile &target, const QString &password,
                          const std::atomic<bool> &cancel)
{
    Wiped expected;
    try {
        expected.bytes = text::toCp1252(password);
    } catch (const text::EncodingError &) {
        return DecryptResult::Mismatch; // no backup was ever made with such a password
    }
    crypto::BlockCipherStream cipher(password);
    QFile in(source);
    openSource(in);
    // Every slice but the last is whole blocks (sliceSize is), as the chain needs.
    Wiped held;
    while (!in.atEnd()) {
        if (cancel.load())
            return DecryptResult::Cancelled;
        Wiped plain{cipher.decrypt(readSlice(in))};
        held.bytes += plain.bytes;
        if (held.bytes.size() > heldBack) {
            const qsizetype out = held.bytes.size() - heldBack;
            writeAll(target, held.bytes.left(out));
            Wiped rest{held.bytes.mid(out)};
            wipe(held.bytes);
            held.bytes = rest.bytes;
        }
    }
    cipher.burn();
    if (held.bytes.size() < 4)
        return DecryptResult::Damaged;
    const qint32 m = qFromLittleEndian<qint32>(held.bytes.constData() + held.bytes.size() - 4);
    // Without a MAC a wrong key shows only as garbage here, nearly always a length out of range:
    // that is how a wrong password is told, as much as by a stored password that differs.
    if (m < 0 || m > maxPasswordSize || m > held.bytes.size() - 4)
        return DecryptResult::Mismatch;
    const qsizetype kept = held.bytes.size() - 4 - m;
    Wiped stored{held.bytes.mid(kept, m)};
    if (stored.bytes != expected.bytes)
        return DecryptResult::Mismatch;
    writeAll(target, held.bytes.left(kept));
    return DecryptResult::Ok;
}

} // namespace tolvana::resguardos
