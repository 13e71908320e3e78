/* The functions every module file exports, by these names, and what host and module hand each
   other through them. Host and modules are built by one toolchain against one Qt, so C++ types
   cross the boundary; no exception does: Attach answers false and writes the failure's text. */
#pragma once

class QAction;
class QString;
class QWidget;
class IPrefStore;
class TEntityBroker;
class TDEFormBroker;
class TDEReportBroker;

// The start-up status window as modules see it: a line of text they may write while attaching.
class IStatusText
{
public:
    virtual void setEstatus(const QString &Text) = 0;

protected:
    ~IStatusText() = default;
};

// The host's logging routine: code plus the object it runs on, passed by value.
struct TLoggingProc
{
    void (*code)(void *object, const QString &data) = nullptr;
    void *object = nullptr;
};

extern "C" {
typedef bool (*TAttachProc)(TEntityBroker *EBroker, TDEFormBroker *FBroker,
                            TDEReportBroker *RBroker, IStatusText *Estatus, IPrefStore *Prefs,
                            QString *Error);
typedef void (*TDetachProc)();
typedef void (*TSetMenuActionProc)(int Index, QAction *Action);
typedef void (*TMenuPathProc)(const QString *Category, QString *Path);
typedef void (*TSetLoggingProcProc)(TLoggingProc Proc);
typedef void (*TModuleNameProc)(QString *Name);
typedef int (*TMenuCountProc)();
typedef bool (*THasConfigFormProc)();
typedef void (*TSetConfigFormProc)(QWidget *Parent);
typedef void (*TUnSetConfigFormProc)(QWidget *Parent);
typedef void (*TEjecutarProc)();
}
