#pragma once

#include "modkit/DCPEntity.h"

// The people who may use the system: each one a person with a login name, a password and the
// administrator flag (bit 32 of `tipo`). The first open of the class in the process identifies
// the user the program runs for. An identified user who is not an administrator may change only
// his own name and password.
class TEntidadUsuarios : public TDCPValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadUsuarios)
public:
    explicit TEntidadUsuarios(QObject *Owner = nullptr);

    // The most characters a user name has (the column's width).
    static constexpr int kLargoNombre = 60;

    static QString Clase() { return QStringLiteral("Usuario"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Usuarios") : QStringLiteral("Usuarios");
    }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index)
    {
        return Index == 0 ? QStringLiteral("Persona") : QString();
    }
    // It has a menu entry of its own, and may also be shown as a person's child.
    static bool RequierePadre(const TValidatedEntityClass &) { return false; }
    static void getCreateSQL(QStringList &List);

    static constexpr int kAdministrador = 32;
    static const QString RS_SOLO_ADMINISTRADOR;
    static const QString RS_CLAVE_VACIA;

    int SortGroupsCount() override { return 1; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    using TDCPValidatedDataEntity::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName) override;
    void Open() override;
    void Validate() override;

protected:
    virtual void QueryBeforeInsert(tolvana::data::Dataset &DataSet);
    virtual void QueryBeforeEdit(tolvana::data::Dataset &DataSet);
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;
    // The rights and the password checks, then the inherited checks; the password is made into
    // its stored form last, so a refused post leaves the typed text in the field.
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
};
