#include "frames/DEDBLookupEditFrame.h"

#include "entity/FieldMatchList.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/ui/Cp1252Input.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace tolvana;
using data::Field;

// The owner entity's state handler while the frame is hooked: the handler found first, then the
// frame's, if the frame is still there. A link the frame left while another frame's hook was
// installed above it stays in the chain only passing the call on.
struct TDEDBLookupEditFrame::StateLink
{
    QPointer<TDEDBLookupEditFrame> frame;
    TNotifyEvent previous;
};

namespace {
struct StateHook
{
    std::shared_ptr<void> token;
    std::function<void(TDataEntity *)> run;
    void operator()(TDataEntity *Sender) const { run(Sender); }
};
struct TextHook
{
    std::shared_ptr<void> token;
    Field::GetTextHandler run;
    void operator()(Field &F, QString &Text, bool Display) const { run(F, Text, Display); }
};
} // namespace

struct TDEDBLookupEditFrame::TextLink
{
    QPointer<TDEDBLookupEditFrame> frame;
    Field *field = nullptr;
    QPointer<data::Dataset> dataset; // the field goes with it
    Field::GetTextHandler previous;
};

TDEDBLookupEditFrame::TDEDBLookupEditFrame(QWidget *parent)
    : TDEFrame(parent), DBEdit1(new ui::DataEdit(this)), DBEdit2(new ui::DataEdit(this)),
      Edit1(new QLineEdit(this))
{
    setDesignHeight(27);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    DBEdit1->setGeometry(66, 4, 79, 21);
    DBEdit2->setGeometry(146, 4, 143, 21);
    Edit1->setGeometry(146, 4, 121, 21);
    // The description is reached by the mouse only: Tab goes from the code to the search box.
    DBEdit2->setFocusPolicy(Qt::ClickFocus);
    Edit1->hide();
    ui::refuseNonCp1252Input(Edit1);
    setTabOrder(DBEdit1, Edit1);
    setFieldControls({DBEdit1});
    for (QWidget *w : {static_cast<QWidget *>(DBEdit1), static_cast<QWidget *>(DBEdit2),
                       static_cast<QWidget *>(Edit1)})
        watchKeys(w);
    connect(DBEdit2, &QLineEdit::textChanged, this, [this] { DBEdit2Change(); });
    FrameResize();
}

TDEDBLookupEditFrame::~TDEDBLookupEditFrame()
{
    unhookState();
    unhookText();
}

// ---- binding

void TDEDBLookupEditFrame::SetEntity(TDataEntity *Entity)
{
    unhookState();
    // Known before the base binding: the description box's source depends on the owner.
    FEntity = Entity;
    TDEFrame::SetEntity(Entity);
    if (!Entity)
        return;
    hookState(Entity);
    const QFontMetrics metrics(DBEdit1->font());
    // The overhang of Windows fonts has no meaning here: 0.
    const double c = (metrics.averageCharWidth() + metrics.maxWidth()) / 2.0;
    if (const Field *f = getField(0))
        FMaxCode = int(f->displayWidth() * c) + 4;
    if (const Field *f = getField(1))
        FMaxDescription = int(f->displayWidth() * c) + 4;
    FrameResize();
    DataSetChange();
}

void TDEDBLookupEditFrame::SetDataSource(data::DataSource *Source)
{
    unhookText();
    // Hooked before the code box reads it, so a code of 0 never shows.
    if (Field *code = findByName(Source, DBEdit1->fieldName()))
        hookText(code);
    TDEFrame::SetDataSource(Source);
    // The description read by the owner's lookup query shows through that query's source.
    data::DataSource *description = Source;
    if (Source && FEntity && FEntity->QLookup) {
        data::DataSource *master = FEntity->QLookup->masterSource();
        for (int depth = 0; master && depth < 16; ++depth) {
            if (master == Source) {
                description = FEntity->LookupSource;
                break;
            }
            auto *query = qobject_cast<data::Query *>(master->dataset());
            master = query ? query->masterSource() : nullptr;
        }
    }
    DBEdit2->setDataSource(description);
}

void TDEDBLookupEditFrame::SetDataField(int Index, const QString &Name)
{
    if (Index == 0)
        TDEFrame::SetDataField(0, Name);
    else if (Index == 1)
        DBEdit2->setFieldName(Name);
}

Field *TDEDBLookupEditFrame::getField(int Index) const
{
    if (Index == 0)
        return TDEFrame::getField(0);
    if (Index != 1)
        return nullptr;
    if (Field *f = DBEdit2->field())
        return f;
    return findByName(DBEdit2->dataSource(), DBEdit2->fieldName());
}

QString TDEDBLookupEditFrame::getDataField(int Index) const
{
    return Index == 1 ? DBEdit2->fieldName() : TDEFrame::getDataField(Index);
}

