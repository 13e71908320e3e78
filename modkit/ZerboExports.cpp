/*
 * Carries the host's calls over the module's C boundary to one extension object, held in a pointer
 * that all the functions share. The pointer is filled while the library loads, Attach gives the
 * object the host's brokers, later calls pass straight to it, and Detach empties the pointer and
 * frees it. A failure in the making is kept as text and surfaces at Attach. With no extension,
 * queries answer empty, zero or false and actions do nothing.
 */
#include "modkit/ZerboExports.h"

#include "platform/sys/Error.h"

#include <QString>
#include <cstdio>
#include <exception>

#define ZERBO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Constant-initialised, so it is empty before any of the module's own initialisers run.
TZerboExtension *g_extension = nullptr;

// What the making of the extension threw, kept without allocating (the failure may be the lack
// of memory): whether it threw, and its text when it was a standard exception.
bool g_makingFailed = false;
char g_makingFailure[512] = {};
} // namespace

TZerboExtension *zerboExtension()
{
    return g_extension;
}

void setZerboExtension(TZerboExtension *Extension)
{
    g_extension = Extension;
}

void makeZerboExtension(TZerboExtension *(*Make)()) noexcept
{
    try {
        g_extension = Make();
    } catch (const std::exception &e) {
        g_makingFailed = true;
        // A text over 511 bytes loses its tail, but the buffer still ends in a zero.
        std::snprintf(g_makingFailure, sizeof g_makingFailure, "%s", e.what());
    } catch (...) {
        g_makingFailed = true;
    }
}

ZERBO_EXPORT bool Attach(TEntityBroker *EBroker, TDEFormBroker *FBroker, TDEReportBroker *RBroker,
                         IStatusText *Estatus, IPrefStore *Prefs, QString *Error)
{
    try {
        // The module's start-up failed: as if its attach had thrown the same.
        if (g_makingFailed)
            throw tolvana::sys::Error(g_makingFailure[0] ? QString::fromUtf8(g_makingFailure)
                                                         : QStringLiteral("Excepción desconocida"));
        if (!g_extension)
            throw tolvana::sys::Error(
                QStringLiteral("No se ha construido un descendiente de ZerboExtension"));
        // When attach throws, the extension stays in place, so a later Detach can still give back
        // brokers it had already taken.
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
    // Emptied before detach runs, so a call made meanwhile finds no extension and a second Detach
    // returns at once.
    g_extension = nullptr;
    if (!extension)
        return;
    try {
        extension->detach();
    } catch (...) {
    }
    // Reached even when detach threw, so the extension is freed either way.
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
    // Cleared first, so the host does not read its old text when there is no extension or
    // category.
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
