#pragma once

// Owners for the OpenSSL objects the crypto layer uses. Private to the platform library: OpenSSL is
// not part of its public interface.

#include <memory>
#include <openssl/evp.h>

namespace tolvana::crypto::internal {

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Throws CryptoError when OpenSSL cannot allocate one.
CipherCtx newCipherCtx();

} // namespace tolvana::crypto::internal
