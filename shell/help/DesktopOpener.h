#pragma once

#include <QUrl>
#include <functional>

namespace tolvana::shell {

// Hands an address to the desktop's handler for its kind: a help file to its viewer, a web link
// to the browser. Tests put their own opener in place, so that nothing starts outside them.
using DesktopOpener = std::function<bool(const QUrl &url)>;

bool openWithDesktop(const QUrl &url);
// An empty function brings back the desktop's own handler.
void setDesktopOpener(DesktopOpener opener);

} // namespace tolvana::shell
