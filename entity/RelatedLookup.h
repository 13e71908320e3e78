#pragma once

#include "entity/EntityLookup.h"

// A lookup whose candidates depend on another lookup of the same entity, its parent (a schedule
// that depends on the chosen service): only records of the parent's current code are accepted,
// an empty parent code empties this one, and when the parent's value changes this one is checked
// again (and emptied when it no longer belongs).
//
// Its lookup entity is an instance of its own, never shared, whose query parameters named like the
// parent lookup entity's fields take the values of the parent's record: the parent's lookup
// entity, which other lookups and windows share, is never moved.
class QUOREL_EXPORT TRelatedLookup : public TEntityLookup
{
public:
    explicit TRelatedLookup(TDataEntity *Entity);
    ~TRelatedLookup() override;

    void FieldValidate(tolvana::data::Field &Sender) override;
    TDataEntity *getEntity(TLookupMember Member) override;
    void PrepararValidacion() override;
    void describe(int Index) override;
    QVariant lookupDescription() override;

    // The parent lookup's entity (nullptr without a parent).
    virtual TDataEntity *getParentEntity();
    // Run when the parent lookup validated one of its fields.
    virtual void AfterParentValidate(tolvana::data::Field &Field);
    // Binds the lookup entity to the record of the owner's parent code. Validating: an empty
    // parent code empties this lookup's code.
    virtual void locateParent(tolvana::data::Field *Field, bool Validating);

    // The lookup this one depends on (nullptr when none).
    TRelatedLookup *GetParent() const;
    TRelatedLookup *DependsOn() const { return GetParent(); }
    int dependsOnIndex() const { return FDependsOn; }
    // Run after this lookup's own validation; dependent lookups chain themselves here.
    tolvana::data::Field::ValidateHandler FOnValidate;

protected:
    void chainToParent();
    void unchain();
    // The lookup entity's query parameters take the parent record's values (Null: no record).
    void bindToParent(const QVariant &ParentCode);

    int FDependsOn = -1;
    tolvana::data::Field::ValidateHandler FOldParentValidate;
    bool FInValidate = false;
    bool FInParentValidate = false;
    bool FLocating = false;
    bool FTaking = false;
    // The condition that finds the parent's record in the parent lookup entity.
    TFieldMatchList FparLoc;
    // The parent lookup this one chained itself to.
    std::weak_ptr<TEntityLookup *> FChainedTo;
};
