/*
 * Builds four ready-made frames, each laying its search controls out in one row. The helpers
 * depend on order: row() installs the layout that caption() and place() then fetch from the frame.
 * The lookup frame also joins a code box to a description box: an event filter sends Enter,
 * Ctrl+Enter and double clicks on the description to the code box, whose OnFound and OnFail
 * callbacks write the outcome back. The code box holds the resolved state; the description box
 * only displays it.
 */
#include "visual/search/DESearchFrames.h"

#include "platform/ui/Cp1252Input.h"
#include "platform/ui/DataControl.h"
#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchLookup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int FrameHeight = 30;

// The frames lay their parts out in a row: the caption first, at least as wide as the room the
// controls leave it at design (so the controls of frames one above the other line up), wider when
// its text needs it; then the controls, at least as wide as at design.
QHBoxLayout *row(QWidget *frame, int left, int top)
{
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(left, top, 4, 4);
    layout->setSpacing(1);
    return layout;
}

QLabel *caption(QWidget *frame, const QString &name)
{
    auto *label = new QLabel(QStringLiteral("Rótulo"), frame);
    label->setObjectName(name);
    // With a short caption the first control starts at 64: left margin 6, label 57 and spacing 1.
    label->setMinimumWidth(64 - 6 - 1);
    frame->layout()->addWidget(label);
    return label;
}

void place(QWidget *frame, QWidget *control, int designWidth, int stretch = 0)
{
    control->setMinimumWidth(designWidth);
    static_cast<QHBoxLayout *>(frame->layout())->addWidget(control, stretch);
}

template <class T> T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The description box's text, with the part beyond what it held selected (what the resolution
// added to what the user typed).
void showCompleted(QLineEdit *edit, const QString &text)
{
    // Measured before setText() replaces the text: with "Ma" in the box and "Maria" found, the
    // selection starts at 2 and covers 3 characters, so further typing replaces "ria".
    const int before = int(edit->text().size());
    edit->setText(text);
    edit->setSelection(before, int(text.size()) - before);
}

} // namespace

TDESearchEditFrame::TDESearchEditFrame(QWidget *parent) : QFrame(parent)
{
    resize(192, FrameHeight);
    row(this, 6, 4);
    SearchLabel = caption(this, QStringLiteral("SearchLabel"));
    SearchEdit = named(new TDESearchEdit(this), QStringLiteral("SearchEdit"));
    place(this, SearchEdit, 121, 1);
    SearchLabel->setBuddy(SearchEdit);
}

TDESearchLookupFrame::TDESearchLookupFrame(QWidget *parent) : QFrame(parent)
{
    resize(357, FrameHeight);
    row(this, 6, 4);
    Label1 = caption(this, QStringLiteral("Label1"));
    SearchLookup = named(new TDESearchLookup(this), QStringLiteral("SearchLookup"));
    place(this, SearchLookup, 88);
    // Equal minimum and maximum hold the code box at 88, leaving the growth to the description.
    SearchLookup->setMaximumWidth(88);
    SearchEdit = named(new QLineEdit(this), QStringLiteral("SearchEdit"));
    // The description takes the rest of the frame's width.
    place(this, SearchEdit, 201, 1);
    tolvana::ui::refuseNonCp1252Input(SearchEdit);
    Label1->setBuddy(SearchLookup);
    SearchLookup->OnFound = [this](QObject *Sender) { SearchLookupFound(Sender); };
    SearchLookup->OnFail = [this](QObject *Sender) { SearchLookupFail(Sender); };
    // A plain QLineEdit has no search binding, so it borrows the code box's to become read-only
    // while a record is edited.
    connect(SearchLookup->searchBinding(), &TDESearchBinding::editingChanged, SearchEdit,
            &QLineEdit::setReadOnly);
    SearchLookup->installEventFilter(this);
    SearchEdit->installEventFilter(this);
}

void TDESearchLookupFrame::FrameResize()
{
    // Lays the row out at once instead of waiting for the posted layout event.
    layout()->activate();
}

void TDESearchLookupFrame::SearchLookupFound(QObject *)
{
    // DoFound() stores the new description before it calls OnFound, so this reads the current one.
    const QVariant value = SearchLookup->SearchValue();
    showCompleted(SearchEdit, value.isNull() ? QString() : value.toString());
}

void TDESearchLookupFrame::SearchLookupFail(QObject *)
{
    SearchEdit->clear();
}

void TDESearchLookupFrame::SearchEditExit()
{
    // Typed text that was not resolved is replaced here by the last resolved description, or by
    // nothing when that is null.
    const QVariant value = SearchLookup->SearchValue();
    SearchEdit->setText(value.isNull() ? QString() : value.toString());
}

bool TDESearchLookupFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed, as the box still needs its own focus handling.
    if (event->type() == QEvent::FocusOut && (watched == SearchEdit || watched == SearchLookup))
        SearchEditExit();
    if (watched == SearchEdit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (tolvana::ui::isEnterKey(key)) {
            // Both gestures arrive as an Enter key, so Ctrl decides between them. An empty
            // description passed on counts as a failure and clears the criterion.
            if (key->modifiers().testFlag(Qt::ControlModifier))
                SearchLookup->DoLookup();
            else
                SearchLookup->DoLookup(SearchEdit->text());
            return true;
        }
    }
    if (watched == SearchEdit && event->type() == QEvent::MouseButtonDblClick) {
        SearchLookup->DoLookup();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

TDESearchCheckBoxFrame::TDESearchCheckBoxFrame(QWidget *parent) : QFrame(parent)
{
    resize(348, FrameHeight);
    // row() sets a right margin of 4; this replaces it with 8 and keeps the others.
    row(this, 6, 6)->setContentsMargins(6, 6, 8, 4);
    SearchCheckBox = named(new TDECheckBoxSearch(this), QStringLiteral("SearchCheckBox"));
    // Anchored on both sides: it keeps its margins as the frame widens.
    place(this, SearchCheckBox, 0, 1);
}

TDESearchDateTimeFrame::TDESearchDateTimeFrame(QWidget *parent) : QFrame(parent)
{
    resize(261, FrameHeight);
    row(this, 6, 4);
    SearchLabel = caption(this, QStringLiteral("SearchLabel"));
    DEDateTimeSearch1 = named(new TDEDateTimeSearch(this, TDEDateTimeSearch::dtkDate),
                              QStringLiteral("DEDateTimeSearch1"));
    DEDateTimeSearch1->setFormat(QStringLiteral("dd/MM/yyyy"));
    DEDateTimeSearch1->setSearchCriteria(QStringLiteral(">="));
    place(this, DEDateTimeSearch1, 105);
    DEDateTimeSearch2 = named(new TDEDateTimeSearch(this, TDEDateTimeSearch::dtkTime),
                              QStringLiteral("DEDateTimeSearch2"));
    DEDateTimeSearch2->setFormat(QStringLiteral("hh:mm"));
    DEDateTimeSearch2->setSearchCriteria(QStringLiteral(">="));
    place(this, DEDateTimeSearch2, 82);
    // The spacer takes up spare width after the pickers.
    static_cast<QHBoxLayout *>(layout())->addStretch();
    SearchLabel->setBuddy(DEDateTimeSearch1);
}
