#pragma once

#include "entity/DataEntity.h"
#include "entity/EntityTypes.h"
#include "platform/ui/Colour.h"
#include "visual/tarsine_global.h"

#include <QKeyCombination>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class TDEGrid;
class TDEFrame;
class TEntityStatusBar;
class TFilBusFrame;
class TFormLookup;
class TFRBaseReport;
class IDESearch;
class TDEBaseForm;
class TChildFormData;

namespace tolvana::ui {
class Action;
class ActionList;
class ImageList;
} // namespace tolvana::ui

// The window in which the system shows and edits one entity: a browse grid with the filter and
// search panels above it, an editing panel of field controls beside it, and the entity's actions on
// a tool bar, a menu and a column of buttons. Every entity window of the modules derives from it.
//
// Made in two phases: construct it (the whole derived form in place), then `init()`, which runs
// the set-up that reaches the derived controls (`FormCreate`). `dispose()` unbinds it while the
// derived class is still whole; the destructor does it too for a window that was never disposed.
//
// Closing hides the window and keeps its entity, its child windows and its controls; windows are
// freed with the application. GUI thread only.
class TARSINE_EXPORT TDEBaseForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDEBaseForm(QWidget *parent = nullptr);
    ~TDEBaseForm() override;

    // Makes a window of a class and runs its set-up.
    template <typename Form> static Form *create()
    {
        auto *form = new Form();
        form->init();
        return form;
    }
    virtual void init();
    void dispose();

    static QString ClaseEntidad() { return QStringLiteral("Entidad"); }
    static double Version() { return 1.0; }
    // The class functions of this window's own class.
    virtual QString claseEntidad() const { return ClaseEntidad(); }
    virtual double version() const { return Version(); }
    // The entity name the window stands for: a plain window answers its entity's.
    QString Clase() const;

    TDataEntity *DataEntity() const { return FDataEntity; }
    virtual void SetDataEntity(TDataEntity *Entity);
    TEntityType FormType() const { return FFormKind; }
    void setFormType(TEntityType Kind) { FFormKind = Kind; }
    QString ShortCaption() const { return GetShortCaption(); }
    virtual QString GetShortCaption() const { return windowTitle(); }
    TDEBaseForm *ParentForm() const { return FParentForm; }
    void setParentForm(TDEBaseForm *Form) { FParentForm = Form; }

    // Picks a record: shows the window modally with "Seleccionar" offered; true when the user
    // selected one.
    bool DoSelect();
    // As DoSelect, starting an insert with these values (field and value by index) once shown.
    bool DoInsert(TFieldMatchList *Values);

    // ---- Preferences and visibility
    IPrefStore *PrefStore() const { return FPrefStore; }
    void SetPrefSave(IPrefStore *Store);
    virtual void SavePrefs();
    virtual void LoadPrefs();
    // The section the window's preferences go under: the same for every window of a class.
    virtual QString prefsSection() const;
    virtual bool GetMTBVisible(int Index) const;
    virtual void SetMTBVisible(int Index, bool Value);
    bool MenuVisible() const { return GetMTBVisible(1); }
    void setMenuVisible(bool Value) { SetMTBVisible(1, Value); }
    bool ToolbarVisible() const { return GetMTBVisible(2); }
    void setToolbarVisible(bool Value) { SetMTBVisible(2, Value); }
    bool ButtonsVisible() const { return GetMTBVisible(3); }
    void setButtonsVisible(bool Value) { SetMTBVisible(3, Value); }
    bool GetSearchVisible() const;
    void SetSearchVisible(bool Value);
    tolvana::ui::ImageList *GetImages() const { return FImages; }
    void SetImages(tolvana::ui::ImageList *Images);

    // The help file (a program or module file name) and topic F1 shows; none by default.
    QString HelpFile() const { return FHelpFile; }
    void setHelpFile(const QString &File) { FHelpFile = File; }
    int HelpContext() const { return FHelpContext; }
    void setHelpContext(int Context) { FHelpContext = Context; }

    // ---- Feedback
    tolvana::ui::Colour HighlightEditFields() const { return FHighlighting; }
    void SetHighlighting(tolvana::ui::Colour Color);
    virtual void SetFieldFocus(const QString &FieldName);
    virtual void UpdateStatus();
    // Focuses the first focusable leaf control inside Parent.
    static bool FocusFirst(QWidget *Parent);

    // ---- The field controls and panels (completed by the search and filter panels)
    const QList<QPointer<QWidget>> &DBControls() const { return FDBControls; }
    // The data field of a plain data control, the first one of a field frame; empty for
    // anything else.
    static QString getDataField(const QWidget *Control);
    QList<IDESearch *> GetFilterCtrlList() const;
    QList<IDESearch *> GetSearchCtrlList() const;
    const QList<TChildFormData *> &FormsActions() const { return FFormsActions; }
    // The action of the first child window standing for that entity name; nullptr when none.
    tolvana::ui::Action *getChildFormAction(const QString &Clase) const;
    // The lookup-window entries, one per lookup of the entity; getLForm is nullptr out of range.
    int getLFCount() const { return int(FLookups.size()); }
    TFormLookup *getLForm(int Index) const;
    QStringList &ShortCuts() { return FShortCuts; }

    // The window's key dispatch, in its fixed order; answers whether the key was taken. With
    // probe set nothing runs: it answers whether it would be taken.
    bool FormShortCut(QKeyCombination Key, bool Probe = false);

    // ---- Components
    TEntityStatusBar *StatusBar1;
    QWidget *Panel1;
    QAbstractButton *BAgregar, *BModificar, *BBorrar, *BAceptar, *BCancelar;
    QAbstractButton *BSeleccionar, *BSalir;
    QToolBar *ToolBar1;
    QToolButton *TBAgregar, *TBModificar, *TBBorrar, *TBAceptar, *TBCancelar, *TBOrdenar,
        *TBImprimir, *TBSeleccionar, *TBSalir;
    QWidget *Panel2;
    QWidget *PanelFiltrado;
    TFilBusFrame *PanelFiltrar;
    QWidget *FiltrosPanel;
    QWidget *PanelBusqueda;
    TFilBusFrame *PanelBuscar;
    QWidget *BuscadoresPanel;
    QLabel *Panel5;
    QSplitter *Splitter2;
    TDEGrid *DEGrid1;
    QScrollArea *ControlBox;
    QWidget *ControlPanel; // the scroll box's contents: the field controls' parent
    QMenuBar *MainMenu1;
    QAction *MIAgregar, *MIModificar, *MIBorrar, *MIAceptar, *MICancelar, *MIImprimir,
        *MISeleccionar, *MISalir;
    QMenu *MIOrdenar;
    tolvana::ui::ActionList *ActionList1;
    tolvana::ui::Action *ASalir, *ASeleccionar, *AInvalidos, *ABuscar, *AFiltrar, *APMFilBus,
        *AMostrarPrincipal;
    QMenu *PMOrdenar;
    QMenu *PMFilBus;
    QAction *Filtrar1, *ABuscar1, *PMImprimir;
    QTimer *FocusTimer;

    // Texts of the window.
    static const char *const RS_CANCELAR_Y_SALIR;
    static const char *const RS_FORM_ACTION_HINT;
    static const char *const RS_CLOSE_CHILD_WINDOWS;
    static const char *const RS_READ_ONLY;
    static const char *const RS_PARENT_FORM_ACCESS;
    static const char *const RS_ENTRAR_OPERACION;
    static const char *const RS_ESCAPAR_OPERACION;

