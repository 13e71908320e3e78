/*
 * Runs the main window: its menus, the module windows opened from them, the error log and the
 * exit. A menu leaf carries a category and a tag, and the tag is the index of its window in
 * FForms; opening, reopening and closing all go from leaf to window this way. The exit takes two
 * passes through closeEvent(): the first asks, closes the module windows and stores what was open,
 * and a later one, once the close timer has run out, ends the program. m_closeAgreed and FDoClose
 * carry the state between them, and a refusal undoes the first pass.
 */
#include "shell/MainForm.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/ui/Application.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WhenExposed.h"
#include "shell/ErrorLog.h"
#include "shell/Estatus.h"
#include "shell/MenuBuilder.h"
#include "shell/ModuleData.h"
#include "shell/ModulePreloader.h"
#include "shell/RestoreSeam.h"
#include "visual/program/CloseQuery.h"
#include "visual/window/FormBroker.h"
#include "visual/window/HelpRequest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// A guarded pointer: it turns null by itself when the window is destroyed, so mainWindow() does
// not return a dangling one.
QPointer<TMainForm> g_mainWindow;

const QString sizePosKey = QStringLiteral("General/SizePos");
QString visibleKey(const QString &Category)
{
    return QStringLiteral("General/Visible/") + Category;
}
} // namespace

TMainForm *mainWindow()
{
    return g_mainWindow.data();
}

void setMainWindow(TMainForm *Form)
{
    g_mainWindow = Form;
}

TMainForm::TMainForm(TShellConfig *Config, TEntityDataBase *DataBase, ShellServices Services,
                     QWidget *parent)
    : QMainWindow(parent), m_config(Config), m_database(DataBase), m_services(std::move(Services))
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ServerInfo = new QTextEdit(central);
    ServerInfo->setReadOnly(true);
    layout->addWidget(ServerInfo, 1);
    StaticText1 = new QLabel(QStringLiteral("Iniciando"), central);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setAutoFillBackground(true);
    StaticText1->hide();
    layout->addWidget(StaticText1);
    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(false);

    Images = new tolvana::ui::ImageList(this);
    CloseTimer.setInterval(2000);
    CloseTimer.setSingleShot(true);
    // A coarse timer may fire some percent early or late; this one keeps to the millisecond as far
    // as the system can.
    CloseTimer.setTimerType(Qt::PreciseTimer);
    connect(&CloseTimer, &QTimer::timeout, this, [this] {
        CloseTimer.stop();
        FDoClose = true;
        // The timer can run out while a module window still asks its own question, before the exit
        // is agreed. Then only FDoClose is set, and closeEvent() goes straight through once the
        // answer is in.
        if (m_closeAgreed)
            close();
    });
    buildMenu();
    setUpHelp();
    // Needs buildMenu() first, which creates the action.
    AAbout->setText(getAcercaName());
    // Where the form places it until the user's own size and place are stored.
    resize(900, 600);
}

TMainForm::~TMainForm()
{
    stopNews();
    setHelpRequestHandler({});
    // The module windows go before the modules whose classes they show.
    FForms.clear();
    // Erasing from the front takes the modules down one by one in the container's order.
    while (!FModulos.empty())
        FModulos.erase(FModulos.begin());
    qApp->removeEventFilter(this);
    // The broker outlives the window: nothing of it may call into the window once it is gone.
    if (TEntityBroker *broker = CurrentEntityBroker(); broker && m_createHandlerSet)
        broker->setOnCreate({});
    // Clears the broker's pointer only while it is still this window's own: the list is a child of
    // the window and dies with it.
    if (FormBroker()->Images() == Images)
        FormBroker()->setImages(nullptr);
    if (FormBroker()->PrefStore() == m_config)
        FormBroker()->SetPrefStore(nullptr);
}

void TMainForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    m_sistemaMenu = new QMenu(QStringLiteral("&Sistema"), bar);
    m_sistema = m_sistemaMenu->menuAction();
    bar->addAction(m_sistema);
    AAbout = m_sistemaMenu->addAction(QStringLiteral("&Acerca de ..."));
    connect(AAbout, &QAction::triggered, this, &TMainForm::showAbout);
    m_ayuda = m_sistemaMenu->addMenu(QStringLiteral("A&yuda"));
    QAction *general = m_ayuda->addAction(QStringLiteral("&General"));
    general->setProperty("Tag", -1);
    connect(general, &QAction::triggered, this, [this] { HelpClick(-1); });
    m_sistemaMenu->addSeparator();
    QAction *informe = m_sistemaMenu->addAction(QStringLiteral("Abrir In&forme"));
    connect(informe, &QAction::triggered, this, [this] {
        if (m_services.openReport)
            m_services.openReport();
    });
    QAction *configuracion = m_sistemaMenu->addAction(QStringLiteral("&Configuración"));
    connect(configuracion, &QAction::triggered, this, &TMainForm::showConfiguration);
    m_sistemaMenu->addSeparator();
    ASalir = m_sistemaMenu->addAction(QStringLiteral("Sa&lir"));
    connect(ASalir, &QAction::triggered, this, &QWidget::close);
}

// ---------------------------------------------------------------- names

QString TMainForm::getAppName() const
{
    const QString title = tolvana::ui::Application::title();
    const qsizetype blank = title.indexOf(QLatin1Char(' '));
    // "Tolvana 1.0" gives "Tolvana"; a title without a blank gives an empty name.
    return blank < 0 ? QString() : title.left(blank);
}

QString TMainForm::getDBName() const
{
    // "Tolvana 1.0" becomes "tolvana10": lower case, with blanks and dots taken out.
    QString name = tolvana::ui::Application::title().toLower();
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char('.'));
    return name;
}

QString TMainForm::getAcercaName() const
{
    return QStringLiteral("Acerca de %1").arg(getAppName());
}

// ---------------------------------------------------------------- log and status

void TMainForm::logError(const QString &error, const std::exception *excepcion)
{
    // Without an exception the context is logged alone, with no second line.
    if (!excepcion) {
        logError(error);
        return;
    }
    QString message;
    // The program's own errors hand over their message as a QString; for others the bytes of
    // what() are read as UTF-8.
    if (const auto *own = dynamic_cast<const tolvana::sys::Error *>(excepcion))
        message = own->message();
    else
        message = QString::fromUtf8(excepcion->what());
    logError(exceptionLogText(error, message));
}

void TMainForm::logError(const QString &error)
{
    appendLogEntry(error, m_logFolder);
}

void TMainForm::AppExceptionHandler(const QString &Message)
{
    logError(exceptionLogText(FCurrModule, Message));
}

void TMainForm::SetApplicationStatus(TApplicationStatus Status)
{
    FAppStatus = Status;
    QPalette palette = StaticText1->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    QFont font = StaticText1->font();
    if (Status == asOk) {
        palette.setColor(QPalette::Window, Qt::green);
        font.setBold(false);
        StaticText1->setText(QStringLiteral("Validada"));
    } else {
        palette.setColor(QPalette::Window, Qt::yellow);
        font.setBold(true);
        StaticText1->setText(QStringLiteral("Cerrando.."));
    }
    StaticText1->setPalette(palette);
    StaticText1->setFont(font);
    // The label is seen only while closing; with asOk its text and colours are set but it stays
    // hidden.
    StaticText1->setVisible(Status != asOk);
}

// ---------------------------------------------------------------- module windows

void TMainForm::ExecuteModuleAction(QAction *Action)
{
    // Once the exit has begun no module window may open, or it would escape the closing that is
    // under way. restoreRunning() must therefore set asOk before it calls this.
    if (FAppStatus == asClosing || !Action)
        return;
    const tolvana::ui::WaitCursor busy;
    const QString category = actionCategory(Action);
    QWidget *window = windowOf(Action);
    if (!window) {
        window = m_services.newEntityWindow ? m_services.newEntityWindow(category) : nullptr;
        if (!window)
            return;
        FForms.append(window);
        // The tag is the window's index: the third window appended gets 2. Entries are not taken
        // out while the program runs, so earlier tags stay right.
        setActionTag(Action, static_cast<int>(FForms.size() - 1));
    }
    // Runs for a reused window too, so one that has lost its entity is bound again. Each service
    // may be empty: without a way to ask or to bind, the window is shown as it is.
    if (m_services.hasEntity && !m_services.hasEntity(window) && m_services.bindWindow) {
        TDataEntity *entity = EntityBroker()->getEntity(category, etMain);
        m_services.bindWindow(window, entity, m_config);
    }
    if (window->isVisible()) {
        // A minimised window still counts as visible, so the flag must be cleared for raise() to
        // bring it into sight.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
    } else {
        window->show();
    }
}

