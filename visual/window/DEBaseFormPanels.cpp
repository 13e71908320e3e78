// The editing panel's field controls, the grid's columns, the search and filter panels and
// printing.

#include "entity/DEGrid.h"
#include "entity/EntityLookup.h"
#include "frames/DEDBLookupEditFrame.h"
#include "frames/DEDBRichEditFrame.h"
#include "frames/DEFrame.h"
#include "frames/DEFrames.h"
#include "platform/data/Field.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/DataControl.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearch.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"
#include "visual/window/FormLookup.h"

#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using tolvana::data::Field;

namespace {

// A widget without a "Tag" property gives an invalid variant, which converts to 0, so untagged
// controls sort together with those tagged 0.
int tagOf(const QWidget *w)
{
    return w->property("Tag").toInt();
}

// Text and binary blobs count alike: they get the rich-text frame in the editing panel and no
// column in the grid.
bool isBlob(const Field *f)
{
    return f->dataType() == tolvana::db::FieldType::BlobText ||
           f->dataType() == tolvana::db::FieldType::BlobBinary;
}

// The owner key fields of the entity's lookups.
QStringList lookupKeyFields(TDataEntity *entity)
{
    // An empty lookup slot is skipped, so positions in this list need not match the entity's
    // lookup indexes.
    QStringList out;
    for (int i = 0; i < entity->getLCount(); ++i)
        if (TEntityLookup *lookup = entity->getLData(i))
            out << lookup->getFieldName(lmMain, 0);
    return out;
}

} // namespace

