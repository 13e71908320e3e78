#pragma once

#include "modules/cuentas/EntidadPrestada.h"
#include "modules/personas/EntidadPersona.h"

#include <QList>

// The persons as the accounts module sees them: active or not, with the runs that turn their
// enrolments into monthly fees, pay the instructors their share and make inactive those who
// stopped paying. Table Calculo keeps, per person, the first day of the last month the full fee
// run computed.
//
// The runs are invocable by name, so the worker reaches them whichever module's class serves
// "Persona".
class TEntidadPersonaCuenta : public TEntidadPersona
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPersonaCuenta)
public:
    explicit TEntidadPersonaCuenta(QObject *Owner = nullptr);
    ~TEntidadPersonaCuenta() override;

    static double Version() { return TEntidadPersona::Version() + 0.1; }
    static void getCreateSQL(QStringList &List);

    // The persons table, although the definition creates Calculo first: a database without
    // Calculo is altered, not created.
    bool TableExists() override;
    using TEntidadPersona::TableExists;
    bool TableDifferent() override;
    // Adds activa (1 on every stored person) and table Calculo. A failure is logged and leaves
    // the table as it was.
    void AlterTable() override;
    void Validate() override;

    // The fees of one person for month Mes, one per account that pays for his current
    // enrolments; an automatic fee entry of the month that no enrolment carries any more is
    // brought down to zero.
    Q_INVOKABLE void CalcularCuotaPersona(int Persona, int Mes);
    // The instructor's share of month Mes.
    Q_INVOKABLE void CalcularPagoPersona(int Persona, int Mes);
    // The full fee run: every active, enrolled person not yet computed for month Mes.
    Q_INVOKABLE void CalcularCuotas(int Mes);
    // Every active instructor of a service with enrolments, or with shares kept for month Mes from
    // a deleted account.
    Q_INVOKABLE void CalcularPagos(int Mes);
    // The person's fees of the current month again, whatever the full run did.
    Q_INVOKABLE void ForzarCalculoCuota(int Persona);
    // Enrolled persons who instruct nothing and whose last payment is more than Meses months
    // old become inactive.
    Q_INVOKABLE void Inactivar(int Meses);

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;

private:
    QList<int> numeros(const QString &Sql);
    TDataEntity *movimientos() { return FMovimientos.get(this); }
    TDataEntity *inscripciones() { return FInscripciones.get(this); }
    void anularCuotasSinInscripcion(int Persona, int Mes, const QList<int> &Cuentas);
    void commit();

    TEntidadPrestada FMovimientos{QStringLiteral("MovimientoCuenta")};
    TEntidadPrestada FInscripciones{QStringLiteral("Inscripcion")};
};