public:
    // ---- Handlers (module windows chain to them)
    virtual void ActionsUpdate(tolvana::ui::Action &Action, bool &Handled);
    virtual void OrdenarExecute();
    virtual void DoFiltrar(QObject *Sender);
    virtual void DoBuscar(QObject *Sender);
    virtual void SetUpDBControls();
    virtual void DataSetChanged(TDataEntity *Sender);
    virtual void SortChanged(TDataEntity *Sender);
    virtual void Imprimir(TDataEntity *Sender);
    virtual void SetUpReport();
    virtual void ArrangeControls();
    virtual void HideFilter(const QString &FieldName);
    virtual void HideSearcher(const QString &FieldName);
    virtual void SetSearchLookupData(QWidget *Frame);
    // Ctrl+Shift+F8 and Ctrl+Shift+F7 toggle the filter and search panels; answers whether the
    // key was one of them and did so.
    virtual bool ExpandCollapse(QKeyCombination ShortCut, bool Probe = false);
    virtual void DoReturn(TDEFrame *Sender);
    virtual void DoEscape(TDEFrame *Sender);
    virtual void SetDEGridColumns(TDataEntity *Entity);
    void HideSF(const QList<IDESearch *> &List, const QString &FieldName);
    virtual void SetControlColor(QWidget *Control, tolvana::ui::Colour Color);
    void ControlBoxResize();
    void FocusTimerTimer();
    void AInvalidosUpdate();
    void AInvalidosExecute();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormActivate();
    virtual void FormDeactivate();
    virtual void FormHide();
    virtual bool FormCloseQuery();
    virtual void FormClose();
    virtual void FormDestroy();

    QPointer<TDEBaseForm> FParentForm;
    TFRBaseReport *FReporte = nullptr;
    QStringList FShortCuts;
    int FRepCount = 0;
    QList<QPointer<QWidget>> FDBControls;
    QList<TFormLookup *> FLookups;

