#pragma once

#include "visual/ValidatedDataEntity.h"

#include <QDateTime>
#include <functional>

class TBackupThread;

// The register of backups, one row per backup. A backup is made when a new row is posted: the
// row stays a pending insert while its backup runs, and is written only when the backup
// succeeded. Afterwards only its notes may change. Passwords are never stored: Clave holds a
// marker for an encrypted backup.
class TEntidadCopiaSeguridad : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadCopiaSeguridad)
public:
    explicit TEntidadCopiaSeguridad(QObject *Owner = nullptr);
    ~TEntidadCopiaSeguridad() override;

    static QString Clase() { return QStringLiteral("CopiaSeguridad"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Copia Seguridad") : QStringLiteral("Copia Seguridad");
    }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List);

    // What Clave holds for a backup made with a password.
    static QString marcaClave() { return QStringLiteral("*"); }
    // The file name of a backup of that moment: "copia" + the moment + ".abk", ".7bk" or ".fbk".
    static QString nombreArchivo(const QDateTime &Fecha, bool Encriptada, bool Comprimida);
    // The current row's file, in the backup folder.
    QString archivoActual() const;
    QString carpeta() const;

    // A new identifier (a-z, 40 to 68 letters) that no row has.
    QString NewIdentificador();
    bool RemoteDBServer() const;
    // Copies the current row's file into the folder Ruta: 0 failed, 1 copied, 2 a file of that
    // name is there (and Forzar was not set, or could not replace it), -1 stopped because the
    // program is ending (the folder is left as it was and there is nothing to tell).
    int CopiarResguardo(const QString &Ruta, bool Forzar);
    // Copies a chosen file into the backup folder; answers the copy's name, "" when it failed.
    QString CopyToBackupFolder(const QString &Archivo);
    // Prepares the restore of a chosen backup file, asking the user what must be asked; answers
    // the server backup to restore, or "" when nothing is to be restored.
    QString ValidateRestore(const QString &Archivo, const QString &Clave);

    // Whether a new row waits for its backup.
    bool pendiente() const { return FPendiente; }
    // Called on the GUI thread when a backup of this entity has ended (tests watch it).
    std::function<void(bool Success)> onBackupEnded;

    int SortGroupsCount() override { return 1; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    void SequencedData(int Index, TSequencedData *&Data) override;
    void Validate() override;
    void Open() override;

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryAfterEdit(tolvana::data::Dataset &DataSet) override;
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;
    void QueryAfterDelete(tolvana::data::Dataset &DataSet) override;

private:
    void backupEnded(TBackupThread *Thread);
    void setLocked(bool Locked);
    void refuseWhileRestoring();
    void borrarClavesGuardadas();
    // Gives the backup written the file name the row tells (moving both to a free moment when
    // the engine had to write it under another); answers whether it wrote or dropped the row.
    bool nombrarArchivo(const QString &Escrito);

    bool FGenCopia = false;
    bool FPendiente = false;
    QString FDeleteFile;
    QString FClaveNueva; // the typed password, until the worker has it
    QString FStem;       // the file stem the pending backup holds
};
