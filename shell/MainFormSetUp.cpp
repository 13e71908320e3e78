// The main window's part of the start-up: the database, the brokers, the modules and their menu.

#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "platform/data/Query.h"
#include "platform/db/Database.h"
#include "platform/sys/Error.h"
#include "platform/ui/Application.h"
#include "shell/ErrorLog.h"
#include "shell/Estatus.h"
#include "shell/MainForm.h"
#include "shell/MenuBuilder.h"
#include "shell/ModuleData.h"
#include "shell/ModulePreloader.h"
#include "shell/ProgramIcon.h"
#include "shell/RestoreSeam.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/ConfigurationChanged.h"
#include "visual/program/StartupGate.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearchLookup.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>

namespace {
void logModuleError(void *object, const QString &data)
{
    if (auto *form = static_cast<TMainForm *>(object); form && form == mainWindow())
        form->logError(data);
}

QString messageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const tolvana::sys::Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

void setEstatus(TEstatus *Estatus, const QString &Text)
{
    if (Estatus)
        Estatus->SetEstatus(Text);
}
} // namespace

TTolvanaMainForm::TTolvanaMainForm(TShellConfig *Config, TEntityDataBase *DataBase,
                                   ShellServices Services, QWidget *parent)
    : TMainForm(Config, DataBase, std::move(Services), parent)
{
    setWindowTitle(QStringLiteral("Tolvana 1.0"));
    // Every window of the program, the about box among them, shows the program's icon.
    QApplication::setWindowIcon(tolvanaIcon());
    setMainWindow(this);
}

TTolvanaMainForm::~TTolvanaMainForm() = default;

void TMainForm::setUpApplication(TEstatus *Estatus)
{
    m_estatus = Estatus;
    const auto stage = [this](const char *Name) {
        if (m_stageHook)
            m_stageHook(Name);
    };
    stage("conexión");
    // A panel of its own: menu hints, which pass through the bar's message, do not wipe it.
    statusBar()->addWidget(
        new QLabel(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), statusBar()));
    SetApplicationStatus(asOk);
    qApp->installEventFilter(this);
    // An entity without a report of its own has no printing.
    ReportBroker()->setAllwaysPrint(false);

    // The module files are read in meanwhile: the connection mostly waits on the engine.
    m_preloader = std::make_unique<ModulePreloader>(moduleFolder());
    m_database->SetConfigMan(m_config);
    if (m_database->DatabaseName().isEmpty())
        m_database->SetDBName(getDBName());
    // Reading the settings connected already, asking what was missing; a failure told the
    // user.
    if (!m_database->MainDatabase() || !m_database->MainDatabase()->isOpen()) {
        // Whatever the connection module did, without a database the program ends.
        m_preloader.reset();
        tolvana::ui::Application::requestTerminate();
        SetApplicationStatus(asClosing);
        close();
        return;
    }
    // The tables the validation below creates are counted too; the handler goes with the window.
    EntityBroker()->setOnCreate([this](TDataEntity *Entity) { EntityTableCreated(Entity); });
    m_createHandlerSet = true;
    EntityBroker()->SetDataBase(m_database->MainDatabase(), m_database->MainTransaction());
    // Before the modules: a restore lets go of what they hold first, then of the connection.
    m_restoreSeam = std::make_unique<TRestoreSeam>(m_database, this);
    stage("configuración");
    // The saved display settings apply from the start.
    if (TConfiguracionForm *dialog = configurationForm()) {
        dialog->setCentredOver(this);
        dialog->SetConfigManager(m_config);
        dialog->setOnConfigChange([dialog](QObject *) { ConfigurationChanged(*dialog); });
        ConfigurationChanged(*dialog);
    }
    FormBroker()->setImages(Images);
    FormBroker()->SetPrefStore(m_config);
    // Picking from a search box's list is picking in a window of the lookup's entity.
    setSearchLookupPicker(pickFromEntityWindow);

    setEstatus(Estatus, QStringLiteral("Validando módulos.."));
    stage("módulos");
    // What the modules do on their own with the database waits for the end of the start-up, the
    // login being decided while they load; a start that ends early drops it.
    tolvana::startupgate::loading();
    auto gate = qScopeGuard([] { tolvana::startupgate::loaded(false); });
    LoadModules();
    // A module may end the program while it attaches (a cancelled login): nothing more of the
    // database is looked at or changed, and no menu is built for a window never shown.
    if (tolvana::ui::Application::isTerminating()) {
        stage("");
        return;
    }
    // A database made at this start, before any module was loaded, gets every class's tables
    // now, as a whole database is made: nothing is asked about tables of a database just made.
    m_database->createPendingTables();
    stage("validación de clases");
    // Each entity's statement is prepared once for both looks at it.
    const tolvana::data::Query::KeepingPrepared keepPrepared;
    EntityBroker()->ValidateClasses();
    setEstatus(Estatus, QStringLiteral("Generando menú principal.."));
    FForms.clear();
    stage("pasada de validación");
    validationPass();
    if (tolvana::ui::Application::isTerminating()) {
        stage("");
        return;
    }
    stage("menú");
    BuildModuleMenus();
    FCurrModule.clear();
    gate.dismiss();
    tolvana::startupgate::loaded(true);
    stage("");
}

