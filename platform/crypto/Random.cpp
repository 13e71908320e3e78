/*
 * Fills a new buffer from OpenSSL's generator, or throws without returning any of it.
 */
#include "platform/crypto/Random.h"

#include "platform/crypto/CryptoError.h"

#include <limits>
#include <openssl/rand.h>

namespace tolvana::crypto {

QByteArray randomBytes(qsizetype count)
{
    // The upper bound keeps the cast to int below exact. Zero is allowed and gives an empty array
    // without calling the generator.
    if (count < 0 || count > std::numeric_limits<int>::max())
        throw CryptoError(QStringLiteral("Cantidad de bytes aleatorios no válida: %1").arg(count));
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<uchar *>(out.data()), int(count)) != 1)
        throw CryptoError(QStringLiteral("El generador de números aleatorios falló"));
    return out;
}

} // namespace tolvana::crypto
