/*
 * Puts a page preview in a dialog with a menu, a row of buttons and keyboard shortcuts, and opens,
 * saves and prints what it shows. Each command is one ui::Action with its behaviour in a lambda;
 * the menu and the buttons each get their own QAction made from it, found by name. Prepared pages
 * go from m_report to m_preview through showPrepared(), and saving and printing read the preview's
 * copy, so a change to m_report counts only after that call. Failures to load, save or print end
 * in showError().
 */
#include "platform/report/PreviewWindow.h"

#include "platform/report/PreviewWidget.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DataControl.h"
#include "platform/ui/ShortcutDispatcher.h"

#include <QActionGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvana::report {

namespace {

// suffixOf() and formatFor() compare the chosen filter with this whole text, so the chooser has to
// offer exactly this string.
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");

// The folder the last report was opened from or saved to, while the program runs.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Where the choosers open: the user's home, then the last folder used.
QString chooserFolder()
{
    return lastFolder().isEmpty() ? QDir::homePath() : lastFolder();
}

void rememberFolder(const QString &path)
{
    lastFolder() = QFileInfo(path).absolutePath();
}

// The extension a filter stands for ("" for all files).
QString suffixOf(const QString &filter)
{
    if (filter == kPdfFilter)
        return QStringLiteral("pdf");
    if (filter.contains(QStringLiteral("*.") + preparedReportSuffix()))
        return preparedReportSuffix();
    return QString();
}

// The chooser of where to save: the filter chosen gives its extension to a name typed without
// one, before the chooser asks about writing over a file of that name.
class SaveChooser : public QFileDialog
{
public:
    explicit SaveChooser(QWidget *parent)
        : QFileDialog(parent, QString(), chooserFolder(),
                      preparedReportFilter() + QStringLiteral(";;") + kPdfFilter)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(suffixOf(selectedNameFilter()));
    }

    void accept() override
    {
        // The filter may have changed since the constructor ran, and the base accept() completes
        // the name with the suffix set at that moment.
        setDefaultSuffix(suffixOf(selectedNameFilter()));
        QFileDialog::accept();
    }
};

} // namespace

// The extension wins over the filter, in any letter case: "x.PDF" is a PDF under either filter,
// while "x.txt" follows the filter and an empty filter gives Prepared.
PreviewWindow::SaveFormat PreviewWindow::formatFor(const QString &path, const QString &filter)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
        return SaveFormat::Pdf;
    if (suffix.compare(preparedReportSuffix(), Qt::CaseInsensitive) == 0)
        return SaveFormat::Prepared;
    return filter == kPdfFilter ? SaveFormat::Pdf : SaveFormat::Prepared;
}

PreviewWindow::PreviewWindow(QWidget *parent)
    : QDialog(parent), m_report(new Report(this)), m_preview(new PreviewWidget(this)),
      m_actions(new ui::ActionList(this))
{
    m_report->setObjectName(QStringLiteral("Reporte"));
    m_report->setComponentOwner(this);
    m_actions->setObjectName(QStringLiteral("ActionList1"));
    setWindowTitle(QStringLiteral("Informe"));
    resize(714, 393);
    // buildWindow() looks the actions up by name and uses them at once, so they must be made
    // first.
    buildActions();
    buildWindow();
    ui::ShortcutDispatcher::instance().registerWindow(this, m_actions);
    // setReport() sends this signal for every report, setCurrentPage() only for a real change, so
    // the actions are also updated when a new report has the same page number but another page
    // count.
    connect(m_preview, &PreviewWidget::currentPageChanged, this, [this] {
        for (ui::Action *a : m_actions->actions())
            a->update();
    });
}

// Defined here because the header only declares QPrinter, and unique_ptr needs the whole type to
// delete it.
PreviewWindow::~PreviewWindow() = default;

ui::Action *PreviewWindow::action(const QString &name) const
{
    return m_actions->find(name);
}

// The printer is made at first use and kept, so the page set-up dialog, the print dialog and
// printPrepared() all work on the same one.
QPrinter &PreviewWindow::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// The name is more than a label: buildWindow() and setZoom() find the action by it, so a changed
// name has to change there too.
ui::Action *PreviewWindow::makeAction(const QString &name, const QString &caption,
                                      const QString &hint, const QKeySequence &shortcut)
{
    auto *a = new ui::Action(caption, m_actions);
    a->setObjectName(name);
    a->setHint(hint);
    a->setShortcut(shortcut);
    return a;
}