// The field controls of the editing panel: the form's own, bound to the entity, and a frame for
// every other visible data field, in the entity's field order.
void TDEBaseForm::SetUpDBControls()
{
    // The frames made for the previous entity go with it.
    for (const QPointer<QWidget> &frame : std::as_const(FGenerated))
        delete frame.data();
    FGenerated.clear();
    // This list still names the frames just deleted, so it is emptied before anything can walk it,
    // also when there is no entity and the method ends here.
    FDBControls.clear();
    if (!FDataEntity)
        return;

    // Field names are kept in lower case, so a designed control bound to "CODE" also keeps a
    // second frame from being made for a field called "Code".
    QSet<QString> shown;
    // A std::function, because the lambda calls itself. It goes down only through widgets that are
    // not field controls: the editors inside a field frame belong to that frame and must not be
    // listed on their own.
    std::function<void(QWidget *)> collect = [&](QWidget *parent) {
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (!w)
                continue;
            // One frame may show several fields, a code and its description for example, and each
            // of them counts as shown. A frame bound to no field is treated like a plain widget
            // and may end up being searched for controls inside it.
            if (auto *frame = qobject_cast<TDEFrame *>(w); frame && frame->DataFieldCount() > 0) {
                for (int i = 0; i < frame->DataFieldCount(); ++i)
                    shown.insert(frame->getDataField(i).toLower());
                FDBControls.append(w);
            } else if (dbControlIndex(w, maxbasicindex) >= 0) {
                shown.insert(getDataField(w).toLower());
                FDBControls.append(w);
            } else {
                collect(w);
            }
        }
    };
    collect(ControlPanel);

    // Wire what the form holds.
    for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
        // A field frame takes the entity itself, while a plain data control takes only the
        // entity's data source.
        if (auto *frame = qobject_cast<TDEFrame *>(control.data())) {
            frame->OnReturn = [this](TDEFrame *sender) { DoReturn(sender); };
            frame->OnEscape = [this](TDEFrame *sender) { DoEscape(sender); };
            frame->SetDataEntity(FDataEntity);
        } else if (auto *plain = dynamic_cast<tolvana::ui::DataControl *>(control.data());
                   plain && !control->inherits("tolvana::ui::DataLabel")) {
            // A data-aware text only counts its field as shown: the window binds it itself.
            plain->setDataSource(FDataEntity->Source);
        }
        hookHighlight(control, !FHighlighting.isNone());
    }

    // The entries must exist before the field loop below, since lookupEntryOf searches FLookups to
    // decide which fields get a lookup frame.
    buildLookupEntries();
    // The entry of the lookup whose code is that field (exact name), or none.
    auto lookupEntryOf = [this](const QString &name) -> TFormLookup * {
        for (TFormLookup *entry : std::as_const(FLookups))
            if (entry->LookupData() && entry->LookupData()->getFieldName(lmMain, 0) == name)
                return entry;
        return nullptr;
    };
    // A lookup frame picks through its entry's window and searches the lookup entity.
    auto setUpLookupFrame = [this](TDEDBLookupEditFrame *frame, TFormLookup *entry) {
        // Index 0 is the code and index 1 the description, on the main side for this window's
        // entity and on the child side for the one looked up. The caller must have bound data
        // field 0 already.
        TEntityLookup *lookup = entry->LookupData();
        // The handler keeps the entry's pointer, so the entry must live as long as the frame can
        // still call it.
        frame->OnLookup = [entry](TDEFrame *sender) { entry->ShowSelect(sender); };
        frame->SetDataField(1, lookup->getFieldName(lmMain, 1));
        frame->SetLookupDataEntity(lookup->getEntity(lmChild));
        frame->SetLookupKeyField(lookup->getFieldName(lmChild, 0));
        frame->SetLookupSearchField(lookup->getFieldName(lmChild, 1));
        // The entity goes in last, once the fields and the lookup are set. A frame designed on the
        // form was already given it in the wiring loop and gets it again here, now with its lookup
        // known.
        frame->SetDataEntity(FDataEntity);
    };

    // A frame for every other field.
    tolvana::data::Dataset *dataset = FDataEntity->Source->dataset();
    // Without a dataset the list is empty: no frames are generated, yet the form's own controls
    // are still arranged and linked below.
    const std::vector<Field *> fields = dataset ? dataset->fields() : std::vector<Field *>();
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    for (Field *field : fields) {
        if (field->kind() != tolvana::data::FieldKind::Data || !field->isVisible())
            continue;
        TFormLookup *entry = lookupEntryOf(field->fieldName());
        if (shown.contains(field->fieldName().toLower())) {
            // A lookup frame of the form's for the lookup's code is wired to that lookup.
            if (!entry)
                continue;
            for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
                auto *frame = qobject_cast<TDEDBLookupEditFrame *>(control.data());
                if (frame &&
                    frame->getDataField(0).compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                    // Only the first frame found for the code is wired to the lookup.
                    setUpLookupFrame(frame, entry);
                    break;
                }
            }
            continue;
        }
        TDEFrame *frame = nullptr;
        // The blob test comes first, so a blob field gets a rich-text frame even if a lookup uses
        // it as its code.
        if (isBlob(field))
            frame = new TDEDBRichEditFrame(ControlPanel);
        else if (entry)
            frame = new TDEDBLookupEditFrame(ControlPanel);
        else
            frame = new TDEDBEditFrame(ControlPanel);
        frame->setObjectName(QStringLiteral("DEFrame") + field->fieldName());
        frame->SetDataField(0, field->fieldName());
        // The field's index becomes the tag ArrangeControls sorts by. Generated frames for fields
        // 0 and 3 and a designed control tagged 1 end up in the order 0, 1, 3.
        frame->setProperty("Tag", field->index());
        frame->setProperty("Generated", true);
        frame->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the frame's own coordinates and the menu needs screen ones. The
        // connection ends with the frame, so deleting it for the next entity leaves no stale
        // handler.
        connect(frame, &QWidget::customContextMenuRequested, this,
                [this, frame](const QPoint &at) { PMFilBus->popup(frame->mapToGlobal(at)); });
        frame->OnReturn = [this](TDEFrame *sender) { DoReturn(sender); };
        frame->OnEscape = [this](TDEFrame *sender) { DoEscape(sender); };
        // The cast succeeds only for the frame made when an entry was found, so entry is not null
        // inside setUpLookupFrame.
        if (auto *lookupFrame = qobject_cast<TDEDBLookupEditFrame *>(frame))
            setUpLookupFrame(lookupFrame, entry);
        else
            frame->SetDataEntity(FDataEntity);
        layout->addWidget(frame);
        FDBControls.append(frame);
        FGenerated.append(frame);
        hookHighlight(frame, !FHighlighting.isNone());
        // Marked as shown at once, so a second field whose name differs only in case gets no frame
        // of its own.
        shown.insert(field->fieldName().toLower());
    }

    ArrangeControls();

    // Field frames open the window of the child entity they show.
    for (const QPointer<QWidget> &control : std::as_const(FDBControls)) {
        auto *frame = qobject_cast<TDEFrame *>(control.data());
        // An action the frame already has is kept; only frames that name a child entity and have
        // no action are matched.
        if (!frame || frame->FormAction() || frame->ChildEntity().isEmpty())
            continue;
        for (TChildFormData *entry : std::as_const(FFormsActions)) {
            // A child window that does not exist yet, or has no entity, cannot be matched. The
            // first window showing an entity of that class gives its action.
            if (entry->Pantalla() && entry->Pantalla()->DataEntity() &&
                entry->Pantalla()->DataEntity()->clase() == frame->ChildEntity()) {
                frame->SetFormAction(entry->Accion());
                break;
            }
        }
    }
}

