#pragma once

#include "entity/EntityTypes.h"
#include "visual/tarsine_global.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace tolvana::ui {
class Action;
class ActionList;
} // namespace tolvana::ui

// The settings page of a module. Standing alone it is a small modal window with its own
// "&Aceptar" and "&Cancelar"; docked, it is one tab of the shell's configuration dialog, whose
// buttons then run this page's two actions. A module derives its page from this class, puts its
// controls into clientArea() and supplies LoadConfig and SaveConfig.
//
// It is a plain widget, not a dialog: a dialog inside a tab would still close itself on Esc.
// GUI thread only.
class TARSINE_EXPORT TConfiguracionModuloForm : public QWidget
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit TConfiguracionModuloForm(QWidget *parent = nullptr);
    ~TConfiguracionModuloForm() override;

    // ---- Components
    QWidget *Panel1;
    QPushButton *Button1;
    QPushButton *Button2;
    tolvana::ui::ActionList *ActionList1;
    tolvana::ui::Action *AAceptar;
    tolvana::ui::Action *ACancelar;
    // Where a page's own controls go: everything left of the button panel.
    QWidget *clientArea() const { return FClient; }

    // ---- Properties
    // Not owned: the shell's store outlives every page. Setting a store loads the page from it,
    // every time; nil loads nothing.
    IPrefStore *PrefStore() const { return FPrefS; }
    void setPrefs(IPrefStore *Store);
    TNotifyEvent NeedToShow() const { return FNeedShow; }
    void setNeedToShow(TNotifyEvent Handler) { FNeedShow = std::move(Handler); }
    // True from the first docking on, also after DoUnDockConfig.
    bool Docked() const { return GetDocked(); }
    static double GetVersion() { return 1.0; }
    double Version() const { return GetVersion(); }
    // What the page's actions and ShowMe recorded last (mrNone until one of them did).
    int showResult() const { return FShowResult; }

    // ---- Operations
    virtual void LoadConfig() = 0;
    virtual void SaveConfig() = 0;
    // Puts the page into Host (a tab widget takes it as its last tab, captioned with the page's
    // title; any other widget takes it into its layout) with its button panel hidden. A page
    // docked elsewhere leaves its old host first.
    virtual void DoDockConfig(QWidget *Host);
    // Hides the page and shows its button panel again; the page stays in its host.
    virtual void DoUnDockConfig();
    // Brings the page up and answers mrOk when it was accepted, else mrCancel. Alone it shows
    // modally; docked it asks NeedToShow to show it, or else shows the window it lies in.
    virtual int ShowMe();

    // The actions' handlers. OK is recorded before saving, so a save that throws still leaves it;
    // the failure goes to whoever ran the action.
    virtual void AAceptarExecute(QObject *Sender);
    virtual void ACancelarExecute(QObject *Sender);

protected:
    bool GetDocked() const { return !FHost.isNull(); }
    void keyPressEvent(QKeyEvent *event) override;

    IPrefStore *FPrefS = nullptr;

private:
    void runButton(tolvana::ui::Action *Action, int Result);

    QWidget *FClient;
    int FShowResult = 0;
    TNotifyEvent FNeedShow;
    QPointer<QWidget> FHost;
};
