/*
 * Keeps pairs of stop and start handlers by id and runs them around a restore. stopAll records
 * whom it stopped, and startAll uses up that record, so a second startAll without a new stopAll
 * starts nobody.
 */
#include "visual/program/RestorePause.h"

#include "platform/sys/LogHook.h"

#include <QString>
#include <exception>
#include <map>
#include <vector>

namespace tolvana::restorepause {

namespace {

struct Participant
{
    std::function<void()> stop;
    std::function<void(bool)> start;
};

// By id, which grows: the order of addition.
std::map<int, Participant> &participants()
{
    static std::map<int, Participant> all;
    return all;
}

std::vector<int> &stopped()
{
    static std::vector<int> ids;
    return ids;
}

int lastId = 0;

template <typename Call> void guarded(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("restore"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

int add(std::function<void()> stop, std::function<void(bool restored)> start)
{
    participants()[++lastId] = {std::move(stop), std::move(start)};
    return lastId;
}

void remove(int id)
{
    participants().erase(id);
}

void stopAll()
{
    // The ids are collected first and looked up again one by one, because a handler may remove
    // entries while the loop runs.
    std::vector<int> ids;
    for (const auto &[id, participant] : participants())
        ids.push_back(id);
    stopped().clear();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const auto found = participants().find(*it);
        if (found == participants().end())
            continue;
        const std::function<void()> stop = found->second.stop;
        // Recorded before the call, so a participant whose stop throws is still started again.
        stopped().push_back(*it);
        if (stop)
            guarded(stop);
    }
}

void startAll(bool restored)
{
    // Reversing the stop order restores the order of addition: 1, 2, 3 stop as 3, 2, 1 and start
    // as 1, 2, 3.
    std::vector<int> ids = std::move(stopped());
    stopped().clear();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const auto found = participants().find(*it);
        if (found == participants().end())
            continue;
        const std::function<void(bool)> start = found->second.start;
        if (start)
            guarded([&] { start(restored); });
    }
}

} // namespace tolvana::restorepause
