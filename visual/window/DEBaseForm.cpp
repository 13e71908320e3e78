/*
 * Puts together the fixed parts of an entity window and takes them down again. The constructor
 * makes the actions, then the widgets, then the menus, since buttons and menu entries are linked
 * to actions that must exist by then. Handlers capture the window and read its members when they
 * run, so they can name widgets that are made later. init() wires the filter and search controls
 * to DoFiltrar and DoBuscar, and dispose() unbinds the entity; each does its work once.
 * FDataEntity may be null at any time, so the handlers here that read it test it first.
 */
#include "visual/window/DEBaseForm.h"

#include "entity/DEGrid.h"
#include "frames/DEFrame.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionLink.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ModalRunner.h"
#include "platform/ui/ShortcutDispatcher.h"
#include "platform/ui/WindowRegistry.h"
#include "visual/report/FRBaseReport.h"
#include "visual/search/DESearch.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/EntityStatusBar.h"
#include "visual/window/FormLookup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using tolvana::ui::Action;
using tolvana::ui::ActionList;

// These literals hold letters such as ó and ¿, which take two bytes each in UTF-8. Convert them
// with fromUtf8; the fromLatin1 used below for object names would turn each such letter into two.
const char *const TDEBaseForm::RS_CANCELAR_Y_SALIR =
    "Se encuentra realizando una operación.¿Desea Cancelarla y Salir?";
// %1 is the place for QString::arg to put the name in.
const char *const TDEBaseForm::RS_FORM_ACTION_HINT = "Muestra la pantalla correspondiente a %1";
const char *const TDEBaseForm::RS_CLOSE_CHILD_WINDOWS = "¿Desea cerrar las pantallas relacionadas?";
const char *const TDEBaseForm::RS_READ_ONLY = "SOLO LECTURA";
const char *const TDEBaseForm::RS_PARENT_FORM_ACCESS = "Pantalla padre";
const char *const TDEBaseForm::RS_ENTRAR_OPERACION = "¿Aceptar los cambios?";
const char *const TDEBaseForm::RS_ESCAPAR_OPERACION = "¿Cancelar los cambios?";

TDEBaseForm::TDEBaseForm(QWidget *parent) : QMainWindow(parent)
{
    // The component name carries a number when another window of the class has it already; the
    // design caption is the bare name, so a plain window still takes its entity's name.
    setObjectName(tolvana::ui::uniqueComponentName(QStringLiteral("DEBaseForm")));
    tolvana::ui::registerComponent(this);
    setWindowTitle(QStringLiteral("DEBaseForm"));
    // Qt ends the program when the last window that counts for quitting is closed. Entity windows
    // are left out of that count, so closing one does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Room for the grid and the editing panel with whole captions and values.
    resize(800, 560);

    buildActions();
    buildLayout();
    // Must follow buildLayout, because the sort menu is hung on TBOrdenar, a button made there.
    buildMenus();

    // The timer is only prepared here, with a 250 ms period; the constructor does not start it.
    FocusTimer = new QTimer(this);
    FocusTimer->setObjectName(QStringLiteral("FocusTimer"));
    FocusTimer->setInterval(250);
    connect(FocusTimer, &QTimer::timeout, this, [this] { FocusTimerTimer(); });
    // The signal is the application's, so focus moves in other windows arrive here too. Qt would
    // drop this connection only in the QObject destructor, after this class's members are gone,
    // which is why the destructor cuts it by hand.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *old, QWidget *now) { focusChanged(old, now); });

    // With probe set, FormShortCut only answers whether it would take the key and runs nothing.
    // The handler holds a bare pointer to the window, so it has to be replaced before the window
    // goes.
    tolvana::ui::ShortcutDispatcher::instance().setWindowDispatch(
        this, [this](QKeyCombination key, bool probe) { return FormShortCut(key, probe); });
    // An edit counts as under way while the entity's cancel action is available; with no entity
    // bound the answer is false.
    tolvana::ui::ShortcutDispatcher::instance().setEditingPredicate(
        this, [this] { return FDataEntity && FDataEntity->ActionUpdate(FDataEntity->ACancelar); });
}

