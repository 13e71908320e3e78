/*
 * Keeps the close queries in a map by growing id, so that walking the map asks them in the order
 * they were added.
 */
#include "visual/program/CloseQuery.h"

#include <map>
#include <vector>

namespace tolvana::closequery {

namespace {

std::map<int, std::function<bool()>> &queries()
{
    static std::map<int, std::function<bool()>> all;
    return all;
}

int lastId = 0;

} // namespace

int add(std::function<bool()> mayClose)
{
    queries()[++lastId] = std::move(mayClose);
    return lastId;
}

void remove(int id)
{
    queries().erase(id);
}

bool mayClose()
{
    // A copy: a query may remove itself while asked.
    std::vector<std::function<bool()>> asked;
    for (const auto &[id, query] : queries())
        asked.push_back(query);
    // An empty function counts as consent; the first refusal leaves the later queries unasked.
    for (const auto &query : asked)
        if (query && !query())
            return false;
    return true;
}

} // namespace tolvana::closequery