void TDEDBLookupEditFrame::setFieldColor(ui::Colour Value)
{
    TDEFrame::setFieldColor(Value);
    ui::setFieldColour(DBEdit2, Value);
    ui::setFieldColour(Edit1, Value);
}

// ---- hooks

void TDEDBLookupEditFrame::hookState(TDataEntity *Entity)
{
    auto link = std::make_shared<StateLink>();
    link->frame = this;
    link->previous = Entity->OnDataSetChange;
    FStateLink = link;
    Entity->OnDataSetChange = StateHook{link, [link](TDataEntity *Sender) {
                                            const auto keep = link;
                                            if (keep->previous)
                                                keep->previous(Sender);
                                            if (keep->frame)
                                                keep->frame->DataSetChange();
                                        }};
}

void TDEDBLookupEditFrame::unhookState()
{
    const std::shared_ptr<StateLink> link = std::exchange(FStateLink, nullptr);
    if (!link)
        return;
    link->frame = nullptr;
    // Our hook on top gives the entity its previous handler back; one installed above ours
    // keeps calling ours, which now only passes the call on.
    if (FEntity)
        if (const auto *hook = FEntity->OnDataSetChange.target<StateHook>();
            hook && hook->token == link)
            FEntity->OnDataSetChange = link->previous;
}

void TDEDBLookupEditFrame::hookText(Field *Code)
{
    auto link = std::make_shared<TextLink>();
    link->frame = this;
    link->field = Code;
    link->dataset = Code->dataset();
    link->previous = Code->onGetText;
    FTextLink = link;
    Code->onGetText = TextHook{link, [link](Field &F, QString &Text, bool Display) {
                                   const auto keep = link;
                                   if (keep->previous) {
                                       keep->previous(F, Text, Display);
                                       if (keep->frame && Text == QLatin1String("0"))
                                           Text.clear();
                                   } else if (keep->frame && !F.isNull() && F.value() == 0) {
                                       Text.clear();
                                   }
                               }};
}

void TDEDBLookupEditFrame::unhookText()
{
    const std::shared_ptr<TextLink> link = std::exchange(FTextLink, nullptr);
    if (!link)
        return;
    link->frame = nullptr;
    if (link->dataset)
        if (const auto *hook = link->field->onGetText.target<TextHook>();
            hook && hook->token == link)
            link->field->onGetText = link->previous;
}

void TDEDBLookupEditFrame::DataSetChange()
{
    const bool browsing = !FEntity || FEntity->Source->state() == data::DatasetState::Browse;
    Edit1->setVisible(!browsing);
    DBEdit2->setVisible(browsing);
}

// ---- layout

void TDEDBLookupEditFrame::FrameResize()
{
    const int left = 66 + captionShift();
    const int w = width() - left;
    int a = int(w * 0.3);
    if (FMaxCode > 0 && FMaxCode < a)
        a = FMaxCode;
    a = qMax(a, 0);
    DBEdit1->setGeometry(left, 4, a, 21);
    int b = w - a - 2;
    if (FMaxDescription > 0 && FMaxDescription < b)
        b = FMaxDescription;
    b = qMax(b, 0);
    DBEdit2->setGeometry(left + a + 2, 4, b, 21);
    Edit1->setGeometry(left + a + 2, 4, b, 21);
}

// ---- keys and mouse

void TDEDBLookupEditFrame::DoLookup()
{
    if (OnLookup)
        OnLookup(this);
}

bool TDEDBLookupEditFrame::ownerEditing() const
{
    const data::DataSource *source = DBEdit1->dataSource();
    const data::DatasetState state = source ? source->state() : data::DatasetState::Inactive;
    return state == data::DatasetState::Edit || state == data::DatasetState::Insert;
}

bool TDEDBLookupEditFrame::controlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    const bool enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
    if (enter && Key->modifiers().testFlag(Qt::ControlModifier)) {
        DoLookup();
        return true;
    }
    if (Control == Edit1) {
        if (enter) {
            Search(Edit1);
            return true;
        }
        // The search box keeps its Esc: the owner never sees Enter or Esc from it.
        return ui::isPlainKey(Key, Qt::Key_Escape);
    }
    // A code typed while the record is browsed cannot be written: Enter goes on to the owner.
    if (enter && FLookEntity && ownerEditing()) {
        resolveCode();
        return true;
    }
    return TDEFrame::controlKeyDown(Control, Key);
}

bool TDEDBLookupEditFrame::eventFilter(QObject *watched, QEvent *event)
{
    const bool box = watched == DBEdit1 || watched == DBEdit2 || watched == Edit1;
    if (event->type() == QEvent::MouseButtonDblClick && (box || watched == Label1)) {
        DoLookup();
        return true;
    }
    if (event->type() == QEvent::FocusOut && (watched == DBEdit1 || watched == Edit1)) {
        // The code box writes its text into the field first; the rules below read the field,
        // and the search box as the user left it (the emptied code empties the description,
        // and the search box follows the description).
        const bool searching = !Edit1->text().isEmpty();
        watched->event(event);
        watched == DBEdit1 ? DBEdit1Exit(searching) : Edit1Exit();
        return true;
    }
    return TDEFrame::eventFilter(watched, event);
}

