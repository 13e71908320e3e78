/*
 * Turns the visible, bound and filled-in search boxes into one list of field matches, which either
 * filters an entity or moves it to a record.
 */
#include "modules/personas/FormCriteria.h"

#include "entity/DataEntity.h"
#include "visual/search/DESearch.h"

namespace personas {

namespace {

TFieldMatchList criteria(const QList<IDESearch *> &Controls)
{
    TFieldMatchList matches;
    // A hidden box is left out even if it still holds a value.
    for (IDESearch *c : Controls)
        if (c->GetVisible() && c->GetField() && !c->GetValue().toString().isEmpty())
            matches.Add(c->GetField(), c->GetOperation(), c->GetValue());
    return matches;
}

} // namespace

void filterBy(TDataEntity *Entity, const QList<IDESearch *> &Controls)
{
    if (!Entity)
        return;
    TFieldMatchList matches = criteria(Controls);
    if (matches.Count() == 0)
        Entity->ClearFilter();
    else
        Entity->Filter(matches, false);
}

bool locateBy(TDataEntity *Entity, const QList<IDESearch *> &Controls)
{
    if (!Entity)
        return false;
    TFieldMatchList matches = criteria(Controls);
    // An empty list counts as not found, without calling Locate.
    return matches.Count() > 0 && Entity->Locate(matches);
}

} // namespace personas
