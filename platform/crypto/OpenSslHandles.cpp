/*
 * Allocates a cipher context straight into its owning pointer, turning a null result into an
 * exception.
 */
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/OpenSslHandles_p.h"

namespace tolvana::crypto::internal {

CipherCtx newCipherCtx()
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptoError(QStringLiteral("No se pudo preparar el cifrado (sin memoria)"));
    return ctx;
}

} // namespace tolvana::crypto::internal
