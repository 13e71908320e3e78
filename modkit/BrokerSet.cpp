/*
 * Handles the entity, form and report brokers as one set: reads the current three, installs
 * others, makes and frees sets, and copies class registrations from one set to another.
 * publishClasses and unpublishClasses are a pair, to be called with the same two sets.
 */
#include "modkit/BrokerSet.h"

#include "entity/EntityBroker.h"
#include "visual/report/ReportBroker.h"
#include "visual/window/FormBroker.h"

BrokerSet currentBrokers()
{
    BrokerSet set;
    set.entity = CurrentEntityBroker();
    set.form = FormBroker();
    set.report = ReportBroker();
    return set;
}

void installBrokers(const BrokerSet &Set)
{
    SetEntityBroker(Set.entity);
    SetFormBroker(Set.form);
    SetReportBroker(Set.report);
}

BrokerSet newBrokerSet()
{
    BrokerSet set;
    set.entity = new TEntityBroker;
    set.form = new TDEFormBroker;
    set.report = new TDEReportBroker;
    return set;
}

void freeBrokerSet(BrokerSet &Set)
{
    delete Set.report;
    delete Set.form;
    delete Set.entity;
    // Nulls the caller's pointers, so freeing the same set again deletes nothing.
    Set = BrokerSet();
}

void publishClasses(const BrokerSet &From, const BrokerSet &To)
{
    // A kind is skipped when either side lacks its broker or both sides share it; the other kinds
    // still go through.
    if (From.entity && To.entity && From.entity != To.entity) {
        for (const TDataEntityClass *c : From.entity->abstractClasses())
            To.entity->addClass(*c);
        for (int i = 0; i < From.entity->ClassCount(); ++i)
            To.entity->addClass(*From.entity->GetClass(i));
    }
    if (From.form && To.form && From.form != To.form) {
        for (int i = 0; i < From.form->ClassCount(); ++i)
            To.form->addClass(*From.form->GetClass(i));
    }
    if (From.report && To.report && From.report != To.report) {
        for (int i = 0; i < From.report->ClassCount(); ++i)
            To.report->addClass(From.report->GetClass(i));
    }
}

void unpublishClasses(const BrokerSet &From, const BrokerSet &To)
{
    // Without the inequality test a shared broker would lose its own classes here.
    if (From.entity && To.entity && From.entity != To.entity) {
        // Undoes publishClasses backwards: the indexed classes from the last to the first, then
        // the abstract ones. With three classes the indexes run 2, 1, 0.
        for (int i = From.entity->ClassCount() - 1; i >= 0; --i)
            To.entity->removeClass(*From.entity->GetClass(i));
        const QList<const TDataEntityClass *> abstracts = From.entity->abstractClasses();
        for (qsizetype i = abstracts.size() - 1; i >= 0; --i)
            To.entity->removeClass(*abstracts[i]);
    }
    if (From.form && To.form && From.form != To.form) {
        for (int i = From.form->ClassCount() - 1; i >= 0; --i)
            To.form->removeClass(*From.form->GetClass(i));
    }
    if (From.report && To.report && From.report != To.report) {
        for (int i = From.report->ClassCount() - 1; i >= 0; --i)
            To.report->removeClass(From.report->GetClass(i));
    }
}