// The editing panel's controls by their tags (equal tags keep their order), one under the other,
// the Tab key going through them in that order. The last rich-text frame takes the room left.
void TDEBaseForm::ArrangeControls()
{
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    QList<QWidget *> controls;
    // Dialogs and popups may be children of the panel too, but as windows of their own they must
    // not be pulled into its layout.
    for (QObject *child : ControlPanel->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            controls.append(w);
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget *a, const QWidget *b) { return tagOf(a) < tagOf(b); });
    // takeAt hands the item over to the caller, so it is deleted here; its widget stays a child of
    // the panel. The stretch of an earlier call goes as well, so repeated calls do not pile up
    // stretches.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    QWidget *fill = nullptr;
    for (QWidget *w : controls)
        if (qobject_cast<TDEDBRichEditFrame *>(w))
            fill = w;
    for (QWidget *w : controls) {
        // Every control keeps its own height; only the filling one grows.
        if (w != fill) {
            w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        } else {
            // Lifts any height limit set earlier, or the frame could not grow into the room the
            // stretch factor gives it.
            w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        layout->addWidget(w, w == fill ? 1 : 0);
    }
    // With no frame to fill the panel, the stretch takes the spare height and keeps the controls
    // together at the top.
    if (!fill)
        layout->addStretch();
    // Each call links one neighbouring pair, so going through the list in order chains them all.
    // With fewer than two controls nothing is linked.
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

// The grid shows the data fields the form does not design columns for: visible, not blobs, not
// the code of a lookup (its description shows instead).
void TDEBaseForm::SetDEGridColumns(TDataEntity *Entity)
{
    // Columns present without the flag were designed on the form and are left alone. Once the flag
    // is set the columns are this method's own and are replaced for each new entity.
    if (!DEGrid1->Columns().isEmpty() && !FGridColumnsGenerated)
        return;
    QList<TDEGrid::Column> columns;
    tolvana::data::Dataset *dataset = Entity ? Entity->Source->dataset() : nullptr;
    if (dataset) {
        const QStringList keys = lookupKeyFields(Entity);
        for (Field *field : dataset->fields()) {
            if (field->kind() != tolvana::data::FieldKind::Data || !field->isVisible() ||
                isBlob(field) || keys.contains(field->fieldName()))
                continue;
            columns.append({field->fieldName(), QString()});
        }
    }
    // With no entity or no dataset the list is empty, which clears the columns generated for the
    // previous one.
    DEGrid1->setColumns(columns);
    FGridColumnsGenerated = true;
}

// ---------------------------------------------------------------- search and filter panels

bool TDEBaseForm::ExpandCollapse(QKeyCombination ShortCut, bool Probe)
{
    // Stays null for any other shortcut, and the false returned then tells the caller the key was
    // not handled here.
    TFilBusFrame *header = nullptr;
    if (ShortCut == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_F8))
        header = PanelFiltrar;
    else if (ShortCut == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_F7))
        header = PanelBuscar;
    if (!header || !header->isVisibleTo(this))
        return false;
    // A probe changes nothing: it only tells whether the header currently offers a button to
    // expand or collapse.
    if (Probe)
        return header->ExpandButton->isVisibleTo(header) ||
               header->CollapseButton->isVisibleTo(header);
    return header->ExpandCollapse();
}

