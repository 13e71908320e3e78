#include "platform/crypto/Base64.h"

#include "platform/crypto/CryptoError.h"

namespace tolvana::crypto {

namespace {
[[noreturn]] void invalid()
{
    throw CryptoError(QStringLiteral("El texto no es Base64 válido"));
}
} // namespace

QByteArray toBase64(const QByteArray &data)
{
    return data.toBase64();
}

QByteArray fromBase64(const QByteArray &base64)
{
    // Qt accepts groups without their padding; we do not.
    if (base64.size() % 4 != 0)
        invalid();
    auto result = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        invalid();
    return std::move(result.decoded);
}

QByteArray fromBase64(QStringView base64)
{
    // Checked before narrowing, so a non-ASCII character cannot turn into a valid one.
    for (QChar c : base64)
        if (c.unicode() > 0x7f)
            invalid();
    return fromBase64(base64.toLatin1());
}

} // namespace tolvana::crypto
