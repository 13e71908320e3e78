/*
 * Derives keys with OpenSSL's PBKDF2 and adds up the iterations spent, per thread, so that callers
 * can compare the work done.
 */
#include "platform/crypto/Pbkdf2.h"

#include "platform/crypto/CryptoError.h"

#include <limits>
#include <openssl/evp.h>

namespace tolvana::crypto {

namespace {
thread_local qint64 roundsOnThisThread = 0;
}

qint64 pbkdf2RoundsOnThisThread()
{
    return roundsOnThisThread;
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations,
                        int length)
{
    if (iterations < 1 || length < 1)
        throw CryptoError(QStringLiteral("PBKDF2 necesita al menos una iteración y un byte"));
    // OpenSSL takes these lengths as int, so a larger size would be cut by the casts below.
    if (password.size() > std::numeric_limits<int>::max() ||
        salt.size() > std::numeric_limits<int>::max())
        throw CryptoError(QStringLiteral("PBKDF2: contraseña o sal demasiado largas"));
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const uchar *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<uchar *>(out.data())) != 1)
        throw CryptoError(QStringLiteral("No se pudo derivar la clave con PBKDF2"));
    // Counted only after success, and by iterations, not by output blocks: 64 bytes at 1000
    // iterations adds 1000, though SHA-256 needs two blocks.
    roundsOnThisThread += iterations;
    return out;
}

} // namespace tolvana::crypto
