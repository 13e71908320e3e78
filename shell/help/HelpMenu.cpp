/*
 * Answers a request for help by opening the file found on disk or, when there is none, by offering
 * to download it. The folders, service address and proxy are gathered beforehand in a context,
 * where an address left empty turns the offer into a plain notice. The download window is looked
 * up and reused, so a second request meets the download already under way.
 */
#include "shell/help/HelpMenu.h"

#include "entity/Dialogo.h"
#include "platform/config/ConfigError.h"
#include "platform/config/Folders.h"
#include "platform/config/InstallationSettings.h"
#include "shell/help/DescargaAyuda.h"
#include "shell/help/DesktopOpener.h"
#include "shell/help/HelpFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace tolvana::shell {

TFormDescargAyuda *helpDownloadWindow(QWidget *parent)
{
    if (!parent) {
        // The QPointer turns null when the window is destroyed, so the next call makes a new one
        // instead of returning a dangling pointer.
        static QPointer<TFormDescargAyuda> orphan;
        if (!orphan)
            orphan = new TFormDescargAyuda;
        return orphan;
    }
    if (auto *window =
            parent->findChild<TFormDescargAyuda *>(QString(), Qt::FindDirectChildrenOnly))
        return window;
    return new TFormDescargAyuda(parent);
}

HelpContext helpContextFor(const QString &product, const config::InstallationSettings &installation,
                           const InternetSettings &internet)
{
    HelpContext context;
    context.programFolder = QCoreApplication::applicationDirPath() + u'/';
    context.usersFolder = getUsersFolder();
    context.product = product;
    try {
        context.downloadAddress = installation.helpDownloadAddress();
    } catch (const config::ConfigError &) {
        // Unreadable settings name no service: the missing help is reported, not offered.
    }
    context.proxy = proxyFor(internet);
    return context;
}

QString showHelpFor(const QString &fileName, const HelpContext &context, QWidget *parent)
{
    // The name comes back whether or not the file exists, hence the test that follows. A missing
    // file is always named in the users folder, which makes the same name fit as the download's
    // target.
    const QString helpFile = GetHelpFileName(fileName, context.programFolder, context.usersFolder);
    if (QFileInfo::exists(helpFile)) {
        openWithDesktop(QUrl::fromLocalFile(helpFile));
        return helpFile;
    }
    if (context.downloadAddress.trimmed().isEmpty()) {
        // Nowhere to download it from: the offer would only fail.
        ShowMessage(QStringLiteral("El archivo de ayuda requerido no está instalado en el equipo"));
        return helpFile;
    }
    if (MessageDlg(QStringLiteral("El archivo de ayuda requerido no está instalado en el equipo, "
                                  "¿desea descargarlo ahora?"),
                   mtConfirmation, mbYes | mbNo) == mrNo)
        return helpFile;
    TFormDescargAyuda *window = helpDownloadWindow(parent);
    if (window->isDownloading()) {
        // One download at a time: the one under way is brought forward.
        window->raise();
        return helpFile;
    }
    window->setService(context.downloadAddress, context.proxy);
    window->Descargar(context.product.toLower(), helpFile);
    return helpFile;
}

} // namespace tolvana::shell