private:
    void buildLayout();
    void buildActions();
    void buildMenus();
    void unbind();
    void linkEntityActions(TDataEntity *Entity);
    void buildSortMenus();
    void buildParentAction();
    void buildChildWindows();
    void copyPanelMenuIntoSortMenu();
    void bindSearchControls();
    void freeChildEntries();
    void buildLookupEntries();
    void freeLookupEntries();
    void showHiddenSearchControls();
    void showRecordedChildren();
    void runPendingInsert();
    bool isOnParentChain(const QString &Clase) const;
    bool executeAction(tolvana::ui::Action *Action, bool Probe);
    void hookHighlight(QWidget *Control, bool Hook);
    QWidget *dbControlHolding(QWidget *Widget) const;
    void focusChanged(QWidget *Old, QWidget *Now);
    void splitterMoved();
    void panelActionUpdate(tolvana::ui::Action &Action, TFilBusFrame *Header, QWidget *Panel);
    void panelActionExecute(tolvana::ui::Action &Action, QWidget *Panel, QWidget *Controls);
    void setControlWidth(int Width);
    int controlWidth() const;

    QPointer<TDataEntity> FDataEntity;
    tolvana::ui::ActionList::UpdateHandler FOldActionsUpdate;
    IPrefStore *FPrefStore = nullptr;
    QPointer<QWidget> FFocusable;
    QList<TChildFormData *> FFormsActions;
    TEntityType FFormKind = etMain;
    tolvana::ui::Colour FLastHighlight = tolvana::ui::Colour::none();
    tolvana::ui::Colour FLastControlColor = tolvana::ui::Colour::none();
    tolvana::ui::Colour FHighlighting = tolvana::ui::Colour::none();
    QString FHelpFile;
    int FHelpContext = 0;
    tolvana::ui::Action *FParentAction = nullptr;
    QList<QAction *> FParentItems; // its separator and item in the panel menu
    QList<QAction *> FChildItems;  // the child windows' separator and items in the panel menu
    int FPrevGridWidth = 0;
    int FGridWidthBefore = 0; // the grid's width when the resize under way began
    bool FGridResized = false;
    // The editing panel's width before the window was maximized, given back when it is restored
    // (the grid would otherwise be left a strip); -1 when there is none to give back.
    int FNormalControlWidth = -1;
    bool FBackFromMaximized = false;
    bool FInClose = false;
    bool FInMTBVisible = false;
    TFieldMatchList *FInInsert = nullptr;
    bool FCaptionFromEntity = false;
    bool FInitialized = false;
    bool FPlaced = false; // a saved size and position, or the first showing, placed it
    bool FDisposed = false;
    bool FActive = false;
    QList<QPointer<QWidget>> FHooked;
    // The search and filter controls hidden for the bound entity, shown again on unbinding.
    struct HiddenSearchControl
    {
        QPointer<QWidget> Control;
        QPointer<QWidget> Hidden; // what was hidden (the control or its frame); none if already
        QPointer<TFilBusFrame> Header;
        int Height; // by how much its header's maximum was lowered
    };
    QList<HiddenSearchControl> FHiddenSF;
    QList<QPointer<QWidget>> FGenerated; // the frames made for the bound entity's fields
    bool FGridColumnsGenerated = false;
    tolvana::ui::ImageList *FImages = nullptr;
    int FControlWidth = 185;
};