QWidget *TMainForm::windowOf(QAction *Action) const
{
    const int tag = actionTag(Action);
    // A tag outside the list means no window has been made for this action yet.
    return tag >= 0 && tag < FForms.size() ? FForms[tag].data() : nullptr;
}

QList<QAction *> TMainForm::moduleLeaves(QWidget *Level) const
{
    QList<QAction *> leaves;
    for (QAction *item : Level->actions()) {
        // The system menu holds no modules. Submenus are searched in depth, so the leaves come in
        // menu order, and an entry without a category is left out.
        if (item == m_sistema || item->isSeparator())
            continue;
        if (item->menu())
            leaves << moduleLeaves(item->menu());
        else if (!actionCategory(item).isEmpty())
            leaves << item;
    }
    return leaves;
}

QAction *TMainForm::findModuleAction(const QString &Category) const
{
    for (QAction *leaf : moduleLeaves(menuBar()))
        if (actionCategory(leaf) == Category)
            return leaf;
    return nullptr;
}

void TMainForm::RestoreOpenForms()
{
    QWidget *last = nullptr;
    for (QAction *leaf : moduleLeaves(menuBar())) {
        // CloseMenuForms() writes "1" for a window that was visible at exit; any other value, or
        // none, leaves it closed.
        if (m_config->getString(visibleKey(actionCategory(leaf))) != QLatin1String("1"))
            continue;
        leaf->trigger();
        if (QWidget *window = windowOf(leaf); window && window->isVisible())
            last = window;
    }
    // The user goes on in the window he opened last, as when he left.
    if (last) {
        last->raise();
        last->activateWindow();
    }
}

// ---------------------------------------------------------------- events

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown again after a restore from minimised is not a start: nothing reopens twice.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    restoreSizePos();
    // The window is put on the screen only after this event: the windows it reopens wait until
    // it is there, or the window manager would stack it above them all.
    tolvana::ui::whenExposed(this, [this] { RestoreOpenForms(); });
    startNews();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    StaticText1->update();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Control && (key->modifiers() & Qt::AltModifier)) {
            setFocus();
            activateWindow();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::restoreSizePos()
{
    const QStringList parts = m_config->getString(sizePosKey).split(QLatin1Char(','));
    // Splitting an empty string still gives one empty part, so the joined text is tested as well.
    // A value of commas alone also counts as nothing stored.
    if (parts.size() < 1 || parts.join(QString()).isEmpty())
        return;
    // The place is the window's own, inside its frame: the frame a window manager puts round it
    // is not known yet when the window is first shown, so a place that counted it would move the
    // window by the frame's height at every start.
    const QRect current = geometry();
    // The current geometry stands in for each number that is missing or unreadable: "40,x,800,600"
    // moves the left edge to 40 and sets the size, but keeps the top.
    int values[4] = {current.left(), current.top(), current.width(), current.height()};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].trimmed().toInt(&ok);
        if (ok)
            values[i] = value;
    }
    setGeometry(values[0], values[1], values[2], values[3]);
}

void TMainForm::saveSizePos()
{
    // Uses the inner geometry, as restoreSizePos() does, so a stored place comes back unchanged.
    const QPoint at = geometry().topLeft();
    try {
        m_config->saveString(
            sizePosKey,
            QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(width()).arg(height()));
    } catch (const std::exception &e) {
        // A failed save is logged and does not stop the exit.
        logError(QString(), &e);
    }
}