void TMainForm::EntityTableCreated(TDataEntity *Entity)
{
    m_database->CreateTable(Entity);
    // Only a table that is there now counts: a creation that failed must not run another pass.
    try {
        if (Entity && Entity->TableExists())
            FTableCreated = true;
    } catch (...) {
    }
}

int TMainForm::validationPass()
{
    int passes = 0;
    try {
        do {
            ++passes;
            FTableCreated = false;
            TEntityBroker *broker = EntityBroker();
            broker->resetAnswers();
            for (int i = 0; i < broker->ClassCount(); ++i) {
                // Asked to end (a cancelled login): the classes after it are left as they are.
                if (tolvana::ui::Application::isTerminating())
                    return passes;
                const TDataEntityClass *c = broker->GetClass(i);
                FCurrModule = c->Clase();
                bool validated = false;
                for (const QMetaObject *m = c->metaObject(); m; m = m->superClass())
                    validated = validated || qstrcmp(m->className(), "TValidatedDataEntity") == 0;
                if (!validated)
                    continue;
                TDataEntity *entity = broker->getEntity(c->Clase(), etMain);
                if (!entity)
                    continue;
                try {
                    entity->Open();
                    entity->Close();
                } catch (const std::exception &e) {
                    const QString message = messageOf(e);
                    logError(exceptionLogText(QStringLiteral("[") + FCurrModule +
                                                  QStringLiteral("]:") + message,
                                              message));
                }
                broker->releaseEntity(entity);
            }
        } while (FTableCreated);
    } catch (const std::exception &e) {
        logError(messageOf(e));
    }
    return passes;
}

// ---------------------------------------------------------------- modules

TModuleData *TMainForm::CreateModuleData(const QString &FileName)
{
    return new TModuleData(FileName);
}

void TMainForm::ModuleLoaded(TModuleData *Module)
{
    Q_UNUSED(Module)
}

QString TMainForm::moduleFolder() const
{
    return (m_moduleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_moduleFolder) +
           QStringLiteral("/");
}

void TMainForm::LoadModules()
{
    // Whatever the early start read in is in memory before the first file's turn.
    if (m_preloader)
        m_preloader->wait();
    const BrokerSet host = currentBrokers();
    const QString folder = moduleFolder();
    m_moduleDir = folder;
    BrokerSet spare;
    for (const QString &file : moduleFiles(folder)) {
        if (!spare.entity)
            spare = newBrokerSet();
        installBrokers(spare);
        try {
            std::unique_ptr<TModuleData> made(CreateModuleData(folder + file));
            TModuleData *module = made.get();
            FModulos.emplace_back(file, std::move(made));
            // Its kit may keep the set whatever it registers, even nothing: the set is the
            // module's alone, so no later module's classes show as its own and it is freed only
            // with the module.
            module->keepBrokers(spare);
            spare = BrokerSet();
            module->SetUp(host, m_estatus.data(), m_config, {&logModuleError, this});
            m_versions.append({file, module->ModHandle()});
            ModuleLoaded(module);
        } catch (const std::exception &e) {
            logError(
                exceptionLogText(QStringLiteral("Fallo al cargar módulo ") + file, messageOf(e)));
        } catch (...) {
            // Whatever a module throws, the failure is its own: the next files still load.
            logError(exceptionLogText(QStringLiteral("Fallo al cargar módulo ") + file,
                                      QStringLiteral("Excepción desconocida")));
        }
        installBrokers(host);
    }
    if (spare.entity)
        freeBrokerSet(spare);
    installBrokers(host);
    m_preloader.reset();
    AddModuleHelpItems();
    dockModulePages();
}

