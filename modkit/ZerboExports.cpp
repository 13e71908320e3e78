#include "modkit/ZerboExports.h"

#include "platform/sys/Error.h"

#include <QString>
#include <exception>

#define ZERBO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Constant-initialised, so it is empty before any of the module's own initialisers run.
TZerboExtension *g_extension = nullptr;
} // namespace

TZerboExtension *zerboExtension()
{
    return g_extension;
}

void setZerboExtension(TZerboExtension *Extension)
{
    g_extension = Extension;
}

ZERBO_EXPORT bool Attach(TEntityBroker *EBroker, TDEFormBroker *FBroker, TDEReportBroker *RBroker,
                         IStatusText *Estatus, IPrefStore *Prefs, QString *Error)
{
    try {
        if (!g_extension)
            throw tolvana::sys::Error(
                QStringLiteral("No se ha construido un descendiente de ZerboExtension"));
        g_extension->attach(EBroker, FBroker, RBroker, Estatus, Prefs);
        return true;
    } catch (const std::exception &e) {
        if (Error)
            *Error = QString::fromUtf8(e.what());
    } catch (...) {
        if (Error)
            *Error = QStringLiteral("Excepción desconocida");
    }
    return false;
}

ZERBO_EXPORT void Detach()
{
    TZerboExtension *extension = g_extension;
    g_extension = nullptr;
    if (!extension)
        return;
    try {
        extension->detach();
    } catch (...) {
    }
    delete extension;
}

ZERBO_EXPORT void SetMenuAction(int Index, QAction *Action)
{
    if (g_extension)
        g_extension->SetMenuAction(Index, Action);
}

ZERBO_EXPORT void MenuPath(const QString *Category, QString *Path)
{
    if (!Path)
        return;
    Path->clear();
    if (g_extension && Category)
        g_extension->MenuPath(*Category, *Path);
}

ZERBO_EXPORT void SetLoggingProc(TLoggingProc Proc)
{
    if (g_extension)
        g_extension->setLoggingProc(Proc);
}

ZERBO_EXPORT void ModuleName(QString *Name)
{
    if (!Name)
        return;
    Name->clear();
    if (g_extension)
        g_extension->ModuleName(*Name);
}

ZERBO_EXPORT int MenuCount()
{
    return g_extension ? g_extension->MenuCount() : 0;
}

ZERBO_EXPORT bool HasConfigForm()
{
    return g_extension && g_extension->HasConfigForm();
}

ZERBO_EXPORT void SetConfigForm(QWidget *Parent)
{
    if (g_extension)
        g_extension->SetConfigForm(Parent);
}

ZERBO_EXPORT void UnSetConfigForm(QWidget *Parent)
{
    Q_UNUSED(Parent)
    if (g_extension)
        g_extension->UnSetConfigForm();
}

ZERBO_EXPORT void ejecutar()
{
    if (g_extension)
        g_extension->ejecutar();
}