TDEBaseForm::~TDEBaseForm()
{
    // Qt still closes and hides the window after this body: nothing of the application may call
    // back into the part of it that is gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    FocusTimer->stop();
    // Does nothing if dispose() has already run. When this is the first call, the derived part is
    // already destroyed and the virtual call inside reaches this class's own FormDestroy, not an
    // override. A window whose class overrides FormDestroy therefore has to be disposed before it
    // is deleted.
    dispose();
    // The member is nulled before the report is deleted, so code reached from the report's
    // destructor finds no report instead of a dying one.
    delete std::exchange(FReporte, nullptr);
    freeChildEntries();
    freeLookupEntries();
    tolvana::ui::ShortcutDispatcher::instance().setWindowDispatch(this, {});
}

void TDEBaseForm::init()
{
    // FormCreate is virtual and reaches controls of the derived form, so it cannot run from the
    // constructor, where the derived part does not exist yet. A repeated call returns here.
    if (FInitialized)
        return;
    FInitialized = true;
    FormCreate();
}

void TDEBaseForm::dispose()
{
    if (FDisposed)
        return;
    // Set before FormDestroy, so a call that comes back here during the unbinding returns at once
    // instead of unbinding twice.
    FDisposed = true;
    FormDestroy();
}

QString TDEBaseForm::Clase() const
{
    // The default name "Entidad" means that the class does not name an entity of its own. A window
    // answering "Entidad" gives the bound entity's name, or "Entidad" when none is bound; a class
    // that overrides claseEntidad with another name gets that name whatever is bound.
    const QString s = claseEntidad();
    if (s == ClaseEntidad() && FDataEntity)
        return FDataEntity->clase();
    return s;
}

