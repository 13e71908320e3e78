#pragma once

#include "modules/cuentas/CuotasInscripcion.h"
#include "modules/cuentas/EntidadPrestada.h"
#include "modules/usuarios/EntidadMovimientoCuentaUsuario.h"

#include <QDate>
#include <functional>

// The account movements with automatic entries: a person's monthly fee (dated the 1st of its
// month in `automatico`) and an instructor's monthly payment (the 15th), one entry per person,
// month and kind, which later runs update instead of adding another. `cuenta` names the other
// party: the owner himself, or, on the fee entries of a person paid by another account, the
// person paid for. `clave` holds the key of an automatic entry (owner, account, date), kept by a
// trigger and unique; NULL on the movements entered by hand. The entity never reads it.
//
// It tells whether a person's fee of a month is paid and how long ago he last paid, and a post
// that settles a month's fee has the worker compute the instructors' payments of that month.
// Amounts compare in whole cents. The entries the system writes are no user's: the users'
// edit refusal does not apply to them.
class TEntidadMovimientoCC : public TEntidadMovimientoCuentaUsuario
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadMovimientoCC)
public:
    using Base = TEntidadMovimientoCuentaUsuario;
    explicit TEntidadMovimientoCC(QObject *Owner = nullptr);
    ~TEntidadMovimientoCC() override;

    static double Version() { return Base::Version() + 0.1; }
    static void getCreateSQL(QStringList &List);

    bool TableDifferent() override;
    // Adds automatico and cuenta, and the indexes. A failure is logged and leaves the table as
    // it was.
    void AlterTable() override;
    // Makes the indexes the automatic entries need and their unique key (column, trigger,
    // index) where the database lacks them, merging doubled automatic entries before the key
    // becomes unique and dropping the key of an earlier version; true when all are there, as the
    // catalogue shows. A failure is logged (and tried again at the next call).
    static bool asegurarIndices(tolvana::db::Database &Base);
    void Validate() override;

    // Enters or updates the fee of Persona for month Mes, paid by account Cuenta (below 1, or
    // Persona: by himself). Another account paying gets an entry of its own for Persona's fee.
    Q_INVOKABLE void actualizarCuota(int Persona, int Cuenta, int Mes, double Monto,
                                     const QString &Detalle);
    // Enters or updates every fee of Persona for month Mes at once, one item per paying account
    // (below 1, or Persona: his own enrolments). His own entry owes the fees of his own
    // enrolments and records, debited and credited, those other accounts carry; each other
    // account's entry for him owes the fees it pays.
    Q_INVOKABLE void actualizarCuotas(int Persona, int Mes, TCuotasInscripcion *Cuotas);
    // Enters or updates the credit in Persona's account for month Mes of the part of his fee
    // that account Cuenta (named NombreCuenta), now gone, had carried and paid for Detalle: the
    // month's fee entries of Persona owe only the rest.
    Q_INVOKABLE void acreditarCuotaCubierta(int Persona, int Cuenta, int Mes, double Monto,
                                            const QString &NombreCuenta, const QString &Detalle);
    // Enters or updates instructor Persona's payment for month Mes.
    Q_INVOKABLE void actualizarCobro(int Persona, int Mes, double Monto, const QString &Detalle);
    // What account Persona owes for month Mes (its own fee and those it carries) when what it
    // paid by hand in that fee's calendar month covers it; else 0.
    Q_INVOKABLE double cuotaPaga(int Persona, int Mes);
    // Calendar months since Persona's last payment by hand (for a person whose fees another
    // account carries, also that account's); -1 when there is none.
    Q_INVOKABLE int diffUltimoPago(int Persona);
    // "Apellido, Nombre" of a person, or the number when there is no name.
    Q_INVOKABLE QString NombreDeCuenta(int Numero);

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    // While an automatic entry is written, losing a race for it to another writer shows nothing.
    void QueryUpdateError(tolvana::data::Dataset &DataSet, const std::exception &E,
                          tolvana::data::UpdateKind UpdateKind,
                          tolvana::data::UpdateAction &UpdateAction) override;

private:
    // Puts a filter of plain conditions in place; Defaults fill a row inserted under it.
    void filtrar(const QString &Condicion, const QList<QPair<QString, QVariant>> &Defaults);
    // The number of the automatic entry of Persona dated Automatico that meets the further
    // condition (":p" the person, ":c" Otra), or 0.
    int buscarEntrada(int Persona, const QDateTime &Automatico, const QString &Cuenta = QString(),
                      int Otra = 0);
    // The entity shows that entry alone (none for 0); Defaults fill a row inserted.
    void filtrarEntrada(int Numero, const QList<QPair<QString, QVariant>> &Defaults);
    // Edits the one row the filter shows, or inserts one with automatico := Automatico.
    void editarOInsertar(const QDateTime &Automatico);
    // Writes the automatic entry Buscar finds (a new one for 0) with Valores; when another
    // writer stored or changed it meanwhile, finds it again and writes again.
    void escribirEntrada(const std::function<int()> &Buscar,
                         const QList<QPair<QString, QVariant>> &Defaults,
                         const QDateTime &Automatico, const std::function<void()> &Valores);
    int mesDe(tolvana::data::Dataset &DataSet) const;
    double cuotaPagaSegunda(int Persona, int Mes);

    TEntidadPrestada FMovimientos{QStringLiteral("MovimientoCuenta")};
    bool FCuotaImpaga = false;
    bool FEscribiendo = false;
    bool FChoque = false;
};
