/*
 * Sends addresses to one replaceable function held for the whole process, or to QDesktopServices
 * while that function is empty.
 */
#include "shell/help/DesktopOpener.h"

#include <QDesktopServices>

namespace tolvana::shell {

namespace {

DesktopOpener &opener()
{
    static DesktopOpener current;
    return current;
}

} // namespace

bool openWithDesktop(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void setDesktopOpener(DesktopOpener newOpener)
{
    opener() = std::move(newOpener);
}

} // namespace tolvana::shell
