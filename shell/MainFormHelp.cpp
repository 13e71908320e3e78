// The main window's help items, about box, configuration dialog and server news.

#include "platform/config/ConfigError.h"
#include "shell/MainForm.h"
#include "shell/ModuleData.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/ShellSettings.h"
#include "shell/help/AboutForm.h"
#include "shell/help/DescargaAyuda.h"
#include "shell/help/HelpMenu.h"
#include "shell/help/ServerInfo.h"
#include "visual/window/HelpRequest.h"

#include <QDeadlineTimer>

using namespace tolvana::shell;

namespace {
// How long the window waits, at its end, for a news request it has cut to wind down.
constexpr int kNewsStopMs = 3000;
} // namespace

void TMainForm::setUpHelp()
{
    // Made with the window, so that a download begun from any help item lands in one place.
    TFormDescargAyuda *download = helpDownloadWindow(this);
    connect(download, &TFormDescargAyuda::helpFileReady, this,
            [this](const QString &Archivo) { m_helpFile = Archivo; });
    // F1 in a module's window shows the help file it names, as its help item would. A desktop
    // viewer opens a file, not a topic, so the window's topic number goes no further.
    setHelpRequestHandler([this](const QString &HelpFile, int) { showHelpFile(HelpFile); });
}

InternetSettings TMainForm::internetSettings() const
{
    return {m_config->getString(ShellSettings::Acceso), m_config->getString(ShellSettings::Proxy),
            m_config->getString(ShellSettings::ProxyPort)};
}

void TMainForm::HelpClick(int Tag)
{
    // The program's help is "tolvana"'s whatever the running file is called.
    QString fileName = QStringLiteral("tolvana");
    if (Tag >= 0) {
        if (std::size_t(Tag) >= FModulos.size())
            return;
        fileName = FModulos[std::size_t(Tag)].first;
    }
    showHelpFile(fileName);
}

void TMainForm::showHelpFile(const QString &fileName)
{
    m_helpFile = showHelpFor(
        fileName, helpContextFor(getAppName(), m_installation, internetSettings()), this);
}

TConfiguracionForm *TMainForm::configurationForm() const
{
    return m_services.configurationForm ? m_services.configurationForm() : nullptr;
}

void TMainForm::showConfiguration()
{
    if (TConfiguracionForm *dialog = configurationForm())
        dialog->exec();
}

QList<LoadedModule> TMainForm::aboutModules() const
{
    QList<LoadedModule> modules;
    for (const auto &[file, handle] : m_versions) {
        LoadedModule module{m_moduleDir + file, QString()};
        for (const auto &[name, data] : FModulos)
            if (data->ModHandle() == handle) {
                // Its metadata from the library loaded, not from whatever file has its name now.
                if (!data->loadedName().isEmpty())
                    module.fileName = data->loadedName();
                if (auto moduleName =
                        reinterpret_cast<TModuleNameProc>(data->resolve("ModuleName")))
                    moduleName(&module.moduleName);
                break;
            }
        modules << module;
    }
    return modules;
}

void TMainForm::showAbout()
{
    QString link;
    try {
        link = m_installation.value(QStringLiteral("AboutLink"));
    } catch (const tolvana::config::ConfigError &) {
        // Unreadable settings give no link; the box still shows.
    }
    TAboutForm about(this, link);
    about.SetModuleVersions(aboutModules());
    about.exec();
}

TServerInfoThread *TMainForm::newsThread() const
{
    return m_news.data();
}

void TMainForm::startNews()
{
    const NewsSettings settings = newsSettingsFrom(m_installation, internetSettings());
    // Without a first host no request would be made: no thread either.
    if (settings.newsHost1.trimmed().isEmpty())
        return;
    m_news = new TServerInfoThread(settings, TServerInfoThread::showIn(ServerInfo));
    m_news->startFreeing();
}

void TMainForm::stopNews()
{
    TServerInfoThread *news = m_news.data();
    if (!news)
        return;
    // A request still under way is cut, so the program never waits out a silent server.
    const QDeadlineTimer deadline(kNewsStopMs);
    while (!news->isFinished() && !deadline.hasExpired()) {
        news->stop();
        news->wait(QDeadlineTimer(50));
    }
    if (news->isFinished()) {
        // Its own deletion, still queued, goes with it.
        delete news;
        return;
    }
    // Still running: it frees itself once done, and the news it brings find no area to show in.
}
