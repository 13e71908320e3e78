#pragma once

#include "entity/FieldMatchList.h"
#include "entity/quorel_global.h"
#include "platform/data/Field.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

class TDataEntity;
class TEntityUseData;

// The two sides of a lookup: the entity that owns it and the entity its values come from.
enum TLookupMember { lmMain = 0, lmChild = 1 };

// One lookup of an entity: a code field and a description field of the owner, tied to the key and
// description fields of a lookup entity that the broker gives by class name (`Clase`).
//
// Typing a code writes the matching description and typing a description writes its code; a value
// the lookup entity does not hold (or a description several of its records share) is refused
// without a message, and an empty value clears its partner. Descriptions of calculated fields are
// computed when shown.
//
// The lookup entity is a pooled instance, maybe shared with other entities and windows: nothing
// here changes its sort or moves its cursor.
class QUOREL_EXPORT TEntityLookup
{
public:
    explicit TEntityLookup(TDataEntity *Entity);
    virtual ~TEntityLookup();
    TEntityLookup(const TEntityLookup &) = delete;
    TEntityLookup &operator=(const TEntityLookup &) = delete;

    // The validation handler of both fields while the lookup is wired.
    virtual void FieldValidate(tolvana::data::Field &Sender);
    // lmChild only: the lookup entity becomes Entity (the one taken from the broker goes back).
    virtual void setEntity(TLookupMember Member, TDataEntity *Entity);
    // lmMain: the owner. lmChild: the lookup entity, asked of the broker on first use; nullptr when
    // the broker cannot give it (the next call asks again).
    virtual TDataEntity *getEntity(TLookupMember Member);
    // A non-null value is written into Field; Null clears it, unless its dataset is empty.
    virtual void SetLookupResult(const QVariant &Value, tolvana::data::Field *Field);
    // Hooks the validation of both fields, or hides them when the broker lacks the lookup class.
    virtual void PrepararValidacion();
    // Writes the description of the owner's current record into the description field.
    virtual void LookupChild();

    // Takes lookup Index of the owner's description (`LookupData`).
    virtual void describe(int Index);
    // The description of the record the code field reads now (Null when none), written nowhere:
    // displays ask for it while painting any row.
    virtual QVariant lookupDescription();
    // lookupDescription as display text of the description field.
    QString lookupText();
    // The lookup entity's key for a description: the exact match, else the first record whose
    // description begins with it (either case); Null when none.
    QVariant keyForDescription(const QVariant &Description);

    QString getClase(TLookupMember Member) const;
    tolvana::data::Field *getField(TLookupMember Member, int Index);
    QString getFieldName(TLookupMember Member, int Index) const;

protected:
    // The instance taken from the broker. With a Parent, only an instance of this descriptor's
    // own (made for that parent, held by nobody else); without, none that was made for a parent.
    TDataEntity *takeFromBroker(TDataEntity *Parent);
    void releaseLookupEntity();
    // Takes one lookup's description.
    void assign(tolvana::data::Field *CodeField, tolvana::data::Field *DescriptionField,
                const QString &LookupClase, const QString &LookupKeyName,
                const QString &LookupDescriptionName);
    // The code goes also into the key field of the description's dataset (the lookup query).
    void mirrorCode();
    void unhook();
    bool isHooked(const tolvana::data::Field *Field) const;
    // The dataset that shows the lookup entity's records.
    static tolvana::data::Dataset *shownDataset(TDataEntity *Entity);

    bool FInValidate = false;
    QPointer<TDataEntity> FEntities[2];
    tolvana::data::Field::ValidateHandler FOldValidate[2];
    tolvana::data::Field *FFields[2] = {nullptr, nullptr};
    QString FLookupEntityFields[2];
    QString FLookupEntityClass;
    // The lookup entity was lent by the broker (and goes back to it).
    bool FFromBroker = false;
    // The fields whose validation this descriptor took over.
    tolvana::data::Field *FHooked[2] = {nullptr, nullptr};
    // Handlers installed elsewhere hold a weak reference: one that outlives the descriptor does
    // nothing.
    std::shared_ptr<TEntityLookup *> FSelf;
};

// Switches an entity's lookup calculation on for the guard's life.
class QUOREL_EXPORT TLookupCalculation
{
public:
    explicit TLookupCalculation(TDataEntity *Entity);
    ~TLookupCalculation();
    TLookupCalculation(const TLookupCalculation &) = delete;
    TLookupCalculation &operator=(const TLookupCalculation &) = delete;

private:
    QPointer<TDataEntity> m_entity;
};
