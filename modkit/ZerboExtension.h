#pragma once

#include "modkit/BrokerSet.h"
#include "modkit/ModuleProtocol.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class TConfiguracionModuloForm;
class TDataEntityClass;

// A module's one extension object: it registers the module's classes, moves them into the host's
// brokers, describes the module's menu entries and names the module. Each module derives its own
// and declares it with TOLVANA_ZERBO_EXTENSION (ZerboExports.h).
class TZerboExtension
{
public:
    TZerboExtension();
    virtual ~TZerboExtension();
    TZerboExtension(const TZerboExtension &) = delete;
    TZerboExtension &operator=(const TZerboExtension &) = delete;

    // The attach sequence, run by the module's Attach.
    void attach(TEntityBroker *EBroker, TDEFormBroker *FBroker, TDEReportBroker *RBroker,
                IStatusText *Estatus, IPrefStore *Prefs);
    // The detach sequence, run by the module's Detach before it frees the extension (the
    // module's own RegisterClasses must still be there to run).
    void detach();

    virtual void SetUpBrokers(TEntityBroker *EBroker, TDEFormBroker *FBroker,
                              TDEReportBroker *RBroker, IStatusText *Estatus);
    virtual void PublishClasses(IStatusText *Estatus, IPrefStore *Prefs);
    virtual void UnpublishClasses();
    virtual void SetMenuAction(int Index, QAction *Action);
    virtual void ModuleName(QString &Name);
    virtual int MenuCount();
    virtual void MenuPath(const QString &Category, QString &Path);
    virtual bool IsMenuExcluded(const TDataEntityClass &Class);
    virtual bool HasConfigForm();
    virtual void SetConfigForm(QWidget *Parent);
    virtual void UnSetConfigForm();
    virtual void RegisterClasses(bool Register) = 0;
    virtual void ejecutar();
    virtual void LogData(const QString &data);

    // The module's own brokers, once attached.
    BrokerSet localBrokers() const { return {localEBroker, localFBroker, localRBroker}; }
    IPrefStore *configManager() const { return configMan; }
    // The configuration page, while there is one.
    TConfiguracionModuloForm *configPage() const;
    void setLoggingProc(TLoggingProc Proc) { loggingProc = Proc; }

protected:
    TEntityBroker *localEBroker = nullptr;
    TDEFormBroker *localFBroker = nullptr;
    TDEReportBroker *localRBroker = nullptr;
    IPrefStore *configMan = nullptr;
    // The module's configuration page, made by the subclass in PublishClasses.
    QPointer<QWidget> configForm;
    TLoggingProc loggingProc;

private:
    // Walks the menu pairs (module class, host class of the same name and no higher version);
    // answers the module class of pair Index, or the pair count through Count.
    const TDataEntityClass *menuPair(int Index, int *Count);
    bool m_attached = false;
};

// The path of the file the kit is compiled into (the module's, not the program's).
QString moduleFileName();
