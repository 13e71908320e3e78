#pragma once

#include "modules/personas/Cents.h"
#include "visual/AccountTotals.h"
#include "visual/ValidatedDataEntity.h"

#include <array>

namespace tolvana::data {
class MemoryDataset;
}

// The movements of the persons' current accounts: a date, an amount owed (debito), an amount paid
// (credito) and the part of that payment collected (cobrado). It totals whatever it shows and
// builds the debtors list. Extended by other modules under the same name with higher versions;
// windows and reports reach its totals through IAccountTotals.
class TEntidadMovimientoCuenta : public TValidatedDataEntity, public IAccountTotals
{
    Q_OBJECT
    Q_INTERFACES(IAccountTotals)
    TOLVANA_ENTITY(TEntidadMovimientoCuenta)
public:
    explicit TEntidadMovimientoCuenta(QObject *Owner = nullptr);
    ~TEntidadMovimientoCuenta() override;

    static QString Clase() { return QStringLiteral("MovimientoCuenta"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Cuentas") : QStringLiteral("Cuentas");
    }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 2; }
    static int ValidParentCount() { return 2; }
    static QString ValidParent(int Index);
    static bool RequierePadre(const TValidatedEntityClass &) { return false; }
    static void getCreateSQL(QStringList &List);

    // The totals of the rows the entity shows, in cents. Indexes 1 to 5: Cobrado, ACobrar,
    // Debitado, Acreditado, Saldo.
    personas::Cents GetByIndex(int Index) override;
    personas::Cents Cobrado() { return GetByIndex(1); }
    personas::Cents ACobrar() { return GetByIndex(2); }
    personas::Cents Debitado() { return GetByIndex(3); }
    personas::Cents Acreditado() { return GetByIndex(4); }
    personas::Cents Saldo() { return GetByIndex(5); }
    // The entity shows the movements of one person only.
    bool UnaPersona() const override;
    // Fired after every reset of the totals.
    TNotifyEvent OnAccumsChange;
    void setOnAccumsChange(TNotifyEvent Handler) override { OnAccumsChange = std::move(Handler); }

    // Fills CDSDeudores: one row per owner whose account is in debt, within the limits (in cents;
    // 0: no limit) and, with Desde valid, whose last movement is not before it.
    void calcularDeudores(personas::Cents Minimo, personas::Cents Maximo,
                          const QDateTime &Desde) override;
    tolvana::data::MemoryDataset *CDSDeudores() const override { return FDeudores; }

    void ApplyFilter(const QString &Filter, tolvana::data::Query *Query,
                     const QString &Old) override;
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    void EntityChanged() override;
    void DoEntityChanged() override;
    bool ValidFieldContent(tolvana::data::Field *Field, bool ShowMessage) override;
    void Open() override;
    void SetFilterParent(TRelatedDataEntity *Parent) override;
    using TValidatedDataEntity::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
    void SequencedData(int Index, TSequencedData *&Data) override;
    bool ValidFilterParent(const TDataEntityClass &Class) override;
    void Validate() override;

protected:
    // The warning for a balance that crossed one of the thresholds set in the preferences, called
    // once for each threshold crossed as the movements of a person are opened. It shows nothing.
    virtual void AvisoSaldo(personas::Cents Saldo);

    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;

private:
    void invalidateAccums();
    void accumsChanged();
    void avisarSaldo();
    void validateAmount(tolvana::data::Field &Field);

    // Entry 0: whether entries 1 to 5 hold the current totals.
    std::array<personas::Cents, 6> FAccums{};
    tolvana::data::MemoryDataset *FDeudores;
};
