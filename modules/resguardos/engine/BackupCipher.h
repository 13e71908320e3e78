#pragma once

#include <QString>
#include <atomic>

class QFile;

// The encrypted backup (".abk"): the backup cipher over
//   [the backup file with its trailers] [the password, m bytes, Windows-1252] [m, signed 32-bit LE]
// with m at most 80, the ciphertext as long as the plaintext. The password never reaches a file
// in clear: it is fed to the cipher after the file's bytes on the way in, and held back in memory
// on the way out until it has been checked.
namespace tolvana::resguardos {

constexpr int maxPasswordSize = 80;

// Encrypts `source` into `target`, open for writing. Answers false when `cancel` was raised (the
// target is then incomplete). Throws BackupError (unreadable source, failed write, a password
// longer than 80 bytes) and text::EncodingError for a password outside Windows-1252.
bool encryptFile(const QString &source, QFile &target, const QString &password,
                 const std::atomic<bool> &cancel);

enum class DecryptResult {
    Ok,        // `target` holds the plaintext without the password and its length
    Mismatch,  // the password stored is not `password`, or the length field read is not 0..80
               // (a wrong key, or a damaged file: without a MAC the two look the same)
    Damaged,   // too short to hold a password length
    Cancelled, // `cancel` was raised
};
// Decrypts `source` into `target`, open for writing. Throws BackupError when a file cannot be
// read or written.
DecryptResult decryptFile(const QString &source, QFile &target, const QString &password,
                          const std::atomic<bool> &cancel);

} // namespace tolvana::resguardos
