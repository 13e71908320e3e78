#include "modkit/ZerboExtension.h"

#include "entity/EntityBroker.h"
#include "platform/net/ModuleMetadata.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/config/ConfiguracionModuloForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <dlfcn.h>

using tolvana::ui::Application;

TZerboExtension::TZerboExtension() = default;

TZerboExtension::~TZerboExtension() = default;

void TZerboExtension::detach()
{
    // A module whose attach never got as far as taking its brokers has nothing to give back: its
    // empty fields must not become the globals.
    if (!m_attached)
        return;
    m_attached = false;
    try {
        UnpublishClasses();
    } catch (...) {
    }
    if (!Application::isBeingDestroyed()) {
        try {
            RegisterClasses(false);
        } catch (...) {
        }
    }
}

void TZerboExtension::attach(TEntityBroker *EBroker, TDEFormBroker *FBroker,
                             TDEReportBroker *RBroker, IStatusText *Estatus, IPrefStore *Prefs)
{
    RegisterClasses(true);
    SetUpBrokers(EBroker, FBroker, RBroker, Estatus);
    PublishClasses(Estatus, Prefs);
    // A page made without a store loads from the host's; one given its own keeps it.
    if (auto *page = configPage(); page && !page->PrefStore())
        page->setPrefs(Prefs);
}

TConfiguracionModuloForm *TZerboExtension::configPage() const
{
    return qobject_cast<TConfiguracionModuloForm *>(configForm.data());
}

void TZerboExtension::SetUpBrokers(TEntityBroker *EBroker, TDEFormBroker *FBroker,
                                   TDEReportBroker *RBroker, IStatusText *Estatus)
{
    Q_UNUSED(Estatus)
    // Host and modules share one application object, so its exception handler is the host's
    // already.
    const BrokerSet fresh = currentBrokers();
    localEBroker = fresh.entity;
    localFBroker = fresh.form;
    localRBroker = fresh.report;
    m_attached = true;
    installBrokers({EBroker, FBroker, RBroker});
}

void TZerboExtension::PublishClasses(IStatusText *Estatus, IPrefStore *Prefs)
{
    if (Estatus)
        Estatus->setEstatus(QStringLiteral("Configurando aplicación.."));
    publishClasses(localBrokers(), currentBrokers());
    configMan = Prefs;
}

void TZerboExtension::UnpublishClasses()
{
    if (!Application::isBeingDestroyed()) {
        try {
            unpublishClasses(localBrokers(), currentBrokers());
        } catch (...) {
            // The classes not yet removed stay; the module's brokers come back all the same.
        }
    }
    installBrokers(localBrokers());
    localEBroker = nullptr;
    localFBroker = nullptr;
    localRBroker = nullptr;
    configMan = nullptr;
}

const TDataEntityClass *TZerboExtension::menuPair(int Index, int *Count)
{
    int pairs = 0;
    TEntityBroker *host = CurrentEntityBroker();
    if (!localEBroker || !host)
        return nullptr;
    for (int i = 0; i < localEBroker->ClassCount(); ++i) {
        const TDataEntityClass *own = localEBroker->GetClass(i);
        if (IsMenuExcluded(*own))
            continue;
        const int ownVersion = TDataEntityClass::versionTenths(own->Version());
        for (int j = 0; j < host->ClassCount(); ++j) {
            const TDataEntityClass *held = host->GetClass(j);
            if (held->Clase() != own->Clase() ||
                TDataEntityClass::versionTenths(held->Version()) > ownVersion)
                continue;
            if (pairs == Index && !Count)
                return own;
            ++pairs;
        }
    }
    if (Count)
        *Count = pairs;
    return nullptr;
}

int TZerboExtension::MenuCount()
{
    int count = 0;
    menuPair(-1, &count);
    return count;
}

void TZerboExtension::SetMenuAction(int Index, QAction *Action)
{
    if (Index < 0 || !Action)
        return;
    if (const TDataEntityClass *c = menuPair(Index, nullptr)) {
        Action->setText(c->Nombre(true));
        Action->setData(c->Clase());
        Action->setProperty("Category", c->Clase());
    }
}

void TZerboExtension::MenuPath(const QString &Category, QString &Path)
{
    Q_UNUSED(Category)
    Path.clear();
}

bool TZerboExtension::IsMenuExcluded(const TDataEntityClass &Class)
{
    // By name along the class chain: the validated entity may be compiled into several files.
    bool validated = false;
    for (const QMetaObject *m = Class.metaObject(); m; m = m->superClass())
        if (qstrcmp(m->className(), "TValidatedDataEntity") == 0) {
            validated = true;
            break;
        }
    if (!validated)
        return false;
    const auto *functions = dynamic_cast<const TValidatedEntityClass *>(&Class);
    return functions && functions->RequierePadre();
}

bool TZerboExtension::HasConfigForm()
{
    return configPage() != nullptr;
}

// The page's class lives in the shared Tarsine library, so host and module know the same one.
void TZerboExtension::SetConfigForm(QWidget *Parent)
{
    if (auto *page = configPage())
        page->DoDockConfig(Parent);
}

void TZerboExtension::UnSetConfigForm()
{
    if (auto *page = configPage())
        page->DoUnDockConfig();
}

void TZerboExtension::ejecutar() {}

void TZerboExtension::LogData(const QString &data)
{
    if (loggingProc.code)
        loggingProc.code(loggingProc.object, data);
}

void TZerboExtension::ModuleName(QString &Name)
{
    const QString file = moduleFileName();
    const auto metadata = tolvana::net::readModuleMetadata(file);
    if (!metadata) {
        Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        return;
    }
    if (!metadata->productName.isEmpty()) {
        Name = metadata->productName;
        return;
    }
    // Loaded through a descriptor, the library's name is a link to its file.
    const QFileInfo loaded(file);
    Name = loaded.isSymLink() ? QFileInfo(loaded.symLinkTarget()).fileName() : loaded.fileName();
}

QString moduleFileName()
{
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || !info.dli_fname)
        return QString();
    return QString::fromLocal8Bit(info.dli_fname);
}
