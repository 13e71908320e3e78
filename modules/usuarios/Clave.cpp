/*
 * Turns a typed password into the text kept for a user and checks a typed one against it.
 * guardarClave and claveCorresponde both build the new form through nuevaForma: the first with a
 * fresh salt, the second with the salt and rounds read back from the stored text. A text of the
 * old form is recognised first and checked by its MD5 digest instead.
 */
#include "modules/usuarios/Clave.h"

#include "platform/crypto/Base64.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Pbkdf2.h"
#include "platform/crypto/Random.h"
#include "platform/text/Cp1252.h"

#include <QStringList>

namespace usuarios {

namespace {

const QString kPrefijo = QStringLiteral("pbkdf2-sha256");
constexpr int kSal = 16;
constexpr int kLargo = 32;
// A stored text asking for more work than this is not ours; it must not stall the login.
constexpr int kRondasMaximas = 10000000;

// The salt and rounds come from the caller and are written into the text, so a later check can
// rebuild the same text from the same password.
QString nuevaForma(const QByteArray &Clave, const QByteArray &Sal, int Rondas)
{
    const QByteArray hash = tolvana::crypto::pbkdf2Sha256(Clave, Sal, Rondas, kLargo);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kPrefijo, QString::number(Rondas), QString::fromLatin1(tolvana::crypto::toBase64(Sal)),
             QString::fromLatin1(tolvana::crypto::toBase64(hash)));
}

// Compares in a time that does not tell how much of the text matched.
bool iguales(const QByteArray &A, const QByteArray &B)
{
    if (A.size() != B.size())
        return false;
    // Gathers the differing bits of all the bytes; it stays zero only when no pair differs.
    unsigned char diferencia = 0;
    for (qsizetype i = 0; i < A.size(); ++i)
        diferencia |= static_cast<unsigned char>(A[i] ^ B[i]);
    return diferencia == 0;
}

} // namespace

QString hexDigest(const QByteArray &Data)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(Data.size() * 2);
    for (const char c : Data) {
        // Where char is signed, a byte such as 0xE1 would be negative and index outside the table;
        // unsigned, it gives 14 and 1, "E1".
        const auto byte = static_cast<unsigned char>(c);
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

QString claveMd5(const QString &Clave)
{
    return hexDigest(tolvana::crypto::md5Text(Clave));
}

QString guardarClave(const QString &Clave, int Rondas)
{
    return nuevaForma(tolvana::text::toCp1252(Clave), tolvana::crypto::randomBytes(kSal), Rondas);
}

// A text of the new form cannot pass, since '$' is no hexadecimal digit.
bool esClaveAntigua(const QString &Guardada)
{
    if (Guardada.size() != 32)
        return false;
    for (const QChar c : Guardada)
        if (!c.isDigit() && !(c >= u'A' && c <= u'F') && !(c >= u'a' && c <= u'f'))
            return false;
    return true;
}

bool claveCorresponde(const QString &Guardada, const QString &Clave)
{
    // Asked before either form encodes the text, so an unencodable password is answered with false
    // and not an exception.
    if (!tolvana::text::isCp1252(Clave))
        return false;
    // hexDigest writes capitals, so a digest stored in small letters is raised before comparing.
    if (esClaveAntigua(Guardada))
        return iguales(claveMd5(Clave).toLatin1(), Guardada.toUpper().toLatin1());
    const QStringList partes = Guardada.split(QLatin1Char('$'));
    // Base64 has no '$', so a text built by nuevaForma splits into exactly four parts.
    if (partes.size() != 4 || partes[0] != kPrefijo)
        return false;
    bool ok = false;
    const int rondas = partes[1].toInt(&ok);
    if (!ok || rondas < 1 || rondas > kRondasMaximas)
        return false;
    try {
        const QByteArray sal = tolvana::crypto::fromBase64(partes[2]);
        const QString hecha = nuevaForma(tolvana::text::toCp1252(Clave), sal, rondas);
        // The whole text is compared, not just the hash: rounds stored as "0100000" are rebuilt as
        // "100000" and do not match.
        return iguales(hecha.toLatin1(), Guardada.toLatin1());
    } catch (const tolvana::sys::Error &) {
        return false; // a salt that is not Base64: not a text this program wrote
    }
}

} // namespace usuarios
