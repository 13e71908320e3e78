/*
 * Hands out a child entity by name, the entity's own or one made through the broker, and turns its
 * lookups on either way.
 */
#include "modkit/DCPEntity.h"

#include "entity/EntityBroker.h"
#include "entity/RelatedDataEntity.h"

TOLVANA_ENTITY_CLASS(TDCPValidatedDataEntity)

TDataEntity *getChildEntityWithLookups(TValidatedDataEntity *Entity, const QString &Clase)
{
    if (!Entity)
        return nullptr;
    TDataEntity *child = Entity->getChildEntity(Clase);
    if (!child) {
        TDataEntity *made = EntityBroker()->getEntity(Clase, etChild, Entity, nullptr);
        if (auto *related = qobject_cast<TRelatedDataEntity *>(made)) {
            // Binding is for a child made here; one the entity already had is left as it is.
            related->AddUpdateParent(Entity);
            related->SetFilterParent(Entity);
        }
        child = made;
    }
    if (child)
        child->setShowLookups(true);
    return child;
}
