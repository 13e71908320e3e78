#include "shell/Startup.h"

#include "entity/BDDataForm.h"
#include "modkit/BrokerSet.h"
#include "modkit/ZerboConfigManager.h"
#include "platform/config/KeyName.h"
#include "platform/ui/AnimatedWaitCursor.h"
#include "platform/ui/Application.h"
#include "shell/Estatus.h"
#include "shell/MenuBuilder.h"
#include "shell/ModuleData.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/ui/AnimatedCursorWriter.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::test {
namespace {

using StartupTest = ShellFixture;

TEST_F(StartupTest, WithoutModulesTheMenuHoldsOnlySistema)
{
    TMainForm &main = startMain();
    EXPECT_EQ(captions(), QStringList{"&Sistema"});
    EXPECT_EQ(captions(main.helpMenu()), QStringList{"&General"});
    EXPECT_EQ(main.sistemaItem()->menu()->actions().first()->text(), "Acerca de Tolvana");
    // The host's brokers are the globals again.
    EXPECT_EQ(CurrentEntityBroker(), m_broker.get());
    EXPECT_EQ(main.ApplicationStatus(), asOk);
}

TEST_F(StartupTest, AnEntityWithoutAReportOfItsOwnHasNoPrinting)
{
    TDEReportBroker *reports = ReportBroker();
    const bool before = reports->AllwaysPrint();
    reports->setAllwaysPrint(true);
    addModules({"fxalfa"});
    startMain();
    EXPECT_FALSE(reports->AllwaysPrint());
    std::unique_ptr<TFRBaseReport> report(reports->getReport("Zeta", ruSelect));
    EXPECT_FALSE(report);
    reports->setAllwaysPrint(before);
}

TEST_F(StartupTest, TheStartUpNamesEachWindowItMakesOnTheStatusWindow)
{
    QPointer<TEstatus> estatus = new TTolvanaEstatus;
    QStringList texts;
    QObject::connect(estatus, &TEstatus::estatusChanged,
                     [&texts](const QString &Text) { texts << Text; });
    TShellDataBase database;
    std::unique_ptr<TTolvanaMainForm> main(
        createScreens(estatus, *m_config, database, defaultShellServices()));
    EXPECT_EQ(texts,
              (QStringList{"Creando pantallas: TMainForm", "Creando pantallas: TConfiguracionForm",
                           "Creando pantallas: TAboutForm", "Creando pantallas: TDataBase",
                           "Creando pantallas: TBDDataForm"}));
    EXPECT_TRUE(main->configurationForm());
    EXPECT_TRUE(BDDataForm());
    main.reset();
    delete estatus.data();
}

// The window broker outlives the main window: a window made after it is gone takes none of its
// images or store.
TEST_F(StartupTest, TheWindowBrokerKeepsNothingOfAClosedMainWindow)
{
    startMain();
    EXPECT_TRUE(FormBroker()->Images());
    EXPECT_TRUE(FormBroker()->PrefStore());
    destroyMain();
    EXPECT_EQ(FormBroker()->Images(), nullptr);
    EXPECT_EQ(FormBroker()->PrefStore(), nullptr);
    delete FormBroker()->getForm(QStringLiteral("Ninguna"), etMain);
}

TEST_F(StartupTest, ModulesPlaceTheirEntriesAsTheyAsk)
{
    addModules({"fxalfa", "fxbeta", "fxcuentas", "fxcuentas2", "fxfalla", "fxhijos", "fxrutas",
                "fxsinattach", "fxsinext", "fxtexto"});
    TMainForm &main = startMain();
    // Single entries by the running list, counted from the first item; one group for both
    // "Cuentas" modules, each module's entries ordered among its own; paths by the exact walk; the
    // entity that needs a parent ("Hija") has none; the module whose attach failed has none.
    EXPECT_EQ(captions(),
              (QStringList{"&Agenda", "&Bravo", "&Madre", "Cuentas[C&heque,&Deuda,&Banco,&Caja]",
                           "Tablas[Otras[&Lista]]", "&Zeta", "&Sistema"}));
    EXPECT_EQ(CurrentEntityBroker(), m_broker.get());
    EXPECT_EQ(actionTag(main.findModuleAction("Zeta")), -1);
    main.show();
    main.grab().save(screenshotPath("shell-main-window-with-modules.png"));
    EXPECT_EQ(actionCategory(main.findModuleAction("Banco")), "Banco");
}

TEST_F(StartupTest, LoadingFailuresAreLoggedAndTheNextModuleLoads)
{
    addModules({"fxfalla", "fxhijos", "fxsinattach", "fxsinext", "fxtexto", "fxzeta"});
    TMainForm &main = startMain();
    const QString log = logText();
    struct Case
    {
        const char *context;
        const char *message;
    };
    for (const Case &c :
         {Case{"Fallo al cargar módulo fxfalla.qpk", "El módulo de prueba no se registra"},
          Case{"Fallo al cargar módulo fxsinattach.qpk",
               "No se puede cargar el módulo fxsinattach.qpk"},
          Case{"Fallo al cargar módulo fxsinext.qpk",
               "No se ha construido un descendiente de ZerboExtension"},
          Case{"Fallo al cargar módulo fxtexto.qpk", "No se puede cargar el módulo fxtexto.qpk"}})
        EXPECT_TRUE(log.contains(QString(c.context) + "\r\n" + c.message)) << c.context << "\n"
                                                                           << log.toStdString();
    // The modules after each failure still load and offer their entries.
    EXPECT_TRUE(main.findModuleAction("Madre"));
    EXPECT_TRUE(main.findModuleAction("Omega"));
}

TEST_F(StartupTest, AModuleFileOthersMayWriteIsRefusedAndLogged)
{
    addModules({"fxalfa"}, 0775);
    addModules({"fxbeta"}, 0755);
    TMainForm &main = startMain();
    EXPECT_FALSE(main.findModuleAction("Zeta"));
    EXPECT_TRUE(main.findModuleAction("Bravo"));
    EXPECT_TRUE(logText().contains("Fallo al cargar módulo fxalfa.qpk\r\nNo se puede cargar el "
                                   "módulo fxalfa.qpk (otros usuarios pueden modificarlo)"))
        << logText().toStdString();
}

// A folder of modules of its own for each start: a file once loaded stays loaded.
QString moduleFolderFor(const QString &Scratch, const QString &Name,
                        const QList<std::pair<QString, QString>> &Copies)
{
    const QString folder = Scratch + "/" + Name;
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    for (const auto &[fixture, file] : Copies) {
        const QString target = folder + "/" + file;
        QFile::copy(QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/" + fixture + ".qpk", target);
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }
    return folder;
}

TEST_F(StartupTest, AModuleWithoutEntityClassesOffersNoEntriesFirstOrLast)
{
    const struct
    {
        const char *name;
        QList<std::pair<QString, QString>> files;
    } cases[] = {
        {"first",
         {{"fxvacio", "fxaavacio.qpk"}, {"fxalfa", "fxalfa.qpk"}, {"fxbeta", "fxbeta.qpk"}}},
        {"last",
         {{"fxalfa", "fxalfa.qpk"}, {"fxbeta", "fxbeta.qpk"}, {"fxvacio", "fxzzvacio.qpk"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_moduleFolder = moduleFolderFor(m_scratch->path(), c.name, c.files);
        startMain();
        // Each entity once, offered by the module that registered it.
        EXPECT_EQ(captions(), (QStringList{"&Bravo", "&Zeta", "&Sistema"}));
        EXPECT_EQ(CurrentEntityBroker(), m_broker.get());
        destroyMain();
        EXPECT_EQ(CurrentEntityBroker(), m_broker.get());
        EXPECT_EQ(m_broker->ClassCount(), 0);
    }
}

TEST_F(StartupTest, AModulesLogDataReachesTheErrorLog)
{
    addModules({"fxregistro"});
    TMainForm &main = startMain();
    EXPECT_TRUE(main.findModuleAction("Nota"));
    EXPECT_TRUE(logText().contains("El módulo de prueba deja una nota\r\n"))
        << logText().toStdString();
}

// The kit's own store, which a module may use instead of the program's: under the program key of
// the settings named after the application's title, apart from the program's store.
TEST_F(StartupTest, TheKitsOwnStoreKeepsWhatAModuleWrites)
{
    addModules({"fxregistro"});
    startMain();
    TZerboConfigManager kit;
    QString value = "previo";
    EXPECT_TRUE(kit.Load("Prueba", "Kit", value));
    EXPECT_EQ(value, "escrito por el módulo");
    value = "previo";
    EXPECT_FALSE(kit.Load("Prueba", "Otro", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(kit.Save("Prueba", "Otro", "del programa"));
    EXPECT_EQ(ZerboConfigManager().getString("Prueba/Otro"), "del programa");
    EXPECT_EQ(kit.rootPath(),
              config::escapeKeyName("Tolvana 1.0") + "/" + config::escapeKeyName("Tolvana 1.0"));
    EXPECT_EQ(m_config->getString("Prueba/Kit"), "");
}

TEST_F(StartupTest, AModuleThrowingAnythingIsLoggedAndTheNextModulesLoad)
{
    addModules({"fxfalla", "fxrara", "fxzeta"});
    TMainForm &main = startMain();
    EXPECT_TRUE(logText().contains("Fallo al cargar módulo fxrara.qpk\r\nExcepción desconocida"))
        << logText().toStdString();
    EXPECT_TRUE(main.findModuleAction("Omega"));
    // The modules whose attach failed offer no help either.
    EXPECT_EQ(captions(main.helpMenu()), (QStringList{"&General", "Zeta 1.0"}));
}

// Nothing anybody but the user and the system could have put there is loaded.
TEST_F(StartupTest, OnlyModulesNobodyElseCouldHaveChangedAreLoaded)
{
    const QString fixtures = QStringLiteral(TOLVANA_SHELL_FIXTURES);
    const struct
    {
        const char *name;
        std::function<void(const QString &Folder, const QString &File)> prepare;
        const char *refusal; // null: loaded
    } cases[] = {
        {"as built", [](const QString &, const QString &) {}, nullptr},
        {"a folder its group may write",
         [](const QString &Folder, const QString &) {
             ::chmod(QFile::encodeName(Folder).constData(), 0775);
         },
         "otros usuarios pueden modificar su carpeta"},
        {"a folder anybody may write, sticky",
         [](const QString &Folder, const QString &) {
             ::chmod(QFile::encodeName(Folder).constData(), 01777);
         },
         "otros usuarios pueden modificar su carpeta"},
        {"a folder above it others may write",
         [](const QString &Folder, const QString &) {
             ::chmod(QFile::encodeName(QFileInfo(Folder).absolutePath()).constData(), 0777);
         },
         "otros usuarios pueden modificar una carpeta que la contiene"},
        {"a folder above it only its owner's own group may write",
         [](const QString &Folder, const QString &) {
             if (::geteuid() == 0)
                 ::chmod(QFile::encodeName(QFileInfo(Folder).absolutePath()).constData(), 0775);
         },
         nullptr},
        {"a folder above it another group may write",
         [](const QString &Folder, const QString &) {
             const QByteArray above = QFile::encodeName(QFileInfo(Folder).absolutePath());
             if (::geteuid() == 0 && ::chown(above.constData(), 0, 65534) == 0)
                 ::chmod(above.constData(), 0775);
         },
         ::geteuid() == 0 ? "otros usuarios pueden modificar una carpeta que la contiene"
                          : nullptr},
        {"a folder above it anybody may write, sticky",
         [](const QString &Folder, const QString &) {
             ::chmod(QFile::encodeName(QFileInfo(Folder).absolutePath()).constData(), 01777);
         },
         nullptr},
        {"a file of another user",
         [](const QString &, const QString &File) {
             if (::geteuid() == 0)
                 ::chown(QFile::encodeName(File).constData(), 65534, 65534);
         },
         ::geteuid() == 0 ? "pertenece a otro usuario" : nullptr},
        {"a link to a module of another folder",
         [fixtures](const QString &, const QString &File) {
             QFile::remove(File);
             QFile::link(fixtures + "/fxalfa.qpk", File);
         },
         "es un enlace a otra carpeta"},
        {"a link within the folder",
         [](const QString &Folder, const QString &File) {
             QFile::rename(File, Folder + "/alfa.biblioteca");
             QFile::link(Folder + "/alfa.biblioteca", File);
         },
         nullptr},
    };
    struct stat scratch
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_scratch->path()).constData(), &scratch), 0);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_moduleFolder = moduleFolderFor(m_scratch->path(), QString("confianza%1").arg(n++),
                                         {{"fxalfa", "fxalfa.qpk"}});
        c.prepare(m_moduleFolder, m_moduleFolder + "/fxalfa.qpk");
        QFile::remove(m_logFolder + "excps.log");
        TMainForm &main = startMain();
        EXPECT_EQ(main.findModuleAction("Zeta") != nullptr, c.refusal == nullptr);
        // Not even mapped early, while the program connected: its code never ran.
        const QByteArray file =
            QFile::encodeName(QFileInfo(m_moduleFolder + "/fxalfa.qpk").canonicalFilePath());
        void *mapped = ::dlopen(file.constData(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(mapped != nullptr, c.refusal == nullptr);
        if (mapped)
            ::dlclose(mapped);
        if (c.refusal) {
            EXPECT_TRUE(logText().contains(
                QString("Fallo al cargar módulo fxalfa.qpk\r\nNo se puede cargar el módulo "
                        "fxalfa.qpk (%1)")
                    .arg(c.refusal)))
                << logText().toStdString();
        }
        destroyMain();
        ::chmod(QFile::encodeName(m_moduleFolder).constData(), 0755);
        ::chown(QFile::encodeName(m_scratch->path()).constData(), scratch.st_uid, scratch.st_gid);
        ::chmod(QFile::encodeName(m_scratch->path()).constData(), scratch.st_mode & 07777);
    }
}

// A start whose module files could kill or hang the program runs in a child process of this test
// program (the same test again, told by its environment to start there), so that such a file
// fails the test within a deadline instead of ending or stopping the whole run.
bool inStartChild()
{
    return qEnvironmentVariableIsSet("TOLVANA_START_CHILD");
}

void startInChild()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TOLVANA_START_CHILD", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForStarted(30000));
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(30000);
    }
    const std::string output = child.readAll().toStdString();
    ASSERT_TRUE(ended) << "the start hung\n" << output;
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << "the start crashed\n" << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
}

bool hostHasClass(const TEntityBroker &Broker, const QString &Clase)
{
    for (int i = 0; i < Broker.ClassCount(); ++i)
        if (Broker.GetClass(i)->Clase() == Clase)
            return true;
    return false;
}

// A module file cut short (an interrupted copy or update) and a module whose start-up code throws
// as the library loads are refused with their reason, and the other modules load: with the files
// read in while the program connects, and by the loader alone.
TEST_F(StartupTest, DamagedModuleFilesAndFailingStartUpsAreRefusedAndTheOthersLoad)
{
    if (!inStartChild())
        return startInChild();
    QFile built(QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/fxalfa.qpk");
    ASSERT_TRUE(built.open(QIODevice::ReadOnly));
    const QByteArray whole = built.readAll();
    const QString damaged = "está incompleto o dañado";
    const struct
    {
        const char *file;
        QByteArray bytes; // empty: the fixture of that name
        QString message;
    } files[] = {
        {"fxcorto", whole.left(3000), damaged},
        {"fxmitad", whole.left(whole.size() / 2), damaged},
        {"fxsinfinal", whole.left(whole.size() - 1), damaged},
        {"fxcabecera", whole.left(40), damaged},
        {"fxnada", QByteArray(""), "no es una biblioteca"},
        {"fxarranque", {}, "El módulo de prueba no arranca"},
        {"fxarranque2", {}, "Excepción desconocida"},
        {"fxzeta", {}, {}},
    };
    const std::function<void()> starts[] = {
        [this] { startMain(); },
        [this] {
            m_dataBase = std::make_unique<TShellDataBase>();
            m_main = std::make_unique<TTolvanaMainForm>(m_config.get(), m_dataBase.get(),
                                                        defaultShellServices());
            m_main->setModuleFolder(m_moduleFolder);
            m_main->setLogFolder(m_logFolder);
            m_main->LoadModules();
        },
    };
    int n = 0;
    for (const auto &start : starts) {
        SCOPED_TRACE(n == 0 ? "read in while connecting" : "by the loader alone");
        // Fresh copies: a library once loaded stays loaded.
        m_moduleFolder = m_scratch->path() + QString("/dañados%1").arg(n++);
        QDir().mkpath(m_moduleFolder);
        ::chmod(QFile::encodeName(m_moduleFolder).constData(), 0755);
        for (const auto &f : files) {
            const QString target = m_moduleFolder + "/" + f.file + ".qpk";
            QFile copy(target);
            if (f.bytes.isNull()) {
                ASSERT_TRUE(QFile::copy(
                    QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/" + f.file + ".qpk", target));
            } else {
                ASSERT_TRUE(copy.open(QIODevice::WriteOnly) &&
                            copy.write(f.bytes) == f.bytes.size());
                copy.close();
            }
            ::chmod(QFile::encodeName(target).constData(), 0644);
        }
        QFile::remove(m_logFolder + "excps.log");
        start();
        const QString log = logText();
        for (const auto &f : files) {
            if (f.message.isEmpty())
                continue;
            const QString name = QString(f.file) + ".qpk";
            const QString prefix =
                f.bytes.isNull() ? QString() : "No se puede cargar el módulo " + name + " (";
            EXPECT_TRUE(
                log.contains("Fallo al cargar módulo " + name + "\r\n" + prefix + f.message))
                << f.file << "\n"
                << log.toStdString();
        }
        EXPECT_TRUE(hostHasClass(*m_broker, "Omega"));
        for (const char *clase : {"Zeta", "Motor", "Motor2"})
            EXPECT_FALSE(hostHasClass(*m_broker, clase)) << clase;
        destroyMain();
    }
}

TEST_F(StartupTest, ModuleFilesAreTakenInNameOrder)
{
    addModules({"fxbeta", "fxalfa", "fxcuentas"});
    QFile::rename(m_moduleFolder + "/fxcuentas.qpk", m_moduleFolder + "/FXc.qpk");
    EXPECT_EQ(moduleFiles(m_moduleFolder), (QStringList{"fxalfa.qpk", "fxbeta.qpk", "FXc.qpk"}));
}

// A window standing for a module's entity, which may refuse to close.
class Window : public QWidget
{
public:
    bool refuse = false;
    // Whether the main window was on the screen when this one was last shown.
    bool shownOverTheMainWindow = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        const QWindow *main = mainWindow() ? mainWindow()->windowHandle() : nullptr;
        shownOverTheMainWindow = main && main->isExposed();
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (refuse)
            event->ignore();
        else
            QWidget::closeEvent(event);
    }
};

// Windows for every entity but the refused one, whose entry opens nothing.
ShellServices windows(QList<Window *> &made, const QString &refused = QString())
{
    ShellServices services = defaultShellServices();
    services.newEntityWindow = [&made, refused](const QString &Category) -> QWidget * {
        if (Category == refused)
            return nullptr;
        made << new Window;
        return made.last();
    };
    services.hasEntity = [](QWidget *) { return true; };
    return services;
}

TEST_F(StartupTest, TheExitRecordsTheOpenWindowsAndTheNextStartReopensThem)
{
    addModules({"fxalfa", "fxbeta"});
    QList<Window *> made;
    TMainForm &main = startMain(windows(made));
    main.findModuleAction("Zeta")->trigger();
    main.findModuleAction("Bravo")->trigger();
    ASSERT_EQ(made.size(), 2);
    made[1]->close();
    // Chosen again, an entry shows the window it made before.
    main.findModuleAction("Bravo")->trigger();
    EXPECT_EQ(made.size(), 2);
    EXPECT_TRUE(made[1]->isVisible());
    made[1]->close();

    ASSERT_TRUE(main.CloseQueryAnswer());
    EXPECT_EQ(asked.last(), "¿Desea salir de Tolvana?");
    EXPECT_EQ(m_config->getString("General/Visible/Zeta"), "1");
    EXPECT_EQ(m_config->getString("General/Visible/Bravo"), "0");
    EXPECT_FALSE(made[0]->isVisible());
    EXPECT_EQ(main.ApplicationStatus(), asClosing);
    qDeleteAll(made);
    made.clear();
    destroyMain();

    // A library stays loaded once detached: the next start takes fresh copies.
    m_moduleFolder = m_scratch->path() + "/next";
    QDir().mkpath(m_moduleFolder);
    addModules({"fxalfa", "fxbeta"});
    TMainForm &next = startMain(windows(made));
    ASSERT_TRUE(next.findModuleAction("Zeta"));
    ASSERT_EQ(m_config->getString("General/Visible/Zeta"), "1");
    next.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !made.isEmpty(); }, 5000));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_EQ(next.windowOf(next.findModuleAction("Zeta")), made[0]);
    // Shown again (after a minimise, say), it reopens nothing more.
    made[0]->close();
    next.hide();
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next, 60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(made[0]->isVisible());
    qDeleteAll(made);
}

// A window manager stacks a window over those put on the screen before it, and a window goes on
// the screen only after its show event: the windows reopened at a start wait until the main window
// is there, so they come up over it and the last one reopened is the active one, however the main
// window starts. An entry whose window is refused opens nothing and the others open all the same.
TEST_F(StartupTest, TheWindowsReopenedAtAStartComeUpOverTheMainWindow)
{
    m_config->saveString("General/Visible/Zeta", "1");
    m_config->saveString("General/Visible/Bravo", "1");
    struct Case
    {
        Qt::WindowState start;
        const char *refused;
        int reopened;
    };
    int start = 0;
    // Bravo's entry comes first in the menu.
    for (const Case c : {Case{Qt::WindowNoState, "", 2}, Case{Qt::WindowMaximized, "", 2},
                         Case{Qt::WindowMinimized, "", 2}, Case{Qt::WindowNoState, "Zeta", 1}}) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.refused);
        // A library stays loaded once detached: each start takes fresh copies.
        m_moduleFolder = m_scratch->path() + "/" + QString::number(++start);
        QDir().mkpath(m_moduleFolder);
        addModules({"fxalfa", "fxbeta"});
        QList<Window *> made;
        TMainForm &main = startMain(windows(made, c.refused));
        main.setWindowState(c.start);
        main.show();
        EXPECT_TRUE(made.isEmpty()) << "reopened before the main window was on the screen";
        ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() == c.reopened; }, 5000));
        for (Window *w : made) {
            EXPECT_TRUE(w->isVisible());
            if (c.start != Qt::WindowMinimized) {
                EXPECT_TRUE(w->shownOverTheMainWindow);
            }
        }
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == made.last(); }, 5000));
        if (c.start == Qt::WindowNoState && !*c.refused)
            main.grab().save(screenshotPath("shell-main-window-reopening-windows.png"));
        qDeleteAll(made);
        destroyMain();
    }
}

