// What a window remembers in the preference store, what it shows, and how the grid and the
// editing panel share its width.

#include "entity/DEGrid.h"
#include "frames/DEFrame.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionLink.h"
#include "platform/ui/ImageList.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormLookup.h"
#include "visual/window/WindowLayout.h"
#include "visual/window/WindowPrefs.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

using namespace tolvana::window;

namespace {
const QString kMenuVisible = QStringLiteral("MenuVisible");
const QString kToolbarVisible = QStringLiteral("ToolbarVisible");
const QString kButtonsVisible = QStringLiteral("ButtonsVisible");
const QString kSearchVisible = QStringLiteral("SearchVisible");
const QString kFilterVisible = QStringLiteral("FilterVisible");
const QString kControlWidth = QStringLiteral("ControlWidth");
const QString kFilterHeight = QStringLiteral("FilterHeight");
const QString kSearchHeight = QStringLiteral("SearchHeight");
const QString kWindowState = QStringLiteral("WindowState");
const QString kSizePos = QStringLiteral("SizePos");

int stateOrdinal(Qt::WindowStates states)
{
    if (states & Qt::WindowMinimized)
        return 1;
    if (states & Qt::WindowMaximized)
        return 2;
    return 0;
}

QList<QRect> availableScreens()
{
    QList<QRect> out;
    for (QScreen *screen : QGuiApplication::screens())
        out.append(screen->availableGeometry());
    return out;
}
} // namespace

void TDEBaseForm::SavePrefs()
{
    if (!FPrefStore)
        return;
    const QString section = prefsSection();
    auto save = [&](const QString &key, const QString &value) {
        FPrefStore->Save(section, key, value);
    };
    save(kMenuVisible, writeBoolean(GetMTBVisible(1)));
    save(kToolbarVisible, writeBoolean(GetMTBVisible(2)));
    save(kButtonsVisible, writeBoolean(GetMTBVisible(3)));
    save(kSearchVisible, writeBoolean(ABuscar->isChecked()));
    save(kFilterVisible, writeBoolean(AFiltrar->isChecked()));
    // The normal window's, as its bounds below: a maximized window's panel is no width for it.
    save(kControlWidth,
         QString::number(isMaximized() && FNormalControlWidth >= 0 ? FNormalControlWidth
                                                                   : controlWidth()));
    save(kFilterHeight, QString::number(PanelFiltrado->height()));
    save(kSearchHeight, QString::number(PanelBusqueda->height()));
    save(kWindowState, QString::number(stateOrdinal(windowState())));
    // The bounds of the normal window, also when it is maximised, so it comes back to them. A
    // window never shown nor placed has no place yet: saving its default corner would keep it
    // from opening in the middle of the screen.
    if (FPlaced || testAttribute(Qt::WA_Moved)) {
        const QRect bounds = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        save(kSizePos, writeSizePos(bounds.isValid() ? bounds : geometry()));
    }
    if (FDataEntity)
        FDataEntity->SavePrefs();
}

void TDEBaseForm::LoadPrefs()
{
    if (!FPrefStore)
        return;
    const QString section = prefsSection();
    QString text;
    auto load = [&](const QString &key) { return FPrefStore->Load(section, key, text); };
    if (load(kMenuVisible))
        SetMTBVisible(1, readBoolean(text).value_or(GetMTBVisible(1)));
    if (load(kToolbarVisible))
        SetMTBVisible(2, readBoolean(text).value_or(GetMTBVisible(2)));
    if (load(kButtonsVisible))
        SetMTBVisible(3, readBoolean(text).value_or(GetMTBVisible(3)));
    if (load(kSearchVisible))
        SetSearchVisible(readBoolean(text).value_or(GetSearchVisible()));
    if (load(kFilterVisible))
        AFiltrar->setChecked(readBoolean(text).value_or(false));
    if (load(kFilterHeight))
        if (const auto h = readInteger(text))
            PanelFiltrar->setHolderHeight(*h);
    if (load(kSearchHeight))
        if (const auto h = readInteger(text))
            PanelBuscar->setHolderHeight(*h);
    if (load(kWindowState)) {
        const int state = readWindowState(text);
        setWindowState(state == 2   ? Qt::WindowMaximized
                       : state == 1 ? Qt::WindowMinimized
                                    : Qt::WindowNoState);
    }
    if (load(kSizePos)) {
        FPlaced = true;
        const QRect bounds = clampToScreens(readSizePos(text, geometry()), availableScreens());
        if (isMaximized() || isMinimized()) {
            // The bounds are the normal window's: they come back when it is restored.
            const Qt::WindowStates state = windowState();
            setWindowState(Qt::WindowNoState);
            setGeometry(bounds);
            setWindowState(state);
        } else {
            setGeometry(bounds);
        }
    }
    if (load(kControlWidth))
        if (const auto w = readInteger(text)) {
            setControlWidth(*w);
            // Stored for the normal window: a maximized one comes back to it when restored.
            if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                FNormalControlWidth = *w;
        }
}