void PreviewWindow::buildActions()
{
    ui::Action *fit = makeAction("AAjustar", "&Tamaño real", "Zoom to 100%");
    ui::Action *page = makeAction("APagina", "&Página completa", "Zoom to fit");
    ui::Action *width = makeAction("AAncho", "A&ncho de página", "Zoom to page width");
    // Matches the preview's starting state, a factor of 1.0; buildWindow() copies this mark to the
    // menu item and the button.
    fit->setChecked(true);
    for (ui::Action *zoom : {fit, page, width})
        zoom->onExecute = [this](ui::Action &a) { setZoom(&a); };

    ui::Action *first =
        makeAction("APrimera", "Pri&mera página", "First page", QKeySequence("Ctrl+P"));
    first->onExecute = [this](ui::Action &) { m_preview->setCurrentPage(1); };
    first->onUpdate = [this](ui::Action &a) { a.setEnabled(m_preview->currentPage() > 1); };
    ui::Action *prior =
        makeAction("AAnterior", "&Página anterior", "Previous page", QKeySequence("Ctrl+A"));
    // On page 1 this asks for 0, which setCurrentPage() clamps back to 1 and then ignores as
    // unchanged.
    prior->onExecute = [this](ui::Action &) {
        m_preview->setCurrentPage(m_preview->currentPage() - 1);
    };
    ui::Action *next =
        makeAction("ASiguiente", "&Siguiente página", "Next page", QKeySequence("Ctrl+S"));
    next->onExecute = [this](ui::Action &) {
        m_preview->setCurrentPage(m_preview->currentPage() + 1);
    };
    next->onUpdate = [this](ui::Action &a) {
        // On page 3 of 3, and without pages (0 < 0), this disables the action.
        a.setEnabled(m_preview->currentPage() < m_preview->pageCount());
    };
    ui::Action *last = makeAction("AUltima", "&Última página", "Last page", QKeySequence("Ctrl+U"));
    last->onExecute = [this](ui::Action &) { m_preview->setCurrentPage(m_preview->pageCount()); };

    makeAction("AAbrir", "&Abrir", "Load report")->onExecute = [this](ui::Action &) {
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), chooserFolder(), preparedReportFilter());
        if (path.isEmpty())
            return;
        // Remembered before loading, so the folder is kept even when the file is refused.
        rememberFolder(path);
        openPreparedFile(path);
    };
    makeAction("AGuardar", "&Guardar", "Save report")->onExecute = [this](ui::Action &) {
        SaveChooser dialog(this);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        QString path = dialog.selectedFiles().constFirst();
        // A chooser of the desktop's own may leave the name as typed.
        const QString suffix = suffixOf(dialog.selectedNameFilter());
        // "informe" under the PDF filter becomes "informe.pdf"; "informe.v2" already has a suffix,
        // stays as it is and is saved in the filter's format.
        if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty())
            path += u'.' + suffix;
        rememberFolder(path);
        saveFile(path, formatFor(path, dialog.selectedNameFilter()));
    };
    makeAction("AImprimir", "&Imprimir", "Print report", QKeySequence("Ctrl+I"))->onExecute =
        [this](ui::Action &) {
            QPrintDialog dialog(&printer(), this);
            dialog.setMinMax(1, std::max(1, m_preview->pageCount()));
            if (dialog.exec() != QDialog::Accepted)
                return;
            QList<int> pages;
            // A range of 2 to 4 gives 2, 3, 4. For a choice other than a range or the current page
            // the list stays empty, which printPrepared() takes as all pages.
            if (printer().printRange() == QPrinter::PageRange)
                for (int p = printer().fromPage(); p <= printer().toPage(); ++p)
                    pages << p;
            else if (printer().printRange() == QPrinter::CurrentPage)
                pages << m_preview->currentPage();
            printPrepared(pages, printer().copyCount());
        };
    makeAction("ASalir", "Sa&lir", "Close preview")->onExecute = [this](ui::Action &) { accept(); };
    makeAction("ASetPrinter", "&Configurar impresora", QString())->onExecute =
        [this](ui::Action &) {
            QPageSetupDialog dialog(&printer(), this);
            dialog.exec();
        };
}

