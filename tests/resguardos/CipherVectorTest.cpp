// Encrypted backups against files encrypted by hand with the openssl command-line tool, from the
// format's own rule: key SHA-1(password) followed by four zero bytes (AES-192), IV the zero block
// enciphered under it, CBC over the whole blocks, and the last r bytes XORed with the enciphered
// last ciphertext block. What the engine writes equals the hand-made file, and the engine reads the
// hand-made file back to the same bytes.
#include "modules/resguardos/engine/BackupCipher.h"
#include "modules/resguardos/engine/BackupTrailers.h"
#include "platform/text/Cp1252.h"
#include "tests/resguardos/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <atomic>

namespace tolvana::test {
namespace {

QByteArray openssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

QByteArray byHand(const QByteArray &plain, const QString &password)
{
    const QByteArray digest = openssl({"dgst", "-sha1", "-binary"}, text::toCp1252(password));
    const QString key = QString::fromLatin1((digest + QByteArray(4, '\0')).toHex());
    const auto ecb = [&](const QByteArray &block) {
        return openssl({"enc", "-aes-192-ecb", "-nopad", "-K", key}, block);
    };
    const QByteArray iv = ecb(QByteArray(16, '\0'));
    const qsizetype whole = plain.size() - plain.size() % 16;
    QByteArray cipher;
    if (whole > 0)
        cipher = openssl(
            {"enc", "-aes-192-cbc", "-nopad", "-K", key, "-iv", QString::fromLatin1(iv.toHex())},
            plain.left(whole));
    const QByteArray pad = ecb(whole > 0 ? cipher.right(16) : iv);
    for (qsizetype i = whole; i < plain.size(); ++i)
        cipher += char(plain[i] ^ pad[i - whole]);
    return cipher;
}

class CipherVectors : public EngineFixture
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            GTEST_SKIP() << "the openssl command-line tool is not installed";
        EngineFixture::SetUp();
    }
};

TEST_F(CipherVectors, HandEncryptedFilesReadBackAndMatch)
{
    struct Case
    {
        const char *name;
        qsizetype size; // of the server backup's bytes before the trailer
        QString password;
    };
    const Case cases[] = {
        {"short, ASCII password", 5, QStringLiteral("clave")},
        {"whole blocks before the trailer", 4096, QStringLiteral("Contraseña €")},
        {"uneven, empty password", 70001, QString()},
        {"longest password", 1000, QString(80, QChar(0x00FF))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content(c.size, Qt::Uninitialized);
        for (qsizetype i = 0; i < c.size; ++i)
            content[i] = char((i * 131 + 7) % 251);
        content += resguardos::identificationTrailer(QStringLiteral("abcxyz"), fixedDate());
        const QByteArray secret = text::toCp1252(c.password);
        char length[4];
        qToLittleEndian<qint32>(qint32(secret.size()), length);
        const QByteArray expected = byHand(content + secret + QByteArray(length, 4), c.password);
        ASSERT_EQ(expected.size(), content.size() + secret.size() + 4);

        // Written by the engine: the same bytes.
        const QString source = folder() + "/content.fbk";
        writeFile(source, content);
        QFile out(folder() + "/engine.abk");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const std::atomic<bool> cancel = false;
        ASSERT_TRUE(resguardos::encryptFile(source, out, c.password, cancel));
        out.close();
        EXPECT_EQ(readFile(out.fileName()), expected);

        // Read by the engine: the same content, its identification read.
        QDir().mkpath(backupFolder());
        const QString file = backupFolder() + "/copia20260314092653.abk";
        writeFile(file, expected);
        auto open = engine();
        open->SetClave(c.password);
        ASSERT_EQ(open->OpenRestore(file), orOk);
        EXPECT_EQ(open->Identificador(), "abcxyz");
        EXPECT_EQ(open->Fecha(), fixedDate());
        EXPECT_EQ(readFile(open->preparedFile()), content);
        QFile::remove(open->preparedFile());
        QFile::remove(file);
    }
}

} // namespace
} // namespace tolvana::test