void TDEBaseForm::SetPrefSave(IPrefStore *Store)
{
    if (FPrefStore)
        SavePrefs();
    FPrefStore = Store;
    if (FPrefStore)
        LoadPrefs();
    if (FDataEntity)
        FDataEntity->SetPrefSave(Store);
    for (TChildFormData *entry : std::as_const(FFormsActions))
        if (TDEBaseForm *child = entry->Pantalla())
            child->SetPrefSave(Store);
}

bool TDEBaseForm::GetMTBVisible(int Index) const
{
    switch (Index) {
    case 1:
        return !MainMenu1->isHidden();
    case 2:
        return !ToolBar1->isHidden();
    case 3:
        return !Panel1->isHidden();
    default:
        return false;
    }
}

void TDEBaseForm::SetMTBVisible(int Index, bool Value)
{
    // A lookup window may be a child window of this one or of a parent: the call comes back.
    if (FInMTBVisible)
        return;
    FInMTBVisible = true;
    auto done = qScopeGuard([this] { FInMTBVisible = false; });
    switch (Index) {
    case 1:
        MainMenu1->setVisible(Value);
        break;
    case 2:
        ToolBar1->setVisible(Value);
        break;
    case 3:
        Panel1->setVisible(Value);
        break;
    default:
        break;
    }
    for (TChildFormData *entry : std::as_const(FFormsActions))
        if (TDEBaseForm *child = entry->Pantalla())
            child->SetMTBVisible(Index, Value);
    // Only the lookup windows made so far: making them all here would open every lookup
    // entity, and those of their lookups in turn. One made later takes this window's settings.
    for (TFormLookup *entry : std::as_const(FLookups))
        if (TDEBaseForm *lookup = entry->madeForm(lmChild))
            lookup->SetMTBVisible(Index, Value);
}

bool TDEBaseForm::GetSearchVisible() const
{
    return ABuscar->isChecked();
}

void TDEBaseForm::SetSearchVisible(bool Value)
{
    ABuscar->setChecked(Value);
    ABuscar->update();
}

void TDEBaseForm::SetImages(tolvana::ui::ImageList *Images)
{
    FImages = Images;
    // Each tool button shows the image of its place on the bar, whichever action it runs.
    const std::pair<QToolButton *, int> places[] = {
        {TBAgregar, 0}, {TBModificar, 1}, {TBBorrar, 2},      {TBAceptar, 3}, {TBCancelar, 4},
        {TBOrdenar, 5}, {TBImprimir, 13}, {TBSeleccionar, 7}, {TBSalir, 8}};
    for (const auto &[button, index] : places)
        button->setIcon(FImages ? FImages->icon(index) : QIcon());
    for (TChildFormData *entry : std::as_const(FFormsActions))
        if (TDEBaseForm *child = entry->Pantalla())
            child->SetImages(Images);
}

int TDEBaseForm::controlWidth() const
{
    return ControlBox->width();
}

void TDEBaseForm::setControlWidth(int Width)
{
    QList<int> sizes = Splitter2->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes[0] + sizes[1];
    const int control = qBound(0, Width, qMax(0, total));
    FControlWidth = Width;
    if (total > 0)
        Splitter2->setSizes({total - control, control});
    else
        ControlBox->resize(Width, ControlBox->height());
    // A width given here is no resize of the window's.
    FGridResized = false;
}

void TDEBaseForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The layouts have given the grid its new width before this runs: its width before is the
    // one it had when this resize began.
    FPrevGridWidth = FGridResized ? FGridWidthBefore : DEGrid1->width();
    FGridResized = false;
    // Before the window first shows, its parts have no widths of their own yet.
    if (!isVisible())
        return;
    if (FBackFromMaximized && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // Back from maximized: the editing panel takes the width it had before; a window that
        // opened maximized keeps its panel's width only as far as it leaves the grid room for
        // its columns or at least half the width.
        FBackFromMaximized = false;
        if (FNormalControlWidth >= 0) {
            setControlWidth(FNormalControlWidth);
        } else {
            const int room = Panel2->contentsRect().width() - Splitter2->handleWidth();
            const int gridLeast = qMin(DEGrid1->NeededWidth(), room / 2);
            setControlWidth(qMax(0, qMin(controlWidth(), room - gridLeast)));
        }
        FPrevGridWidth = DEGrid1->width();
        return;
    }
    // Widths settle once the layouts have run.
    const int gridWidth = DEGrid1->width();
    if (auto width = controlWidthAfterFormResize(gridWidth, FPrevGridWidth, DEGrid1->NeededWidth(),
                                                 Panel2->contentsRect().width(),
                                                 Splitter2->handleWidth(), controlWidth()))
        setControlWidth(*width);
    if (auto width = controlWidthAfterPanel2Resize(Panel2->width(), controlWidth()))
        setControlWidth(*width);
}

void TDEBaseForm::splitterMoved()
{
    FGridResized = false;
    // The editing panel never becomes narrower than its widest field frame needs.
    QList<int> minimums;
    bool frames = false;
    for (QObject *child : ControlPanel->children()) {
        if (auto *frame = qobject_cast<TDEFrame *>(child)) {
            frames = true;
            minimums.append(frame->minimumWidth() + 4);
        }
    }
    const int requested = controlWidth();
    if (requested >= FControlWidth) {
        FControlWidth = requested;
        return;
    }
    const tolvana::window::ControlBoxResize answer =
        controlBoxCanResize(requested, FControlWidth, minimums);
    if (frames && answer.allowed)
        FControlWidth = answer.width;
    setControlWidth(FControlWidth);
}

void TDEBaseForm::ControlBoxResize()
{
    // The editing panel is at least as wide as its widest field frame needs, also frames a window
    // sets side by side in a panel of its own, and as a grid of its shows its columns whole.
    int needed = 0;
    for (QObject *child : ControlPanel->children()) {
        auto *frame = qobject_cast<TDEFrame *>(child);
        auto *grid = qobject_cast<TDEGrid *>(child);
        auto *holder = frame || grid ? nullptr : qobject_cast<QWidget *>(child);
        if (frame && !frame->isHidden())
            needed = qMax(needed, qMax(frame->minimumWidth(), frame->minimumSizeHint().width()));
        else if (grid && !grid->isHidden()) {
            needed = qMax(needed, grid->NeededWidth());
            // Its columns are laid out when its own entity opens, which may come later.
            if (!grid->property("widthsFollowed").toBool()) {
                grid->setProperty("widthsFollowed", true);
                connect(grid, &TDEGrid::totalWidthChanged, this, [this] {
                    if (isVisible())
                        ControlBoxResize();
                });
            }
        } else if (holder && !holder->isHidden() && holder->findChild<TDEFrame *>())
            needed = qMax(needed, holder->minimumSizeHint().width());
    }
    if (needed == 0) {
        setControlWidth(FControlWidth);
        return;
    }
    const QMargins margins =
        ControlPanel->layout() ? ControlPanel->layout()->contentsMargins() : QMargins();
    needed +=
        margins.left() + margins.right() + ControlBox->verticalScrollBar()->sizeHint().width();
    // The width a maximized window comes back to holds its frames too.
    if (FNormalControlWidth >= 0)
        FNormalControlWidth = qMax(FNormalControlWidth, needed);
    setControlWidth(qMax(needed, FControlWidth));
}
