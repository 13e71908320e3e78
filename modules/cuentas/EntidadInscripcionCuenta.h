#pragma once

#include "modules/cuentas/CobrosConservados.h"
#include "modules/cuentas/CuotasInscripcion.h"
#include "modules/cuentas/EntidadPrestada.h"
#include "modules/personas/Cents.h"
#include "modules/prestaciones/EntidadInscripcion.h"

#include <QHash>

// The enrolments with the account that pays for each (another person, a parent paying for a
// child; none: the enrolled person pays). A person's first enrolment made this month is charged
// the enrolment fee, and every posted or deleted enrolment recomputes the person's fees of the
// current month, also those a deleted person or service takes with it. The enrolments a deleted
// account paid for are paid by their own persons; of the current month each is charged only the
// part of the fee the account carried that its payments of the month did not cover; when the
// account was settled for the month, the instructors keep their shares of every fee it carried
// in their payments of that month. Both are written only once the account is gone. An account
// that is no person (deleted before that rule) pays nothing: its enrolments count as their own
// persons'.
class TEntidadInscripcionCuenta : public TEntidadInscripcion
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadInscripcionCuenta)
public:
    explicit TEntidadInscripcionCuenta(QObject *Owner = nullptr);
    ~TEntidadInscripcionCuenta() override;

    static double Version() { return TEntidadInscripcion::Version() + 0.1; }
    static int LookupCount() { return TEntidadInscripcion::LookupCount() + 1; }
    static void getCreateSQL(QStringList &List);

    bool TableDifferent() override;
    // Adds cuenta. A failure is logged and leaves the table as it was.
    void AlterTable() override;
    using TEntidadInscripcion::LookupData;
    void LookupData(int Index, tolvana::data::Field *&CodeField,
                    tolvana::data::Field *&DescriptionField, QString &LookupClase,
                    QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
    void Validate() override;
    void CleanCalculatedFields() override;
    // This month's fee of each follows the service's new price, as after an edited enrolment.
    void PreciosLlevados(const QList<int> &Personas) override;
    // A deleted person or service: the persons whose enrolments it took or paid for have their
    // fees recomputed once the delete is stored.
    void BeforeParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                  tolvana::data::UpdateKind UpdateKind,
                                  tolvana::data::UpdateAction &UpdateAction) override;
    void AfterParentUpdateRecord(tolvana::data::Dataset &DataSet,
                                 tolvana::data::UpdateKind UpdateKind,
                                 tolvana::data::UpdateAction UpdateAction) override;

    // One item per account that pays for Persona's enrolments of month Mes.
    Q_INVOKABLE void montoMotivoCuota(int Persona, int Mes, TCuotasInscripcion *Cuotas);
    // Instructor Persona's share of month Mes, at most one item.
    Q_INVOKABLE void montoMotivoCobro(int Persona, int Mes, TCuotasInscripcion *Cobros);

protected:
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;
    void QueryAfterDelete(tolvana::data::Dataset &DataSet) override;
    void QueryCalcFields(tolvana::data::Dataset &DataSet) override;

private:
    void cobrarInscripcion(const QVariant &Persona);
    void recalcular(const QVariant &Persona);
    bool personaExiste(int Numero);
    // The persons whose enrolments the parent's delete takes or leaves without paying account;
    // for a deleted person, also what he paid of the fees he carries this month (FCubiertas)
    // and, when his account was settled for the month, the instructors' shares of those fees
    // (FConservados).
    QList<int> afectadosPorBorrado(tolvana::data::Dataset &DataSet);

    struct Cubierta
    {
        int persona, cuenta, mes;
        personas::Cents monto;
        QString nombreCuenta, detalle;
    };

    // Once a person's delete was applied: when the account is gone, keeps the instructors'
    // shares it had paid (Cobros) and credits the persons it paid for with what it covered of
    // their fees of month Mes (Cubiertas); when it is still there, nothing.
    void conservarLoPagado(int Cuenta, int Mes, const QList<Cubierta> &Cubiertas,
                           const QList<cuentas::CobroConservado> &Cobros);

    TEntidadPrestada FMovimientos{QStringLiteral("MovimientoCuenta")};
    TEntidadPrestada Fpersonas{QStringLiteral("Persona")};
    bool FInsertInscripcion = false;
    QVariant FPersonaBorrada;
    QList<int> FAfectados;
    QList<Cubierta> FCubiertas;
    QList<cuentas::CobroConservado> FConservados;
    int FBorrada = 0;
    int FMesBorrado = 0;
    QHash<qint64, QString> FNombresCuenta;
};
