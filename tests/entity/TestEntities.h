#pragma once

#include "entity/DataEntity.h"

// Small entity classes of the tests' own, over one table PRUEBA (NUMERO, NOMBRE).
class TEntidadPrueba : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPrueba)
public:
    explicit TEntidadPrueba(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Prueba"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Pruebas") : QStringLiteral("Pruebas");
    }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List);
    // Looks the table up in the system tables, as the business entities do.
    bool TableExists() override;
};

// The same name with a higher version, as a module that extends another's entity.
class TEntidadPruebaExtendida : public TEntidadPrueba
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPruebaExtendida)
public:
    using TEntidadPrueba::TEntidadPrueba;
    static double Version() { return TEntidadPrueba::Version() + 0.1; }
};

// Same name, same version: a second module's copy.
class TEntidadPruebaCopia : public TEntidadPrueba
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPruebaCopia)
public:
    using TEntidadPrueba::TEntidadPrueba;
};

// An entity whose three update statements are the placeholders: read-only.
class TEntidadSoloLectura : public TEntidadPrueba
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSoloLectura)
public:
    explicit TEntidadSoloLectura(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("SoloLectura"); }
};

// A second table, to be a lookup of the first and a parent of its instances.
class TEntidadOtra : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadOtra)
public:
    explicit TEntidadOtra(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Otra"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List);
};

// An abstract base.
class TEntidadAbstracta : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadAbstracta)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("Abstracta"); }
};