void TDEDBLookupEditFrame::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (FormAction())
        TDEFrame::mouseDoubleClickEvent(event);
    else
        DoLookup();
}

// ---- resolving

void TDEDBLookupEditFrame::writeOwner(const QVariant &Code, const QVariant &Description)
{
    Field *code = getField(0);
    Field *description = getField(1);
    if (code)
        code->setValue(Code);
    // The code's own lookup has usually written the description already: writing it again
    // would look the description up, and a description two records share is no key.
    if (description && description->value() != Description)
        description->setValue(Description);
}

void TDEDBLookupEditFrame::resolveCode()
{
    Field *key = FLookEntity->Source->dataset()
                     ? FLookEntity->Source->dataset()->findField(FLookKey)
                     : nullptr;
    if (!key)
        return;
    const QString typed = DBEdit1->text();
    TFieldMatchList matches;
    if (typed.isEmpty())
        matches.Add(key, QStringLiteral(" IS NULL "), QVariant());
    else
        matches.Add(key, typed);
    TFieldMatchList results;
    results.Add(FLookKey, QVariant());
    results.Add(FLookSearch, QVariant());
    try {
        if (FLookEntity->Lookup(matches, results) && !results.getValue(0).isNull() &&
            results.getValue(0).isValid()) {
            writeOwner(results.getValue(0), results.getValue(1));
            Edit1->setText(results.getValue(1).toString());
        } else if (FLookEntity->Locate(matches)) {
            Field *description = FLookEntity->Query->findField(FLookSearch);
            writeOwner(key->value(), description ? description->value() : QVariant());
            Edit1->setText(DBEdit2->text());
        } else {
            writeOwner(QVariant(), QVariant());
            Edit1->clear();
        }
    } catch (const data::Abort &) {
        // Refused without words: the record keeps what it had.
    }
}

void TDEDBLookupEditFrame::Search(QLineEdit *Edit)
{
    if (!FLookEntity)
        return;
    const QString typed = Edit->text();
    data::Dataset *rows = FLookEntity->Source->dataset();
    Field *searched = rows ? rows->findField(FLookSearch) : nullptr;
    if (!searched)
        return;
    TFieldMatchList matches;
    matches.Add(searched, typed);
    if (!FLookEntity->Locate(matches)) {
        try {
            writeOwner(QVariant(), QVariant());
        } catch (const std::exception &) {
        }
        // The emptied description must not take the typed text away: it stays, selected.
        Edit->setText(typed);
        Edit->selectAll();
        return;
    }
    Field *key = FLookEntity->Query->findField(FLookKey);
    Field *description = FLookEntity->Query->findField(FLookSearch);
    const QString found = description ? description->asString() : QString();
    Edit->setText(found);
    // The part the user did not type is selected: typing on replaces it.
    Edit->setSelection(int(typed.size()), int(found.size() - typed.size()));
    try {
        writeOwner(key ? key->value() : QVariant(),
                   description ? description->value() : QVariant());
    } catch (const std::exception &) {
        Edit->selectAll();
    }
}

// ---- leaving the boxes

void TDEDBLookupEditFrame::DBEdit1Exit(bool Searching)
{
    Field *code = getField(0);
    Field *description = getField(1);
    if (!code)
        return;
    try {
        if (code->isNull() && Searching) {
            const QVariant old = code->oldValue();
            // A record being inserted has no previous code (Null is not above 0).
            if (!old.isNull() && old.isValid() && old.toDouble() > 0 && ownerEditing()) {
                code->setValue(old);
            } else {
                DBEdit2->clear();
                Edit1->clear();
            }
        } else if (description && description->isNull() && ownerEditing() && !code->isNull()) {
            code->clear();
        }
    } catch (const data::Abort &) {
    }
    Edit1->setText(description ? description->asString() : QString());
}

void TDEDBLookupEditFrame::Edit1Exit()
{
    const Field *code = getField(0);
    if (!code || code->isNull())
        Edit1->clear();
    else
        Edit1->setText(DBEdit2->text());
}

void TDEDBLookupEditFrame::DBEdit2Change()
{
    const data::DataSource *source = DBEdit2->dataSource();
    if (source && source->state() == data::DatasetState::Browse)
        Edit1->setText(DBEdit2->text());
    else if (DBEdit2->text().compare(Edit1->text(), Qt::CaseInsensitive) != 0)
        Edit1->setText(DBEdit2->text());
}
