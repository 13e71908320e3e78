#pragma once

#include "platform/net/HttpClient.h"
#include "shell/help/InternetAccess.h"

#include <QString>

class QWidget;

namespace tolvana::config {
class InstallationSettings;
}

namespace tolvana::shell {

class TFormDescargAyuda;

// What the help menu needs from the main window and the settings.
struct HelpContext
{
    QString programFolder;   // ends with "/"
    QString usersFolder;     // ends with "/"
    QString product;         // the application's name; the download asks for it in lower case
    QString downloadAddress; // the download service's base address; empty: nothing is offered
    net::Proxy proxy;
};

// The running program's context: its folder, the users folder, the download service of the
// installation (none when the settings cannot be read) and the store's proxy.
HelpContext helpContextFor(const QString &product, const config::InstallationSettings &installation,
                           const InternetSettings &internet);

// The help of the program or of a module (its file name): shows the help file when there is one,
// otherwise offers to download it. Answers the help file's full name, which becomes the main
// window's help file. The download window is made once, as a child of the parent.
QString showHelpFor(const QString &fileName, const HelpContext &context, QWidget *parent);

// The parent's download window, made on first use.
TFormDescargAyuda *helpDownloadWindow(QWidget *parent);

} // namespace tolvana::shell
