#pragma once

#include "modkit/DCPEntity.h"

// The services (activities) the business offers: a name, a monthly price, the business's share
// in percent, the instructor (a person) and notes. Each has its weekly timetable as the child
// "HorarioPrestacion".
class TEntidadPrestacion : public TDCPValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPrestacion)
public:
    explicit TEntidadPrestacion(QObject *Owner = nullptr);

    static QString Clase() { return QStringLiteral("Prestacion"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Prestaciones") : QStringLiteral("Prestaciones");
    }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    static int ValidParentCount() { return 0; }
    static bool RequierePadre(const TValidatedEntityClass &) { return false; }
    static void getCreateSQL(QStringList &List);

    // The service's schedules, a child bound to this entity with its lookups shown.
    TDataEntity *Horarios();

    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    using TDCPValidatedDataEntity::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
    void DoRefresh() override;
    void SequencedData(int Index, TSequencedData *&Data) override;
    void Validate() override;
    // The enrolments show the services' timetables and prices: they read them again.
    void DoEntityChanged() override;

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterDelete(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;

private:
    void refreshParent();
};
