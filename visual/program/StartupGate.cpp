#include "visual/program/StartupGate.h"

#include <map>

namespace tolvana::startupgate {

namespace {

bool g_loading = false;
int g_lastId = 0;

// By id, which grows: the order of asking.
std::map<int, std::function<void()>> &waiting()
{
    static std::map<int, std::function<void()>> all;
    return all;
}

} // namespace

void loading()
{
    g_loading = true;
}

void loaded(bool Go)
{
    g_loading = false;
    if (!Go) {
        waiting().clear();
        return;
    }
    // One at a time: a handler may cancel another that still waits.
    while (!waiting().empty()) {
        std::function<void()> handler = std::move(waiting().begin()->second);
        waiting().erase(waiting().begin());
        handler();
    }
}

bool isLoading()
{
    return g_loading;
}

int whenLoaded(std::function<void()> Handler)
{
    if (!g_loading) {
        Handler();
        return 0;
    }
    waiting()[++g_lastId] = std::move(Handler);
    return g_lastId;
}

void cancel(int Id)
{
    waiting().erase(Id);
}

} // namespace tolvana::startupgate
