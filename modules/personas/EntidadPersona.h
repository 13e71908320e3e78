#pragma once

#include "modkit/DCPEntity.h"

#include <QDate>
#include <functional>

// Every person the business deals with (members, instructors, account holders): one row of
// Persona each. Other modules reach them by the name "Persona" and by SQL on the table.
class TEntidadPersona : public TDCPValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPersona)
public:
    explicit TEntidadPersona(QObject *Owner = nullptr);

    static QString Clase() { return QStringLiteral("Persona"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Personas") : QStringLiteral("Personas");
    }
    static bool Abstracta() { return false; }
    static bool RequierePadre(const TValidatedEntityClass &) { return false; }
    static void getCreateSQL(QStringList &List);

    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    void SequencedData(int Index, TSequencedData *&Data) override;
    void SetUpDivisibles(QStringList &List) override;
    void Validate() override;

    // "Apellido, Nombre", or whichever of the two there is.
    static QString nombreCompleto(const QString &Apellido, const QString &Nombre);
    // The age on Hoy in the largest whole unit: years, else months, else days. Empty without a
    // birth date, for a birth date after Hoy, and on the day of birth.
    static QString edad(const QDate &Nacimiento, const QDate &Hoy);
    // The day the ages are counted on; the tests fix it.
    static void setHoy(std::function<QDate()> Hoy);

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    // Deleting a person who is a user deletes his user row too: only an administrator manages
    // the users.
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;

private:
    void calcFields(tolvana::data::Dataset &DataSet);
    void validateNacimiento(tolvana::data::Field &Field);
    bool esUsuario(const QVariant &Numero);
};