void TMainForm::dockModulePages()
{
    TConfiguracionForm *dialog = configurationForm();
    if (!dialog)
        return;
    QList<TModulePageExports> pages;
    for (const auto &[file, module] : FModulos) {
        // A module whose attach failed takes no further part, as in the menus.
        if (!module->attached())
            continue;
        TModulePageExports exports;
        if (auto has = reinterpret_cast<THasConfigFormProc>(module->resolve("HasConfigForm")))
            exports.HasConfigForm = has;
        if (auto set = reinterpret_cast<TSetConfigFormProc>(module->resolve("SetConfigForm")))
            exports.SetConfigForm = set;
        if (auto unset = reinterpret_cast<TUnSetConfigFormProc>(module->resolve("UnSetConfigForm")))
            exports.UnSetConfigForm = unset;
        pages << exports;
    }
    dialog->AddModules(pages);
}

void TMainForm::AddModuleHelpItems()
{
    for (std::size_t i = 0; i < FModulos.size(); ++i) {
        // A module whose attach failed offers no help, as it offers no menus.
        if (!FModulos[i].second->attached())
            continue;
        auto moduleName =
            reinterpret_cast<TModuleNameProc>(FModulos[i].second->resolve("ModuleName"));
        if (!moduleName)
            continue;
        QString name;
        moduleName(&name);
        QAction *item = m_ayuda->addAction(name);
        const int tag = static_cast<int>(i);
        item->setProperty("Tag", tag);
        connect(item, &QAction::triggered, this, [this, tag] { HelpClick(tag); });
    }
}

void TMainForm::BuildModuleMenus()
{
    QList<ModuleMenuSource> sources;
    for (const auto &[file, module] : FModulos) {
        // A module whose attach failed offers nothing: its kit may hold no brokers to walk.
        if (!module->attached())
            continue;
        auto menuCount = reinterpret_cast<TMenuCountProc>(module->resolve("MenuCount"));
        if (!menuCount)
            continue;
        ModuleMenuSource source;
        if (auto moduleName = reinterpret_cast<TModuleNameProc>(module->resolve("ModuleName")))
            moduleName(&source.name);
        try {
            source.count = menuCount();
        } catch (...) {
            continue;
        }
        if (auto set = reinterpret_cast<TSetMenuActionProc>(module->resolve("SetMenuAction")))
            source.setMenuAction = [set](int Index, QAction *Action) { set(Index, Action); };
        if (auto path = reinterpret_cast<TMenuPathProc>(module->resolve("MenuPath")))
            source.menuPath = [path](const QString &Category) {
                QString answer;
                path(&Category, &answer);
                return answer;
            };
        sources.append(source);
    }
    const auto available = [](const QString &Category) {
        try {
            TDataEntity *entity = EntityBroker()->getEntity(Category, etOther);
            if (!entity)
                return false;
            EntityBroker()->releaseEntity(entity);
            return true;
        } catch (...) {
            return false;
        }
    };
    buildModuleMenus(menuBar(), m_sistema, sources, this, available, [this](QAction *Action) {
        connect(Action, &QAction::triggered, this, [this, Action] { ExecuteModuleAction(Action); });
    });
}

void TMainForm::ejecutarModulo(const QString &parametro)
{
    for (const auto &[file, module] : FModulos)
        if (file.compare(parametro, Qt::CaseInsensitive) == 0) {
            if (auto run = reinterpret_cast<TEjecutarProc>(module->resolve("ejecutar")))
                run();
            return;
        }
}
