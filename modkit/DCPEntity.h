#pragma once

#include "visual/ValidatedDataEntity.h"

// The base of the modules' main business entities (persons, users, services). It adds nothing:
// it marks them, and every module carries its own copy, so it is tested by name, never by type.
class TDCPValidatedDataEntity : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TDCPValidatedDataEntity)
public:
    using TValidatedDataEntity::TValidatedDataEntity;
    static QString Clase() { return QStringLiteral("DCPEntidadValidada"); }
};

// The entity's child of that entity name with its lookups shown: its own filter child when it has
// one, else a child from the broker bound to it. None when the broker has no such class.
TDataEntity *getChildEntityWithLookups(TValidatedDataEntity *Entity, const QString &Clase);