// ---------------------------------------------------------------- exit

bool TMainForm::CloseMenuForms(const QList<QAction *> &Leaves, QList<QAction *> &Closed,
                               QPointer<QWidget> &Refused)
{
    for (QAction *leaf : Leaves) {
        leaf->setEnabled(false);
        const QString key = visibleKey(actionCategory(leaf));
        // Stored as closed first and put back to "1" only when the window was visible, so a hidden
        // or never opened one does not return at the next start.
        m_config->saveString(key, QStringLiteral("0"));
        QWidget *window = windowOf(leaf);
        if (window && window->isVisible()) {
            window->close();
            // Still visible after close() means that the window refused.
            if (window->isVisible()) {
                // The user keeps this window: the rest stay as they are.
                m_config->saveString(key, QStringLiteral("1"));
                Refused = window;
                return false;
            }
            // Only windows really closed here are listed, so restoreRunning() does not open
            // others.
            Closed << leaf;
            m_config->saveString(key, QStringLiteral("1"));
        }
    }
    return true;
}

// A window that refused to close leaves the program as it was before the question: the windows
// closed on the way open again where they were, and the one that stayed comes to the front.
void TMainForm::restoreRunning(const QList<QAction *> &Reopen, QWidget *Refused)
{
    CloseTimer.stop();
    FDoClose = false;
    // Undoes the disabling at both levels: the top entries, the system menu among them, and then
    // each leaf that CloseMenuForms() reached.
    for (QAction *item : menuBar()->actions())
        item->setEnabled(true);
    for (QAction *leaf : moduleLeaves(menuBar()))
        leaf->setEnabled(true);
    setEnabled(true);
    // Must come before the reopening, since ExecuteModuleAction() does nothing while the status is
    // asClosing.
    SetApplicationStatus(asOk);
    for (QAction *leaf : Reopen)
        ExecuteModuleAction(leaf);
    if (Refused) {
        Refused->raise();
        Refused->activateWindow();
    }
}

bool TMainForm::CloseQueryAnswer()
{
    const QString question = QStringLiteral("¿Desea salir de %1?").arg(getAppName());
    // Nothing has been changed yet while these two questions are open, so a no needs no undoing.
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    // A module with work under way (a backup, a restore) asks about it and ends it first.
    if (!tolvana::closequery::mayClose())
        return false;
    SetApplicationStatus(asClosing);
    setEnabled(false);
    FDoClose = false;
    // Started before the windows close, so the two seconds run alongside that work and are not
    // added to it.
    CloseTimer.start();
    m_sistema->setEnabled(false);
    QList<QAction *> closed;
    QPointer<QWidget> refused;
    for (QAction *item : menuBar()->actions()) {
        if (item == m_sistema)
            continue;
        // A single entry at the top level is a leaf of its own.
        const QList<QAction *> leaves = item->menu() ? moduleLeaves(item->menu())
                                        : actionCategory(item).isEmpty() ? QList<QAction *>()
                                                                         : QList<QAction *>{item};
        item->setEnabled(false);
        // Stops at the first refusal. Closed gathers the leaves of all the menus so far, so
        // windows from earlier menus open again too.
        if (!CloseMenuForms(leaves, closed, refused)) {
            restoreRunning(closed, refused);
            return false;
        }
    }
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The later pass, made by the close timer or by another close request, skips the question and
    // the saving.
    if (!m_closeAgreed) {
        if (!CloseQueryAnswer()) {
            event->ignore();
            return;
        }
        m_closeAgreed = true;
        saveSizePos();
    }
    // The program ends no sooner than the close timer allows.
    if (!FDoClose) {
        // Agreed but too early: the window stays, disabled and showing its closing status, until
        // the timer calls close() again.
        event->ignore();
        return;
    }
    event->accept();
    try {
        m_config->flush();
    } catch (const std::exception &e) {
        // Settings that cannot be written are logged, and the program still ends.
        logError(QString(), &e);
    }
    // Ends the event loop explicitly, so the exit does not depend on whether other windows are
    // still open.
    QCoreApplication::exit(0);
}