TEST_F(StartupTest, AWindowThatRefusesToCloseLeavesTheProgramUsable)
{
    addModules({"fxalfa", "fxbeta"});
    QList<Window *> made;
    TMainForm &main = startMain(windows(made));
    main.findModuleAction("Zeta")->trigger();
    main.findModuleAction("Bravo")->trigger();
    ASSERT_EQ(made.size(), 2);
    made[0]->setGeometry(40, 50, 300, 200);
    made[1]->setGeometry(400, 60, 320, 220);
    struct Case
    {
        int refusing; // the window that stays; Bravo's entry comes first in the menu
        bool closesTheOther;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.refusing);
        Window *other = made[1 - c.refusing];
        int hidden = 0;
        struct Watch : QObject
        {
            int *count;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Hide)
                    ++*count;
                return false;
            }
        } watch;
        watch.count = &hidden;
        other->installEventFilter(&watch);
        made[c.refusing]->refuse = true;

        EXPECT_FALSE(main.CloseQueryAnswer());
        other->removeEventFilter(&watch);
        EXPECT_EQ(hidden > 0, c.closesTheOther);
        EXPECT_TRUE(main.isEnabled());
        EXPECT_EQ(main.ApplicationStatus(), asOk);
        for (QAction *item : main.menuBar()->actions())
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        EXPECT_TRUE(main.findModuleAction("Zeta")->isEnabled());
        // Every window is open again where it was.
        for (Window *w : made)
            EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(made[0]->geometry(), QRect(40, 50, 300, 200));
        EXPECT_EQ(made[1]->geometry(), QRect(400, 60, 320, 220));
        made[c.refusing]->refuse = false;
    }
    // An entry works again.
    made[1]->close();
    main.findModuleAction("Bravo")->trigger();
    EXPECT_EQ(made.size(), 2);
    EXPECT_TRUE(made[1]->isVisible());

    EXPECT_TRUE(main.CloseQueryAnswer());
    qDeleteAll(made);
}

