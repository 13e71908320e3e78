#pragma once

#include "modkit/ModuleProtocol.h"
#include "platform/config/InstallationSettings.h"
#include "platform/ui/ImageList.h"
#include "shell/ShellSeams.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTextEdit;
class TConfiguracionForm;
class TDataEntity;
class TEstatus;
class ModulePreloader;
class TModuleData;
class TRestoreSeam;

namespace tolvana::shell {
struct InternetSettings;
struct LoadedModule;
class TServerInfoThread;
} // namespace tolvana::shell

enum TApplicationStatus { asOk, asClosing };

// The main window: its menu (the modules' entries before "Sistema"), the windows opened from it,
// the loaded modules, the error log, and the orderly exit that records which windows were open.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    TMainForm(TShellConfig *Config, TEntityDataBase *DataBase, ShellServices Services,
              QWidget *parent = nullptr);
    ~TMainForm() override;

    // The set-up of the running program: the database, the brokers, the modules, the validation
    // of the entity classes and the menu. Estatus may be null.
    void setUpApplication(TEstatus *Estatus);
    // Called as each stage of the set-up begins (and with "" at its end): for measuring.
    void setStageHook(std::function<void(const char *Stage)> Hook)
    {
        m_stageHook = std::move(Hook);
    }

    // ---- The error log
    void logError(const QString &error, const std::exception *excepcion);
    void logError(const QString &error);
    // The folder of "excps.log" (the user's folder unless set).
    void setLogFolder(const QString &Folder) { m_logFolder = Folder; }

    QString getAppName() const;
    QString getDBName() const;
    QString getAcercaName() const;

    TApplicationStatus ApplicationStatus() const { return FAppStatus; }
    void SetApplicationStatus(TApplicationStatus Status);
    QString currModule() const { return FCurrModule; }
    // The handler of unhandled exceptions: logged with the class being validated, never shown.
    void AppExceptionHandler(const QString &Message);

    // ---- Modules
    // The folder module files are taken from: the program's own unless set.
    void setModuleFolder(const QString &Folder) { m_moduleFolder = Folder; }
    // That folder, with its final "/".
    QString moduleFolder() const;
    virtual void LoadModules();
    virtual TModuleData *CreateModuleData(const QString &FileName);
    virtual void ModuleLoaded(TModuleData *Module);
    virtual void BuildModuleMenus();
    void ejecutarModulo(const QString &parametro);
    const std::vector<std::pair<QString, std::unique_ptr<TModuleData>>> &modules() const
    {
        return FModulos;
    }
    // The about box's list: each module's file name with its library handle.
    const QList<std::pair<QString, void *>> &moduleVersions() const { return m_versions; }
    // Docks the modules' configuration pages into the configuration dialog, anew each time.
    void dockModulePages();

    // ---- "Sistema"
    // The configuration dialog (null when the program has none) and its modal showing.
    TConfiguracionForm *configurationForm() const;
    void showConfiguration();
    // The about box, modal, with the name and version of each module that attached.
    void showAbout();
    QList<tolvana::shell::LoadedModule> aboutModules() const;
    // The help of the program (Tag below 0) or of the module at that index of the module list.
    void HelpClick(int Tag);
    // The help of a program or module file name ("personas"), or the offer to download it.
    void showHelpFile(const QString &fileName);
    // The help file shown or downloaded last.
    QString helpFile() const { return m_helpFile; }
    // Where the news hosts, the help download service and the about box's link come from: the
    // installation's files unless set.
    void setInstallationSettings(const tolvana::config::InstallationSettings &Settings)
    {
        m_installation = Settings;
    }
    QTextEdit *serverInfo() const { return ServerInfo; }
    // The news request of the first show while it runs.
    tolvana::shell::TServerInfoThread *newsThread() const;

    // ---- Menu and windows
    void ExecuteModuleAction(QAction *Action);
    QWidget *windowOf(QAction *Action) const;
    QAction *sistemaItem() const { return m_sistema; }
    QMenu *helpMenu() const { return m_ayuda; }
    QAction *findModuleAction(const QString &Category) const;
    // Reopens the windows open at the last exit, the last of them in front; the first show does
    // it once the main window is on the screen.
    void RestoreOpenForms();
    // The exit: asks, then closes every module window; true when the exit may go on.
    bool CloseQueryAnswer();

    virtual void EntityTableCreated(TDataEntity *Entity);
    bool tableCreated() const { return FTableCreated; }
    // Each pass of the validation creates what tables are missing; answers the passes run.
    int validationPass();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void restoreSizePos();
    void saveSizePos();
    void AddModuleHelpItems();
    // Closes the windows of the leaves in order, up to the first that stays open (then answers
    // false); the entries whose windows it closed are added to Closed, the one that stayed is
    // Refused.
    bool CloseMenuForms(const QList<QAction *> &Leaves, QList<QAction *> &Closed,
                        QPointer<QWidget> &Refused);
    // A refused exit: the program runs again, with the windows the exit closed open again.
    void restoreRunning(const QList<QAction *> &Reopen, QWidget *Refused);
    QList<QAction *> moduleLeaves(QWidget *Level) const;
    void setUpHelp();
    tolvana::shell::InternetSettings internetSettings() const;
    void startNews();
    void stopNews();

    TShellConfig *m_config;
    TEntityDataBase *m_database;
    ShellServices m_services;
    std::unique_ptr<TRestoreSeam> m_restoreSeam;
    QPointer<TEstatus> m_estatus;
    bool m_createHandlerSet = false; // the entity broker's creation handler is this window's

    std::vector<std::pair<QString, std::unique_ptr<TModuleData>>> FModulos;
    QList<QPointer<QWidget>> FForms;
    QList<std::pair<QString, void *>> m_versions;
    QString FCurrModule;
    TApplicationStatus FAppStatus = asOk;
    bool FDoClose = false;
    bool FTableCreated = false;
    bool m_closeAgreed = false;
    bool m_shownOnce = false;
    std::function<void(const char *)> m_stageHook;
    QString m_logFolder;
    QString m_moduleFolder;
    QString m_moduleDir; // where the modules were loaded from, with its "/"
    // The module files being mapped while the program connects; gone once they are loaded.
    std::unique_ptr<ModulePreloader> m_preloader;
    tolvana::config::InstallationSettings m_installation;
    QPointer<tolvana::shell::TServerInfoThread> m_news;
    QString m_helpFile;

    QLabel *StaticText1;
    QTextEdit *ServerInfo;
    QTimer CloseTimer;
    tolvana::ui::ImageList *Images;
    QMenu *m_sistemaMenu;
    QAction *m_sistema;
    QMenu *m_ayuda;
    QAction *AAbout;
    QAction *ASalir;
};

class TTolvanaMainForm : public TMainForm
{
    Q_OBJECT
public:
    TTolvanaMainForm(TShellConfig *Config, TEntityDataBase *DataBase, ShellServices Services,
                     QWidget *parent = nullptr);
    ~TTolvanaMainForm() override;
};

// The main window the modules' logging routine reaches, while there is one: the program's main
// window publishes itself as it is made.
TMainForm *mainWindow();
void setMainWindow(TMainForm *Form);
