/*
 * Computes digests with OpenSSL's one-shot call. The text variants convert to Windows-1252 first
 * and then share the byte versions, so an unencodable character throws before anything is hashed.
 */
#include "platform/crypto/Hash.h"

#include "platform/crypto/CryptoError.h"
#include "platform/text/Cp1252.h"

#include <openssl/evp.h>

namespace tolvana::crypto {

namespace {

// The buffer is sized from the algorithm and then cut to the length OpenSSL reports, so a new
// algorithm needs only another one-line wrapper.
QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<uchar *>(out.data()),
                    &length, md, nullptr))
        throw CryptoError(QStringLiteral("No se pudo calcular el resumen %1")
                              .arg(QLatin1StringView(EVP_MD_get0_name(md))));
    out.truncate(qsizetype(length));
    return out;
}

} // namespace

QByteArray sha1(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QByteArray md5(const QByteArray &data)
{
    return digest(EVP_md5(), data);
}

QByteArray sha1Text(const QString &text)
{
    return sha1(text::toCp1252(text));
}

QByteArray md5Text(const QString &text)
{
    return md5(text::toCp1252(text));
}

} // namespace tolvana::crypto
