#pragma once

#include "modules/personas/Cents.h"
#include "visual/ValidatedDataEntity.h"

#include <QHash>
#include <QPointer>

// An enrolment: a person takes a service from a date (desde) and, once it ends, until a date
// (hasta), at a monthly price and percentage copied from the service when it is made. Always the
// child of a person or of a service. An enrolment is current while it has no end date or ends
// after the day in question. The accounts module extends this class under the same name.
namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

namespace prestaciones {
// The monthly fee of a person: the sum of the prices of the person's current enrolments, in
// cents. Windows ask it here, never through a cast to a class another module may have built.
personas::Cents montoCuota(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction,
                           const QVariant &Persona);
} // namespace prestaciones

class TEntidadInscripcion : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadInscripcion)
public:
    explicit TEntidadInscripcion(QObject *Owner = nullptr);
    ~TEntidadInscripcion() override;

    static QString Clase() { return QStringLiteral("Inscripcion"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Inscripciones") : QStringLiteral("Inscripciones");
    }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 2; }
    static int ValidParentCount() { return 2; }
    static QString ValidParent(int Index);
    static bool RequierePadre(const TValidatedEntityClass &) { return true; }
    static void getCreateSQL(QStringList &List);

    // The current row's person's monthly fee: the sum of the prices of the person's current
    // enrolments, in cents, and as an amount.
    personas::Cents cuotaCents();
    double Cuota() { return personas::fromCents(cuotaCents()); }
    // The services entity this one keeps, borrowed from the broker on first use.
    TDataEntity *Prestacion();
    // The timetable lines of a service ("día: HH:nn - HH:nn", each ended by a line break), read
    // once per service until the services or their schedules change or the entity is refreshed.
    QString horariosDe(const QVariant &Prestacion);

    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    void SetFilterParent(TRelatedDataEntity *Parent) override;
    using TValidatedDataEntity::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
    bool ValidFilterParent(const TDataEntityClass &Class) override;
    void Validate() override;
    // "Solo inscripciones vigentes" asks for the end date ">" "CURRENT_DATE": that becomes the
    // current-enrolment condition, which also keeps the enrolments without an end date.
    void DoFilter(TFieldMatchList &Matches, bool Add) override;
    // Deleting a person who instructs a service is refused: the service would lose its
    // instructor.
    void BeforeParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                  tolvana::data::UpdateKind UpdateKind,
                                  tolvana::data::UpdateAction &UpdateAction) override;
    // A service's new price reaches its current enrolments that held the old one: the persons
    // they belong to are noted before the change is carried, and told once it is in place.
    void ApplyParentPreUpdate(tolvana::data::UpdateKind UpdateKind) override;
    void AfterParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                 tolvana::data::UpdateKind UpdateKind,
                                 tolvana::data::UpdateAction UpdateAction) override;
    // A service's new price reached the current enrolments of these persons and was stored: a
    // class that keeps what depends on the enrolments' prices brings it up to date. Nothing here.
    virtual void PreciosLlevados(const QList<int> &Personas);
    void EntityChanged() override;
    // The timetable and the names are read here, not through other entities' instances: a child
    // instance keeps them.
    void CleanCalculatedFields() override;

    // The condition of the enrolments current today, for a filter.
    static QString condicionVigentes();

protected:
    void QueryBeforeOpen(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterCancel(tolvana::data::Dataset &DataSet) override;
    virtual void QueryCalcFields(tolvana::data::Dataset &DataSet);
    virtual void QueryhastaValidate(tolvana::data::Field &Sender);
    virtual void QueryprestacionChange(tolvana::data::Field &Sender);
    // Whether a period of the row's person and service overlaps the row's [desde, hasta).
    bool YaExiste(tolvana::data::Dataset &DataSet);

private:
    void keysEditable(tolvana::data::Dataset &DataSet, bool Editable);

    // The service being changed, when the change is a price and its dataset is Parent's.
    bool cambiaPrecio(tolvana::data::Dataset *Parent) const;

    QPointer<TDataEntity> FPrestacion;
    // The persons whose enrolments take a service's new price, while it is carried.
    QList<int> FLlevados;
    QHash<qint64, QString> FHorarios;
    // Names read for a child instance, which has no lookups: by code, while the entity stays open.
    QHash<qint64, QString> FNombresPersona;
    QHash<qint64, QString> FNombresPrestacion;
    QString nombre(QHash<qint64, QString> &Cache, const char *Sql, const QVariant &Codigo);
};
