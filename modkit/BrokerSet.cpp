#include "modkit/BrokerSet.h"

#include "entity/EntityBroker.h"

// The window and report brokers join the set when their libraries provide them; until then a set
// carries the entity broker alone and the other two stay empty.

BrokerSet currentBrokers()
{
    BrokerSet set;
    set.entity = CurrentEntityBroker();
    return set;
}

void installBrokers(const BrokerSet &Set)
{
    SetEntityBroker(Set.entity);
}

BrokerSet newBrokerSet()
{
    BrokerSet set;
    set.entity = new TEntityBroker;
    return set;
}

void freeBrokerSet(BrokerSet &Set)
{
    delete Set.entity;
    Set = BrokerSet();
}

void publishClasses(const BrokerSet &From, const BrokerSet &To)
{
    if (From.entity && To.entity && From.entity != To.entity) {
        for (const TDataEntityClass *c : From.entity->abstractClasses())
            To.entity->addClass(*c);
        for (int i = 0; i < From.entity->ClassCount(); ++i)
            To.entity->addClass(*From.entity->GetClass(i));
    }
}

void unpublishClasses(const BrokerSet &From, const BrokerSet &To)
{
    if (From.entity && To.entity && From.entity != To.entity) {
        for (int i = From.entity->ClassCount() - 1; i >= 0; --i)
            To.entity->removeClass(*From.entity->GetClass(i));
        const QList<const TDataEntityClass *> abstracts = From.entity->abstractClasses();
        for (qsizetype i = abstracts.size() - 1; i >= 0; --i)
            To.entity->removeClass(*abstracts[i]);
    }
}