QString TDEBaseForm::prefsSection() const
{
    // The name comes from Qt's meta-object, so a derived class without Q_OBJECT answers its
    // nearest ancestor's name and shares that section. One leading T is dropped: "TDEBaseForm"
    // gives "DEBaseForm". Renaming a window class moves it to another section.
    QString name = QString::fromLatin1(metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

static QPushButton *columnButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(75, 25);
    // A click on a button leaves the focus in the field being edited, so typing goes on there.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

static QToolButton *toolButton(QToolBar *bar, const char *name)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

void TDEBaseForm::buildActions()
{
    ActionList1 = new ActionList(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // Each action is a child of the window and is freed with it. Adding it to ActionList1 puts it
    // under the list's shared onUpdate, set further down.
    auto make = [this](const char *name, const QString &caption, const QString &category,
                       QKeySequence shortcut) {
        auto *action = new Action(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setCategory(category);
        action->setShortcut(shortcut);
        ActionList1->addAction(action);
        return action;
    };
    const QString window = QStringLiteral("Window");
    ASalir = make("ASalir", QStringLiteral("Sa&lir"), window, QKeySequence(Qt::CTRL | Qt::Key_L));
    ASalir->setHint(QStringLiteral("Cierra la pantalla, cancelando cualquier operación en curso"));
    ASalir->setImageIndex(8);
    ASeleccionar = make("ASeleccionar", QStringLiteral("&Seleccionar"), window,
                        QKeySequence(Qt::CTRL | Qt::Key_S));
    ASeleccionar->setImageIndex(7);
    // Hidden in ordinary use; its update below also requires it to be visible, so it stays
    // disabled until the window is shown to pick a record.
    ASeleccionar->setVisible(false);
    AInvalidos = make("AInvalidos", QStringLiteral("No hay campos con contenido no válido"), window,
                      QKeySequence());
    AInvalidos->setVisible(false);
    ABuscar =
        make("ABuscar", QStringLiteral("B&uscar"), window, QKeySequence(Qt::CTRL | Qt::Key_F7));
    AFiltrar =
        make("AFiltrar", QStringLiteral("&Filtrar"), window, QKeySequence(Qt::CTRL | Qt::Key_F8));
    APMFilBus = make("APMFilBus", QStringLiteral("APMFilBus"), QStringLiteral("PopUp"),
                     QKeySequence(Qt::CTRL | Qt::Key_F6));
    APMFilBus->setEnabled(false);
    AMostrarPrincipal = make("AMostrarPrincipal", QStringLiteral("Mostrar Pantalla Principal"),
                             window, QKeySequence(Qt::CTRL | Qt::Key_F2));
    AMostrarPrincipal->setEnabled(false);
    AMostrarPrincipal->setVisible(false);

    ActionList1->onUpdate = [this](Action &action, bool &handled) {
        Q_UNUSED(handled)
        // The exit action is always on show, so its update carries the others that must follow
        // the entity on every idle moment.
        if (&action == ASalir) {
            // These updates may come back through this same handler, but for actions other than
            // ASalir, so the branch is not entered again and there is no endless loop.
            ABuscar->update();
            AFiltrar->update();
            AInvalidos->update();
        }
    };
    ASalir->onExecute = [this](Action &) {
        FInClose = true;
        // Shown modally, the result ends the showing through the close query; otherwise it
        // is only kept and the window closes.
        const bool modal = tolvana::ui::isShownModal(this);
        // The modal state is read before this line because setting the result may end the modal
        // showing, and a later test could then answer false and close the window a second time.
        // Shown modally, only the result No is set; shown normally, close() follows; already
        // hidden, the result is just kept.
        tolvana::ui::setModalResult(this, tolvana::ui::ModalResult::No);
        if (!modal && isVisible())
            close();
    };
    ASalir->onUpdate = [](Action &action) { action.setEnabled(true); };
    ASeleccionar->onExecute = [this](Action &) {
        tolvana::ui::setModalResult(this, tolvana::ui::ModalResult::Yes);
    };
    ASeleccionar->onUpdate = [this](Action &action) {
        // The tests go from left to right, so Source and Query are not touched without an entity.
        // A record can be picked only while browsing a set that has rows: an edit under way or an
        // empty grid disables the action.
        action.setEnabled(action.isVisible() && FDataEntity &&
                          FDataEntity->Source->state() == tolvana::data::DatasetState::Browse &&
                          !FDataEntity->Query->isEmpty());
    };
    AInvalidos->onUpdate = [this](Action &) { AInvalidosUpdate(); };
    AInvalidos->onExecute = [this](Action &) { AInvalidosExecute(); };
    ABuscar->onUpdate = [this](Action &a) { panelActionUpdate(a, PanelBuscar, PanelBusqueda); };
    ABuscar->onExecute = [this](Action &a) {
        panelActionExecute(a, PanelBusqueda, BuscadoresPanel);
    };
    AFiltrar->onUpdate = [this](Action &a) { panelActionUpdate(a, PanelFiltrar, PanelFiltrado); };
    AFiltrar->onExecute = [this](Action &a) { panelActionExecute(a, PanelFiltrado, FiltrosPanel); };
    APMFilBus->onExecute = [this](Action &) {
        // The menu is called by key here, so there is no click position to use; it opens at the
        // top left corner of the editing area.
        PMFilBus->popup(ControlBox->mapToGlobal(QPoint(0, 0)));
    };
    // With no entity bound the action is enabled; with one, it is enabled in each state other than
    // Browse, such as during an edit.
    APMFilBus->onUpdate = [this](Action &action) {
        // Off while browsing, where the grid's own menu serves.
        action.setEnabled(!FDataEntity ||
                          FDataEntity->Source->state() != tolvana::data::DatasetState::Browse);
    };
    AMostrarPrincipal->onUpdate = [this](Action &action) {
        // A modal window blocks input to the others, so bringing up the main window would be of no
        // use while this one is modal.
        action.setEnabled(isVisible() && !tolvana::ui::isShownModal(this));
    };
    AMostrarPrincipal->onExecute = [](Action &) {
        const QList<QWidget *> main = tolvana::ui::windowsInheriting("TTolvanaMainForm");
        if (main.isEmpty())
            return;
        // show() brings back a hidden window but does not lift one that is already visible behind
        // others; raise() and activateWindow() do that and give it the keyboard.
        main.first()->show();
        main.first()->raise();
        main.first()->activateWindow();
    };
}

void TDEBaseForm::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *panel2 = new QVBoxLayout(Panel2);
    panel2->setContentsMargins(0, 0, 0, 0);
    panel2->setSpacing(0);
    body->addWidget(Panel2, 1);

    // The last three parameters are references to the window's members, so each call fills in one
    // set: panel, header frame and controls area. The header frame does not know its controls area
    // until FormCreate joins the two.
    auto header = [this](const char *name, const char *frameName, const char *panelName,
                         const QString &caption, QWidget *&panel, TFilBusFrame *&frame,
                         QWidget *&controls) {
        panel = new QFrame(Panel2);
        panel->setObjectName(QString::fromLatin1(name));
        static_cast<QFrame *>(panel)->setFrameShape(QFrame::Box);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(1, 1, 1, 1);
        frame = new TFilBusFrame(panel);
        frame->setObjectName(QString::fromLatin1(frameName));
        frame->setFixedWidth(65);
        frame->StaticText1->setText(caption);
        QFont bold = frame->StaticText1->font();
        bold.setBold(true);
        frame->StaticText1->setFont(bold);
        row->addWidget(frame);
        controls = new QWidget(panel);
        controls->setObjectName(QString::fromLatin1(panelName));
        // A row of criteria fills the collapsed panel; expanded, the room is below it.
        auto *criteria = new QHBoxLayout(controls);
        criteria->setContentsMargins(2, 2, 2, 2);
        criteria->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(controls, 1);
        // One row of criteria collapsed, all of them expanded: the panel is 34 to 90 high.
        frame->setHeightConstraints(30, 86);
        panel->setFixedHeight(41);
        panel->hide();
    };
    header("PanelFiltrado", "PanelFiltrar", "FiltrosPanel", QStringLiteral("Filtrar"),
           PanelFiltrado, PanelFiltrar, FiltrosPanel);
    header("PanelBusqueda", "PanelBuscar", "BuscadoresPanel", QStringLiteral("Buscar"),
           PanelBusqueda, PanelBuscar, BuscadoresPanel);
    panel2->addWidget(PanelFiltrado);
    panel2->addWidget(PanelBusqueda);

    Panel5 = new QLabel(Panel2);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(21);
    Panel5->setFrameShape(QFrame::Panel);
    Panel5->setFrameShadow(QFrame::Sunken);
    Panel5->setAlignment(Qt::AlignCenter);
    Panel5->installEventFilter(this); // a click focuses the first invalid field
    Panel5->hide();
    panel2->addWidget(Panel5);

    Splitter2 = new QSplitter(Qt::Horizontal, Panel2);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    // Without this, dragging the splitter could shrink the grid or the editing panel to nothing.
    Splitter2->setChildrenCollapsible(false);
    DEGrid1 = new TDEGrid(Splitter2);
    DEGrid1->setObjectName(QStringLiteral("DEGrid1"));
    DEGrid1->setToolTip(QStringLiteral("Registros que cumplen los criterios de búsqueda"));
    DEGrid1->setStatusTip(DEGrid1->toolTip());
    DEGrid1->installEventFilter(this); // its width before a resize of the window
    DEGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area gives the click in its viewport's coordinates. Mapping it from the grid itself
    // would shift the menu by the size of the headers and the frame.
    connect(DEGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMOrdenar->popup(DEGrid1->viewport()->mapToGlobal(at)); });
    DEGrid1->setAction(ASeleccionar); // a double click selects, only in selection mode
    DEGrid1->setFollowsControls(false);
    ControlBox = new QScrollArea(Splitter2);
    ControlBox->setObjectName(QStringLiteral("ControlBox"));
    ControlBox->setFrameShape(QFrame::NoFrame);
    ControlBox->setWidgetResizable(true);
    ControlBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ControlBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMFilBus->popup(ControlBox->mapToGlobal(at)); });
    ControlPanel = new QWidget;
    ControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    auto *fields = new QVBoxLayout(ControlPanel);
    fields->setContentsMargins(2, 2, 2, 2);
    // The stretch takes up the spare height, so frames inserted before it stay packed at the top;
    // one appended after it would sink to the bottom.
    fields->addStretch();
    // The scroll area takes ownership of the panel, which is made without a parent. Qt needs the
    // panel's layout to be set before this call.
    ControlBox->setWidget(ControlPanel);
    // A frame that grows for the value it shows makes the panel wide enough again.
    ControlPanel->installEventFilter(this);
    Splitter2->addWidget(DEGrid1);
    Splitter2->addWidget(ControlBox);
    // The factors go by position, so both widgets must be in the splitter first. When the window
    // is resized, the grid at 0 takes the change in width and the editing panel at 1 tends to keep
    // its own.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
    panel2->addWidget(Splitter2, 1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(104);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMFilBus->popup(Panel1->mapToGlobal(at)); });
    auto *buttons = new QVBoxLayout(Panel1);
    // The side margins fit the fixed sizes: 104 less 14 on each side leaves 76, just enough for
    // buttons 75 wide. Change the three numbers together.
    buttons->setContentsMargins(14, 8, 14, 8);
    buttons->setSpacing(7);
    BAgregar = columnButton(Panel1, "BAgregar");
    BModificar = columnButton(Panel1, "BModificar");
    BBorrar = columnButton(Panel1, "BBorrar");
    BAceptar = columnButton(Panel1, "BAceptar");
    BCancelar = columnButton(Panel1, "BCancelar");
    BSeleccionar = columnButton(Panel1, "BSeleccionar");
    BSalir = columnButton(Panel1, "BSalir");
    buttons->addWidget(BAgregar);
    buttons->addWidget(BModificar);
    buttons->addWidget(BBorrar);
    buttons->addSpacing(16);
    buttons->addWidget(BAceptar);
    buttons->addWidget(BCancelar);
    buttons->addStretch();
    buttons->addWidget(BSeleccionar);
    buttons->addWidget(BSalir);
    // Only these two buttons are linked here, because their actions belong to the window. The
    // others act on the entity and have no action yet.
    tolvana::ui::linkAction(BSeleccionar, ASeleccionar);
    tolvana::ui::linkAction(BSalir, ASalir);
    body->addWidget(Panel1);

    StatusBar1 = new TEntityStatusBar(central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    setCentralWidget(central);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PMFilBus->popup(ToolBar1->mapToGlobal(at)); });
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    TBAgregar = toolButton(ToolBar1, "TBAgregar");
    TBModificar = toolButton(ToolBar1, "TBModificar");
    TBBorrar = toolButton(ToolBar1, "TBBorrar");
    ToolBar1->addSeparator();
    TBAceptar = toolButton(ToolBar1, "TBAceptar");
    TBCancelar = toolButton(ToolBar1, "TBCancelar");
    ToolBar1->addSeparator();
    TBOrdenar = toolButton(ToolBar1, "TBOrdenar");
    // The arrow opens the sort menu, while a click on the button itself stays a separate command.
    TBOrdenar->setPopupMode(QToolButton::MenuButtonPopup);
    TBImprimir = toolButton(ToolBar1, "TBImprimir");
    TBImprimir->hide();
    ToolBar1->addSeparator();
    TBSeleccionar = toolButton(ToolBar1, "TBSeleccionar");
    tolvana::ui::linkAction(TBSeleccionar, ASeleccionar);
    ToolBar1->addSeparator();
    TBSalir = toolButton(ToolBar1, "TBSalir");
    tolvana::ui::linkAction(TBSalir, ASalir);
    SetImages(tolvana::ui::standardActionImages());
}

