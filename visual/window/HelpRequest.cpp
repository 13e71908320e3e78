#include "visual/window/HelpRequest.h"

namespace {

HelpRequestHandler &handler()
{
    static HelpRequestHandler current;
    return current;
}

} // namespace

void setHelpRequestHandler(HelpRequestHandler Handler)
{
    handler() = std::move(Handler);
}

bool hasHelpRequestHandler()
{
    return bool(handler());
}

bool requestHelp(const QString &HelpFile, int HelpContext)
{
    // A copy: the handler may replace itself while it runs.
    const HelpRequestHandler current = handler();
    if (!current)
        return false;
    current(HelpFile, HelpContext);
    return true;
}