TEST_F(StartupTest, AnExitAnsweredNoKeepsTheProgramRunning)
{
    TMainForm &main = startMain();
    answer = [](const QString &) { return int(mrNo); };
    EXPECT_FALSE(main.CloseQueryAnswer());
    EXPECT_EQ(main.ApplicationStatus(), asOk);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(StartupTest, AConfirmedExitEndsTheLoopNoSoonerThanTwoSecondsAfter)
{
    TMainForm &main = startMain();
    main.show();
    QElapsedTimer clock;
    QTimer::singleShot(0, &main, [&] {
        clock.start();
        main.close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_FALSE(m_config->getString("General/SizePos").isEmpty());
}

// The main window's place saved at an exit is where it comes back at the next start, frame and
// all: no start moves it by its decoration.
TEST_F(StartupTest, TheMainWindowComesBackWhereItWasLeft)
{
    QRect frame, client;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        TMainForm &main = startMain();
        main.show();
        QCoreApplication::processEvents();
        if (start == 0) {
            main.setGeometry(130, 140, 700, 500);
            QCoreApplication::processEvents();
        } else {
            EXPECT_EQ(main.frameGeometry(), frame);
            EXPECT_EQ(main.geometry(), client);
        }
        frame = main.frameGeometry();
        client = main.geometry();
        main.close();
        destroyMain();
    }
}

TEST_F(StartupTest, ADatabaseThatCannotBeOpenedEndsTheProgramBeforeItsLoop)
{
    addModules({"fxalfa"});
    m_config->saveString("DB", m_scratch->path() + "/no/existe.fdb");
    // The user gives up: no other database.
    answer = [](const QString &) { return int(mrNo); };
    TMainForm &main = startMain();
    EXPECT_TRUE(ui::Application::isTerminating());
    EXPECT_EQ(main.ApplicationStatus(), asClosing);
    EXPECT_EQ(captions(), QStringList{"&Sistema"});
    // Qt drops a quit asked for before its loop: the loop must still end at once.
    QTimer guard;
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    QCoreApplication::exec();
    EXPECT_FALSE(timedOut);
}

// The colour a cursor shows, or its shape when it is one of the platform's.
QString lookOf(const QCursor &cursor)
{
    if (cursor.shape() != Qt::BitmapCursor)
        return QString("shape %1").arg(int(cursor.shape()));
    return cursor.pixmap().toImage().pixelColor(16, 16).name();
}

// "espera.ani" is taken from the folder the program runs in, and stands for the hourglass where
// the program shows it: over the status window and while a menu entry opens its window.
TEST_F(StartupTest, TheWaitCursorIsTheAnimatedCursorOfTheCurrentFolder)
{
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([previous] {
        QDir::setCurrent(previous);
        tolvana::ui::useHourglass();
    });
    const QString folder = m_scratch->filePath("sin-cursor");
    QDir().mkpath(folder);
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_FALSE(loadProgramWaitCursor());
    {
        TTolvanaEstatus estatus;
        EXPECT_EQ(lookOf(estatus.cursor()), QString("shape %1").arg(int(Qt::WaitCursor)));
    }

    ASSERT_TRUE(QDir::setCurrent(m_scratch->path()));
    QFile file("espera.ani");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    namespace ani = tolvana::test::ani;
    file.write(ani::riff(ani::header({2, 2, 3, 1}) +
                         ani::frameList({ani::cursorWithBitmap(ani::square(Qt::red), {1, 1}),
                                         ani::iconWithPng(ani::square(Qt::blue))})));
    file.close();
    ASSERT_TRUE(loadProgramWaitCursor());
    ASSERT_TRUE(QDir::setCurrent(previous));
    {
        TTolvanaEstatus estatus;
        EXPECT_EQ(lookOf(estatus.cursor()), "#ff0000");
        EXPECT_TRUE(QTest::qWaitFor([&] { return lookOf(estatus.cursor()) == "#0000ff"; }, 20000));
    }

    addModules({"fxalfa"});
    QList<Window *> made;
    QString whileOpening;
    ShellServices services = windows(made);
    services.newEntityWindow = [&made, &whileOpening](const QString &) -> QWidget * {
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            whileOpening = lookOf(*cursor);
        made << new Window;
        return made.last();
    };
    TMainForm &main = startMain(services);
    main.findModuleAction("Zeta")->trigger();
    EXPECT_EQ(whileOpening, "#ff0000");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    qDeleteAll(made);
}

} // namespace
} // namespace tolvana::test
