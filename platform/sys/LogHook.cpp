#include "platform/sys/LogHook.h"

#include <memory>
#include <mutex>

namespace tolvana::sys {

namespace {

struct HookState
{
    std::mutex mutex;
    std::shared_ptr<const LogHook> hook;
};

// Never destroyed: destructors of other process-wide objects (the preference stores flushing at
// exit) still report here after this file's own statics would have gone.
HookState &state()
{
    static HookState *const s = new HookState;
    return *s;
}

} // namespace

void setLogHook(LogHook hook)
{
    auto next = hook ? std::make_shared<const LogHook>(std::move(hook)) : nullptr;
    HookState &s = state();
    std::lock_guard lock(s.mutex);
    s.hook.swap(next);
    // The previous hook is released after the lock: its captures may themselves log on destruction.
}

void logFailure(const QString &context, const QString &message) noexcept
{
    std::shared_ptr<const LogHook> hook;
    {
        HookState &s = state();
        std::lock_guard lock(s.mutex);
        hook = s.hook;
    }
    // Called outside the lock so that a hook may log or replace itself without deadlocking.
    if (!hook)
        return;
    try {
        (*hook)(context, message);
    } catch (...) {
        // A failing logger must not turn a swallowed failure into a crash.
    }
}

} // namespace tolvana::sys
