#pragma once

#include <QString>

class IPrefStore;

namespace tolvana::resguardos {

// The module's settings, section "CopiaSeguridad" of the program's preference store.
struct BackupSettings
{
    QString folder; // "Directorio" without a trailing separator; the users folder's "bases"
    int level = 6;  // "Compresion" + 1; 6 when missing, not a number or out of 0..8
    QString format; // "Formato"; "7z" when missing or not an archive format we offer

    // Reads the store (may be null: every default). Callable from any thread: the store
    // serialises its own operations.
    static BackupSettings read(IPrefStore *store);
};

} // namespace tolvana::resguardos
