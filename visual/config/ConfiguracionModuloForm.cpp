/*
 * Builds a module's settings page in code and runs it as a window of its own or inside a host
 * widget. Both buttons go through runButton, which runs the action and closes the page only when
 * the page itself is shown modally. FShowResult carries the answer from the action handlers to
 * ShowMe, while FHost, set by DoDockConfig, decides which way ShowMe and the keys take.
 */
#include "visual/config/ConfiguracionModuloForm.h"

#include "entity/Dialogo.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ModalRunner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

namespace {

using tolvana::ui::ModalResult;

QPushButton *makeButton(QWidget *panel, tolvana::ui::Action *action, int top)
{
    auto *button = new QPushButton(action->caption(), panel);
    button->setGeometry(8, top, 75, 25);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TConfiguracionModuloForm::TConfiguracionModuloForm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Configuración"));
    // Standing alone it is a dialog; a parent given at creation does not make it a child control.
    setWindowFlag(Qt::Dialog);
    resize(331, 271);

    ActionList1 = new tolvana::ui::ActionList(this);
    AAceptar = new tolvana::ui::Action(QStringLiteral("&Aceptar"), ActionList1);
    AAceptar->setObjectName(QStringLiteral("AAceptar"));
    AAceptar->onExecute = [this](tolvana::ui::Action &) { AAceptarExecute(AAceptar); };
    ACancelar = new tolvana::ui::Action(QStringLiteral("&Cancelar"), ActionList1);
    ACancelar->setObjectName(QStringLiteral("ACancelar"));
    ACancelar->onExecute = [this](tolvana::ui::Action &) { ACancelarExecute(ACancelar); };

    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("clientArea"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(89);
    Button1 = makeButton(Panel1, AAceptar, 6);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = makeButton(Panel1, ACancelar, 38);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, [this] { runButton(AAceptar, mrOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { runButton(ACancelar, mrCancel); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FClient, 1);
    layout->addWidget(Panel1);
}

TConfiguracionModuloForm::~TConfiguracionModuloForm() = default;

// LoadConfig is pure virtual and runs at once, so a store may be set only after the derived page
// has built its controls.
void TConfiguracionModuloForm::setPrefs(IPrefStore *Store)
{
    FPrefS = Store;
    if (FPrefS)
        LoadConfig();
}

void TConfiguracionModuloForm::runButton(tolvana::ui::Action *Action, int Result)
{
    // When execute answers false the window stays open.
    if (!Action->execute())
        return;
    if (tolvana::ui::isShownModal(this))
        tolvana::ui::setModalResult(this, ModalResult(Result));
}

void TConfiguracionModuloForm::DoDockConfig(QWidget *Host)
{
    if (!Host)
        return;
    Panel1->hide();
    // The old tab goes before FHost changes, since the old host is unknown afterwards. Docking
    // again into the same tab widget keeps the tab where it is.
    if (auto *old = qobject_cast<QTabWidget *>(FHost.data()); old && old != Host) {
        const int index = old->indexOf(this);
        if (index >= 0)
            old->removeTab(index);
    }
    FHost = Host;
    if (auto *tabs = qobject_cast<QTabWidget *>(Host)) {
        if (tabs->indexOf(this) < 0)
            tabs->addTab(this, windowTitle());
        // The tab widget shows the page when its tab is chosen; shown now it would lie over the
        // tab that is.
        setVisible(tabs->currentWidget() == this);
        return;
    }
    // Qt::Widget drops the dialog flag set in the constructor, which makes the page a child
    // control. setParent also hides the page, hence the show below.
    setParent(Host, Qt::Widget);
    if (QLayout *layout = Host->layout())
        layout->addWidget(this);
    show();
}

void TConfiguracionModuloForm::DoUnDockConfig()
{
    Panel1->show();
    hide();
}

int TConfiguracionModuloForm::ShowMe()
{
    if (!Docked()) {
        FShowResult = int(tolvana::ui::showModal(this));
        // ShowMe answers only mrOk or mrCancel, so a window closed without a result counts as
        // cancelled.
        if (FShowResult == mrNone)
            FShowResult = mrCancel;
        return FShowResult;
    }
    // Reset first, so that an mrOk left from an earlier showing is not answered when nobody
    // accepts this time.
    FShowResult = mrCancel;
    if (FNeedShow) {
        FNeedShow(this);
    } else if (QWidget *form = window(); form != this && !form->isVisible()) {
        tolvana::ui::showModal(form);
    }
    return FShowResult;
}

void TConfiguracionModuloForm::AAceptarExecute(QObject *Sender)
{
    Q_UNUSED(Sender)
    FShowResult = mrOk;
    SaveConfig();
}

void TConfiguracionModuloForm::ACancelarExecute(QObject *Sender)
{
    Q_UNUSED(Sender)
    FShowResult = mrCancel;
}

void TConfiguracionModuloForm::keyPressEvent(QKeyEvent *event)
{
    // Docked, Enter and Esc belong to the dialog around the page.
    if (!Docked() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The mask above ignores the keypad flag, which Qt sets for the numeric Enter; with Shift,
        // Ctrl or Alt held the key goes on to QWidget.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Button1->click();
            return;
        case Qt::Key_Escape:
            Button2->click();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}