// The panel follows its action: visible only while the header has criteria and the action is
// checked, and enabled only while the entity has nothing to cancel. Without an entity it is
// disabled.
void TDEBaseForm::panelActionUpdate(tolvana::ui::Action &Action, TFilBusFrame *Header,
                                    QWidget *Panel)
{
    Action.setVisible(Header->SearchCount() > 0);
    Action.setEnabled(FDataEntity && !FDataEntity->ActionUpdate(FDataEntity->ACancelar));
    Panel->setEnabled(Action.isEnabled());
    Panel->setVisible(Action.isVisible() && Action.isChecked());
}

// The checked state is what panelActionUpdate reads later, so flipping it here keeps the panel as
// the user left it. Focus moves only after the panel is shown, because a hidden widget cannot take
// it.
void TDEBaseForm::panelActionExecute(tolvana::ui::Action &Action, QWidget *Panel, QWidget *Controls)
{
    Action.setChecked(!Action.isChecked());
    const bool show = Action.isChecked() && Action.isVisible();
    Panel->setVisible(show);
    if (show)
        FocusFirst(Controls);
}

// Turns the filled-in criteria into conditions. Null values and those whose text is empty are left
// out, while a number 0 counts, since its text is "0". An empty result means no criteria, which
// DoBuscar and DoFiltrar treat differently.
static TFieldMatchList conditionsOf(const QList<IDESearch *> &controls)
{
    TFieldMatchList matches;
    for (IDESearch *control : controls) {
        const QVariant value = control->GetValue();
        if (value.isNull() || value.toString().isEmpty())
            continue;
        matches.Add(control->GetField(), control->GetOperation(), value);
    }
    return matches;
}

// Without criteria, or when no row matches, the grid is not touched.
void TDEBaseForm::DoBuscar(QObject *Sender)
{
    Q_UNUSED(Sender)
    if (!FDataEntity)
        return;
    TFieldMatchList matches = conditionsOf(GetSearchCtrlList());
    if (matches.Count() == 0)
        return;
    if (FDataEntity->Locate(matches))
        DEGrid1->CurrentToFirstVisible();
}

// Unlike a search, filtering with no criteria does something: it removes the filter in force. The
// panel's caption takes the highlight colour while a filter applies.
void TDEBaseForm::DoFiltrar(QObject *Sender)
{
    Q_UNUSED(Sender)
    if (!FDataEntity)
        return;
    TFieldMatchList matches = conditionsOf(GetFilterCtrlList());
    QPalette palette = PanelFiltrar->StaticText1->palette();
    if (matches.Count() == 0) {
        FDataEntity->ClearFilter();
        // A fresh QPalette carries the application's default colours, so the caption returns to
        // the normal text colour whatever it had before.
        palette.setColor(QPalette::WindowText, QPalette().color(QPalette::WindowText));
    } else {
        FDataEntity->Filter(matches, false);
        palette.setColor(QPalette::WindowText, QPalette().color(QPalette::Highlight));
    }
    PanelFiltrar->StaticText1->setPalette(palette);
}