void TDEBaseForm::buildMenus()
{
    PMOrdenar = new QMenu(this);
    PMOrdenar->setObjectName(QStringLiteral("PMOrdenar"));
    TBOrdenar->setMenu(PMOrdenar);

    PMFilBus = new QMenu(this);
    PMFilBus->setObjectName(QStringLiteral("PMFilBus"));
    // Made without a text, since an action is linked to the entry right below.
    Filtrar1 = PMFilBus->addAction(QString());
    Filtrar1->setObjectName(QStringLiteral("Filtrar1"));
    tolvana::ui::linkAction(Filtrar1, AFiltrar);
    ABuscar1 = PMFilBus->addAction(QString());
    ABuscar1->setObjectName(QStringLiteral("ABuscar1"));
    tolvana::ui::linkAction(ABuscar1, ABuscar);
    PMImprimir = PMFilBus->addAction(QString());
    PMImprimir->setObjectName(QStringLiteral("PMImprimir"));
    PMImprimir->setVisible(false);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Entries are parented to the menu bar and freed with it.
    auto item = [this](const char *name) {
        QAction *action = MainMenu1->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    MIAgregar = item("MIAgregar");
    MIModificar = item("MIModificar");
    MIBorrar = item("MIBorrar");
    MIAceptar = item("MIAceptar");
    MICancelar = item("MICancelar");
    MIOrdenar = new QMenu(QStringLiteral("&Ordenar"), MainMenu1);
    MIOrdenar->setObjectName(QStringLiteral("MIOrdenar"));
    MainMenu1->addMenu(MIOrdenar);
    MIImprimir = item("MIImprimir");
    MIImprimir->setVisible(false);
    MISeleccionar = item("MISeleccionar");
    tolvana::ui::linkAction(MISeleccionar, ASeleccionar);
    MISalir = item("MISalir");
    tolvana::ui::linkAction(MISalir, ASalir);
    // Unlinked entries stay out of sight until an entity gives them their actions.
    for (QAction *a : {MIAgregar, MIModificar, MIBorrar, MIAceptar, MICancelar})
        a->setVisible(false);
    // A submenu shows in the bar through its menuAction(), so that is what has to be hidden;
    // hiding the QMenu would only affect its popup.
    MIOrdenar->menuAction()->setVisible(false);
    setMenuBar(MainMenu1);
}

void TDEBaseForm::FormCreate()
{
    // The panels are attached before the loops, because the control lists are asked of these
    // header frames. Controls added to a panel after this point do not get a handler here.
    PanelFiltrar->SetControlsPanel(FiltrosPanel);
    PanelBuscar->SetControlsPanel(BuscadoresPanel);
    // The lambda calls the virtual DoFiltrar through the window, so a module window's override
    // receives the search. The same holds for DoBuscar below.
    for (IDESearch *control : GetFilterCtrlList())
        control->SetOnSearch([this](QObject *sender) { DoFiltrar(sender); });
    for (IDESearch *control : GetSearchCtrlList())
        control->SetOnSearch([this](QObject *sender) { DoBuscar(sender); });
}

void TDEBaseForm::FormDestroy()
{
    // Binding to no entity is how the window lets go of the current one. An override should still
    // chain to this, or the window stays bound.
    SetDataEntity(nullptr);
}

QList<IDESearch *> TDEBaseForm::GetFilterCtrlList() const
{
    // Nothing is kept here: the header frame is asked on each call, so the answer follows its
    // present controls.
    return PanelFiltrar->SearchControls();
}

QList<IDESearch *> TDEBaseForm::GetSearchCtrlList() const
{
    return PanelBuscar->SearchControls();
}
