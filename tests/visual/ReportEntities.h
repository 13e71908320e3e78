#pragma once

#include "entity/RelatedDataEntity.h"

// The entities the report tests print: persons (a lookup and a parent), and account movements of
// a person, with a date, an amount and notes in rich text.
class TRpPersona : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TRpPersona)
public:
    explicit TRpPersona(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Persona"); }
    static QString Nombre(bool) { return QStringLiteral("Personas"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List);
};

class TRpMovimiento : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TRpMovimiento)
public:
    explicit TRpMovimiento(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("MovimientoCuenta"); }
    static QString Nombre(bool) { return QStringLiteral("Movimientos"); }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    static void getCreateSQL(QStringList &List);
    void LookupData(int Index, tolvana::data::Field *&Code, tolvana::data::Field *&Description,
                    QString &LookupClase, QString &LookupKeyName, QString &LookupDescriptionName,
                    int &DependsOn) override;
};