// The search panel offers criteria only on the fields of the current sort order, which is what a
// search can find.
void TDEBaseForm::SortChanged(TDataEntity *Sender)
{
    Q_UNUSED(Sender)
    auto *validated = qobject_cast<TValidatedDataEntity *>(FDataEntity.data());
    for (IDESearch *control : GetSearchCtrlList()) {
        auto *widget = dynamic_cast<QWidget *>(control);
        // A control hidden on purpose (its field is not shown) stays hidden.
        if (widget && widget->property("HiddenByWindow").toBool())
            continue;
        // Read before SetVisible, since the frame or label around the control needs changing only
        // when the visibility really changes.
        const bool was = control->GetVisible();
        Field *field = FDataEntity ? control->GetField() : nullptr;
        bool visible = field && FDataEntity->FieldInSort(field) != 0;
        // A field that is not in the sort order itself may still qualify through its components,
        // which only a validated entity can tell.
        if (!visible && validated)
            visible = validated->FieldComponentsInSort(control->GetDataField());
        control->SetVisible(visible);
        // DoBuscar reads the whole control list, hidden ones included, so a value left in a hidden
        // control would go on narrowing the search unseen.
        if (!visible)
            control->Clear();
        if (visible == was)
            continue;
        QWidget *parent = control->GetParent();
        if (parent &&
            (parent->inherits("TDESearchLookupFrame") || parent->inherits("TDESearchEditFrame"))) {
            parent->setVisible(visible);
        } else {
            // A control placed straight on the panel has no frame to hide with it, so its caption
            // is found by the label's buddy link.
            for (QLabel *label :
                 BuscadoresPanel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
                if (label->buddy() == widget)
                    label->setVisible(visible);
        }
    }
}

// Only the filter panel's control goes; a search criterion on the same field stays until
// HideSearcher is called.
void TDEBaseForm::HideFilter(const QString &FieldName)
{
    HideSF(GetFilterCtrlList(), FieldName);
}

void TDEBaseForm::HideSearcher(const QString &FieldName)
{
    HideSF(GetSearchCtrlList(), FieldName);
}

// Hides every control of the list bound to the field and records each in FHiddenSF, so that
// showHiddenSearchControls can undo it for the next entity.
void TDEBaseForm::HideSF(const QList<IDESearch *> &List, const QString &FieldName)
{
    for (IDESearch *control : List) {
        if (control->GetDataField().compare(FieldName, Qt::CaseInsensitive) != 0)
            continue;
        auto *widget = dynamic_cast<QWidget *>(control);
        // A control already hidden here is skipped, or its header's limit would be lowered twice
        // and the control recorded twice.
        if (!widget || widget->property("HiddenByWindow").toBool())
            continue;
        widget->setProperty("HiddenByWindow", true);
        QWidget *parent = control->GetParent();
        // The frame around the control goes with its caption and buttons, but never the panel
        // itself, which would take the other criteria along.
        QWidget *hidden =
            qobject_cast<QFrame *>(parent) && parent != FiltrosPanel && parent != BuscadoresPanel
                ? parent
                : widget;
        // Measured before hiding. Something already hidden counts as 0: it takes no room from the
        // panel, and the record below will not bring it back.
        const int height = hidden->isHidden() ? 0 : hidden->height();
        hidden->hide();
        // The panel may expand that much less: its header holds its height limits.
        TFilBusFrame *header = nullptr;
        // Climbs from the control's parent until an ancestor has a header as a direct child, which
        // is the header of the panel the control sits in.
        for (QWidget *up = parent; up && !header; up = up->parentWidget())
            header = up->findChild<TFilBusFrame *>(QString(), Qt::FindDirectChildrenOnly);
        int lowered = 0;
        if (header && height > 0 && header->MaxHeight() > 0) {
            const int before = header->MaxHeight();
            // The maximum never drops below the minimum. With limits 40 and 120 and a height of 30
            // it becomes 90; with 40 and 60 it becomes 40, not 30.
            header->setHeightConstraints(header->MinHeight(),
                                         qMax(header->MinHeight(), before - height));
            // Records the real reduction, 20 in the 40 and 60 case, so that restoring adds back
            // exactly what was taken.
            lowered = before - header->MaxHeight();
        }
        FHiddenSF.append({widget, height > 0 ? hidden : nullptr, header, lowered});
    }
}

// What the window hid for the entity it shows comes back for the next one.
void TDEBaseForm::showHiddenSearchControls()
{
    // The list is emptied as it is taken, so a second call finds nothing to give back. The records
    // are undone last first.
    const QList<HiddenSearchControl> hidden = std::exchange(FHiddenSF, {});
    for (auto it = hidden.crbegin(); it != hidden.crend(); ++it) {
        if (it->Control)
            it->Control->setProperty("HiddenByWindow", false);
        // Null when the control was already hidden before HideSF came to it, and then it stays so.
        if (it->Hidden)
            it->Hidden->show();
        if (it->Header && it->Height > 0 && it->Header->MaxHeight() > 0)
            it->Header->setHeightConstraints(it->Header->MinHeight(),
                                             it->Header->MaxHeight() + it->Height);
    }
}

// Matches the search control to the entity's lookup by its code field, ignoring case, and the
// first match wins. With no match the control keeps its settings.
void TDEBaseForm::SetSearchLookupData(QWidget *Frame)
{
    auto *frame = qobject_cast<TDESearchLookupFrame *>(Frame);
    if (!frame || !FDataEntity)
        return;
    TDESearchLookup *control = frame->SearchLookup;
    for (int i = 0; i < FDataEntity->getLCount(); ++i) {
        TEntityLookup *lookup = FDataEntity->getLData(i);
        // compare returns 0 for equal names, so a non-zero result means another lookup's field and
        // is skipped.
        if (!lookup ||
            lookup->getFieldName(lmMain, 0).compare(control->GetDataField(), Qt::CaseInsensitive))
            continue;
        control->setLookupKeyField(lookup->getFieldName(lmChild, 0));
        control->setLookupSearchField(lookup->getFieldName(lmChild, 1));
        control->setLookupEntity(lookup->getEntity(lmChild));
        return;
    }
}

// ---------------------------------------------------------------- printing

void TDEBaseForm::SetUpReport()
{
    // With fewer than two reports the one already made is reused; with more, the broker is asked
    // again at every printing.
    if (FRepCount < 2 && FReporte)
        return;
    delete FReporte;
    // Reset before the entity check, so leaving there does not keep a pointer to the deleted
    // report.
    FReporte = nullptr;
    if (!FDataEntity)
        return;
    FReporte = ReportBroker()->getReport(FDataEntity->clase(), ruSelect);
    if (FReporte)
        FReporte->SetEntity(FDataEntity);
}

// Printing moves through the window's own dataset, so its controls are held still meanwhile. If
// SetUpReport finds no report nothing is printed, but the row and controls are restored all the
// same.
void TDEBaseForm::Imprimir(TDataEntity *Sender)
{
    Q_UNUSED(Sender)
    if (!FDataEntity)
        return;
    tolvana::data::Dataset *dataset = FDataEntity->Source->dataset();
    if (!dataset)
        return;
    // The row and the controls come back whatever the report does.
    const tolvana::data::Bookmark bookmark = dataset->bookmark();
    dataset->disableControls();
    auto restore = qScopeGuard([&] {
        // An emptied dataset has no row to return to. The row is set before the controls are
        // enabled again, so they do not show the report's last position in between.
        if (!dataset->isEmpty())
            dataset->gotoBookmark(bookmark);
        dataset->enableControls();
    });
    SetUpReport();
    if (FReporte)
        FReporte->Mostrar();
}
