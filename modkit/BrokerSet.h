#pragma once

class TEntityBroker;
class TDEFormBroker;
class TDEReportBroker;

// The three process-wide brokers taken together: the host installs a fresh set as the globals
// before each module attaches, and the module moves what it registered there into the host's.
struct BrokerSet
{
    TEntityBroker *entity = nullptr;
    TDEFormBroker *form = nullptr;
    TDEReportBroker *report = nullptr;
};

BrokerSet currentBrokers();
void installBrokers(const BrokerSet &Set);
BrokerSet newBrokerSet();
// Frees the three brokers and clears the set.
void freeBrokerSet(BrokerSet &Set);

// Adds every class of From to To, each broker in index order, by To's own rules.
void publishClasses(const BrokerSet &From, const BrokerSet &To);
// Takes every class of From out of To, each broker last first; the first failure ends it.
void unpublishClasses(const BrokerSet &From, const BrokerSet &To);
