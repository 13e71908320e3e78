#include "shell/Startup.h"

#include "entity/BDDataForm.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/config/Folders.h"
#include "platform/config/PreferenceStore.h"
#include "platform/data/FormatSettings.h"
#include "platform/sys/Error.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/AnimatedWaitCursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowRegistry.h"
#include "shell/ErrorLog.h"
#include "shell/Estatus.h"
#include "shell/MainForm.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

using tolvana::ui::Application;

namespace {
QString messageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const tolvana::sys::Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}
} // namespace

TShellApplication::TShellApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    if (m_qtTexts.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
}

void TShellApplication::setExceptionHandler(std::function<void(const QString &)> Handler)
{
    m_handler = std::move(Handler);
}

bool TShellApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        if (m_handler)
            m_handler(messageOf(e));
    } catch (...) {
        if (m_handler)
            m_handler(QStringLiteral("Excepción desconocida"));
    }
    return false;
}

void setUpFirebirdLock()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = tolvana::config::userFolder();
    const QString folder = QDir(base).filePath(QStringLiteral("tolvana-firebird"));
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

bool loadProgramWaitCursor()
{
    return tolvana::ui::loadWaitCursor(QStringLiteral("espera.ani"));
}

TTolvanaMainForm *createScreens(TEstatus *Estatus, TShellConfig &Config, TShellDataBase &DataBase,
                                ShellServices Services)
{
    const auto creating = [Estatus](const char *Class) {
        if (Estatus)
            Estatus->SetEstatus(QStringLiteral("Creando pantallas: %1").arg(QLatin1String(Class)));
    };
    creating("TMainForm");
    // The help download window comes with it.
    auto *main = new TTolvanaMainForm(&Config, &DataBase, std::move(Services));
    creating("TConfiguracionForm");
    main->configurationForm();
    // The about box is made each time it is shown, with the modules loaded by then.
    creating("TAboutForm");
    // The database module is the caller's, made before so that the main window may refer to it;
    // it connects only once the application is set up.
    creating("TDataBase");
    creating("TBDDataForm");
    if (!BDDataForm()) {
        auto *form = new TBDDataForm;
        tolvana::ui::ownForApplication(form);
        SetBDDataForm(form);
    }
    return main;
}

void setUpProgramSettings()
{
    // The program's own title: never Qt's application display name, which X11 would append to
    // every window's title.
    Application::setTitle(QStringLiteral("Tolvana 1.0"));
    auto &formats = tolvana::data::formatSettings();
    formats.setFollowSystemSettings(false);
    formats.modify([](tolvana::data::FormatValues &v) {
        v.shortDateFormat = QStringLiteral("dd/mm/yyyy");
        v.longDateFormat = QStringLiteral("dd/mm/yyyy hh:nn:ss");
        v.shortTimeFormat = QStringLiteral("hh:nn");
        v.longTimeFormat = QStringLiteral("hh:nn:ss");
    });
}

int runTolvana(TShellApplication &App, const QString &ModuleFolder)
{
    try {
        loadProgramWaitCursor();
        QPointer<TEstatus> estatus = new TTolvanaEstatus;
        estatus->show();
        estatus->SetEstatus(QStringLiteral("Iniciando.."));

        setUpProgramSettings();

        TShellConfig config;
        TShellDataBase database;
        auto *main = createScreens(estatus, config, database, defaultShellServices());
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        main->setModuleFolder(ModuleFolder);
        const QPointer<TMainForm> guard(main);
        tolvana::sys::setLogHook([guard](const QString &Context, const QString &Message) {
            if (guard)
                guard->logError(exceptionLogText(Context, Message));
        });
        App.setExceptionHandler([guard](const QString &Message) {
            if (guard)
                guard->AppExceptionHandler(Message);
            else
                appendLogEntry(exceptionLogText(QString(), Message));
        });

        if (estatus)
            estatus->SetEstatus(QStringLiteral("Configurando aplicación.."));
        try {
            main->setUpApplication(estatus);
        } catch (...) {
            if (estatus)
                estatus->closeWhenDone();
            throw;
        }
        if (estatus)
            estatus->closeWhenDone();

        int result = 0;
        // A request to end made before the loop would be lost by Qt: it is honoured here.
        if (!Application::isTerminating()) {
            main->show();
            result = App.exec();
        }
        Application::setBeingDestroyed(true);
        tolvana::sys::setLogHook({});
        // The windows and what they show go before the modules whose classes they are.
        tolvana::ui::freeApplicationObjects();
        // The pooled entities save their preferences into the store and let go of the connection
        // while both still exist and the modules whose classes they are are still attached.
        if (TEntityBroker *broker = CurrentEntityBroker())
            broker->freeInstances();
        delete main;
        delete estatus.data();
        return result;
    } catch (const std::exception &e) {
        appendLogEntry(messageOf(e));
    } catch (...) {
        appendLogEntry(QStringLiteral("Excepción desconocida"));
    }
    return 1;
}
