#pragma once

#include <QList>

class IDESearch;
class TDataEntity;

// What the windows' filter and search boxes ask of their entity: the criteria of the boxes that
// hold a value, all together.
namespace personas {

// Filters the entity by the boxes' criteria; no criterion takes the filter away.
void filterBy(TDataEntity *Entity, const QList<IDESearch *> &Controls);
// Moves the entity to the first record that meets the criteria of the boxes; false when none
// does or no box holds a value.
bool locateBy(TDataEntity *Entity, const QList<IDESearch *> &Controls);

} // namespace personas
