#pragma once

#include <QByteArray>
#include <QString>

// The stored form of the users' passwords. New and changed passwords are kept salted and
// stretched, "pbkdf2-sha256$<rounds>$<salt>$<hash>" (salt and hash in Base64); rows written by
// earlier versions hold the unsalted MD5 digest as 32 hexadecimal characters, which still log in
// and are replaced at that login. Either hash is taken over the text's Windows-1252 bytes.
namespace usuarios {

constexpr int kRondasClave = 100000;

// Uppercase hexadecimal of the bytes, two characters each, high half first.
QString hexDigest(const QByteArray &Data);
// The old form: the MD5 digest of the text, in hexDigest. Throws text::EncodingError for a
// character outside Windows-1252.
QString claveMd5(const QString &Clave);
// The new form, with a fresh random salt.
QString guardarClave(const QString &Clave, int Rondas = kRondasClave);
// Whether the typed text is the password the stored text was made from (either form). A stored
// text of neither form, or a typed one that cannot be encoded, never matches.
bool claveCorresponde(const QString &Guardada, const QString &Clave);
// Whether the stored text is of the old form, to be replaced once it has let its user in.
bool esClaveAntigua(const QString &Guardada);

} // namespace usuarios
