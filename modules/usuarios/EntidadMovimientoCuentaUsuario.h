#pragma once

#include "modules/personas/EntidadMovimientoCuenta.h"

// The account movements with the user who entered each one (`usuario`, the user's persona, or
// the current-user value when nobody was identified; null on rows stored before the column
// existed). An identified user who is not an administrator may delete none and may change only
// the movements he entered. Extended by other modules under the same name with higher versions.
class TEntidadMovimientoCuentaUsuario : public TEntidadMovimientoCuenta
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadMovimientoCuentaUsuario)
public:
    explicit TEntidadMovimientoCuentaUsuario(QObject *Owner = nullptr);

    static double Version() { return TEntidadMovimientoCuenta::Version() + 0.1; }
    static int LookupCount() { return TEntidadMovimientoCuenta::LookupCount() + 1; }
    static void getCreateSQL(QStringList &List);

    bool TableDifferent() override;
    void AlterTable() override;
    using TEntidadMovimientoCuenta::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
    bool ValidFieldContent(tolvana::data::Field *Field, bool ShowMessage) override;
    void Validate() override;

    static const QString RS_BORRAR_SOLO_ADMINISTRADOR;
    static const QString RS_CAMBIAR_SOLO_ADMINISTRADOR;

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    virtual void QueryBeforeEdit(tolvana::data::Dataset &DataSet);
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;

    // Changes the system makes itself (automatic entries of other modules) are no user's: while
    // one of these lives on the entity, neither the edit nor the delete refusal applies.
    class CambioDelSistema
    {
    public:
        explicit CambioDelSistema(TEntidadMovimientoCuentaUsuario &Entity);
        ~CambioDelSistema();
        CambioDelSistema(const CambioDelSistema &) = delete;
        CambioDelSistema &operator=(const CambioDelSistema &) = delete;

    private:
        TEntidadMovimientoCuentaUsuario &m_entity;
    };
    bool cambioDelSistema() const { return FCambiosDelSistema > 0; }

private:
    int FCambiosDelSistema = 0;
};