void PreviewWindow::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    // Menu items and buttons hold separate QActions, and each set has its own exclusive group; in
    // one common group only one of the six could be checked.
    auto *zoomGroup = new QActionGroup(this);
    QMenu *scale = m_menuBar->addMenu(QStringLiteral("&Escala"));
    for (const char *name : {"AAjustar", "APagina", "AAncho"}) {
        QAction *item = action(name)->createQAction(scale);
        item->setCheckable(true);
        item->setChecked(action(name)->isChecked());
        zoomGroup->addAction(item);
        scale->addAction(item);
    }
    QMenu *pages = m_menuBar->addMenu(QStringLiteral("&Página"));
    pages->addAction(action("APrimera")->createQAction(pages));
    pages->addSeparator();
    pages->addAction(action("AAnterior")->createQAction(pages));
    pages->addAction(action("ASiguiente")->createQAction(pages));
    pages->addSeparator();
    pages->addAction(action("AUltima")->createQAction(pages));
    QMenu *file = m_menuBar->addMenu(QStringLiteral("&Informe"));
    file->addAction(action("AAbrir")->createQAction(file));
    file->addAction(action("AGuardar")->createQAction(file));
    file->addSeparator();
    file->addAction(action("ASetPrinter")->createQAction(file));
    file->addAction(action("AImprimir")->createQAction(file));
    m_menuBar->addAction(action("ASalir")->createQAction(m_menuBar));
    layout->setMenuBar(m_menuBar);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(33);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(1);
    auto *zoomButtons = new QActionGroup(panel);
    const char *order[] = {"AAjustar",  "APagina",    "AAncho",  "APrimera",
                           "AAnterior", "ASiguiente", "AUltima", "AAbrir",
                           "AGuardar",  "AImprimir",  "ASalir"};
    // Button names do not follow the order on the panel: the first button, AAjustar, is
    // frSpeedButton2 and APagina is frSpeedButton1. Both arrays must keep the loop's 11 entries,
    // index for index, with the three zooms first.
    const int numbers[] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 11; ++i) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("frSpeedButton%1").arg(numbers[i]));
        button->setAutoRaise(true);
        QAction *proxy = action(order[i])->createQAction(button);
        if (i < 3) {
            proxy->setCheckable(true);
            proxy->setChecked(action(order[i])->isChecked());
            zoomButtons->addAction(proxy);
        }
        button->setDefaultAction(proxy);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addWidget(panel);
    layout->addWidget(m_preview, 1);
}

// Marks the chosen zoom and clears the other two, then applies it. Whatever is neither of the
// first two names is taken as page width, so a fourth zoom would need its own branch and a place
// in the list of names.
void PreviewWindow::setZoom(ui::Action *chosen)
{
    for (const char *name : {"AAjustar", "APagina", "AAncho"})
        action(name)->setChecked(action(name) == chosen);
    const QString name = chosen->objectName();
    if (name == u"AAjustar")
        m_preview->setZoomFactor(1.0);
    else if (name == u"APagina")
        m_preview->setZoomMode(PreviewWidget::ZoomMode::WholePage);
    else
        m_preview->setZoomMode(PreviewWidget::ZoomMode::PageWidth);
}

void PreviewWindow::showPrepared()
{
    m_preview->setReport(m_report->prepared());
}

bool PreviewWindow::openPreparedFile(const QString &path)
{
    PreparedReport loaded;
    QString error;
    if (!loadPreparedReportFile(path, loaded, &error)) {
        showError(error);
        return false;
    }
    m_report->setPrepared(loaded);
    showPrepared();
    return true;
}

bool PreviewWindow::savePreparedFile(const QString &path)
{
    return saveFile(path, formatFor(path, QString()));
}

// The format alone picks the writer; the path's extension is not looked at again, so callers
// settle it with formatFor() first.
bool PreviewWindow::saveFile(const QString &path, SaveFormat format)
{
    QString error;
    const bool saved = format == SaveFormat::Pdf
                           ? exportPdf(m_preview->report(), path, &error)
                           : savePreparedReportFile(m_preview->report(), path, &error);
    if (!saved)
        showError(error);
    return saved;
}

// Page numbers index the report's pages after subtracting 1, so they must lie from 1 to the page
// count. For a report without pages an empty list prints nothing and returns true; copies below 1
// count as 1.
bool PreviewWindow::printPrepared(const QList<int> &pages, int copies)
{
    printer().setCopyCount(std::max(1, copies));
    QString error;
    if (!printReport(m_preview->report(), printer(), pages, &error)) {
        showError(error);
        return false;
    }
    return true;
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // At 100% when it first shows, whether or not the window system makes it the active window.
    if (!m_shown) {
        m_shown = true;
        action("AAjustar")->execute();
    }
}

// ActivationChange comes on losing activation as well as on gaining it, so isActiveWindow()
// filters out the loss, and m_shown leaves the first zoom to showEvent(). A zoom the user chose
// therefore does not outlast a switch of windows.
void PreviewWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each time it becomes the active window (back from a dialog it opened, or from another
    // window) the preview is at 100% again, with that button pressed.
    if (event->type() == QEvent::ActivationChange && m_shown && isActiveWindow())
        action("AAjustar")->execute();
}

void PreviewWindow::showError(const QString &message)
{
    ui::showDataError(this, message);
}

} // namespace tolvana::report
