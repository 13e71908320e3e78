// Sort groups of an entity: which fields sort together, the current group, and the ORDER BY line
// of the statement that follows it.
#include "entity/DataEntity.h"
#include "entity/SqlText.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"

using namespace tolvana;

namespace {

// Where the statement's own ORDER BY begins (the last one at its top level), or -1.
qsizetype orderByAt(const QString &text)
{
    // A match is kept only when BY follows ORDER, and a later match replaces an earlier one, so
    // the loop runs to the end of the text before it answers.
    qsizetype found = -1;
    for (qsizetype at = sqltext::findKeyword(text, QStringLiteral("ORDER")); at >= 0;
         at = sqltext::findKeyword(text, QStringLiteral("ORDER"), at + 5)) {
        const sqltext::Token by = sqltext::tokenAt(text, sqltext::nextCode(text, at + 5));
        if (by.kind == sqltext::Token::Word && by.end - by.start == 2 &&
            QStringView(text).mid(by.start, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) ==
                0)
            found = at;
    }
    return found;
}

} // namespace

// With AddSortGroupFields this gives one group per field: a query of 5 fields gets groups 0 to 4,
// each holding a single field.
int TDataEntity::SortGroupsCount()
{
    return Query->fieldCount();
}

void TDataEntity::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    if (Index >= 0 && Index < Query->fieldCount())
        List.append(Query->field(Index));
}

void TDataEntity::buildSortGroups()
{
    // Runs once, whatever happens.
    Query->beforeOpen = nullptr;
    if (FSortGroupsBuilt)
        return;
    // Raised before the loop, so that a call to SortGroupCount made while the groups are being
    // built returns the count so far instead of starting over.
    FSortGroupsBuilt = true;
    // Without declared fields no group is made here; if none exists already, FCurrentSort becomes
    // -1 and the statement keeps its own order.
    if (Query->hasDeclaredFields() && FSortGroups.isEmpty()) {
        const int count = SortGroupsCount();
        for (int g = 0; g < count; ++g) {
            QList<data::Field *> list;
            AddSortGroupFields(g, list);
            // The group must be in FSortGroups before SetUpSortGroupAction runs, because the
            // caption is read from there; otherwise it would come out empty.
            FSortGroups.append(list);
            auto *action = new ui::Action(Actions);
            action->setCategory(QStringLiteral("Sorting"));
            // Names count from 1 and tags from 0: group 0 is SG1 with tag 0. The tag is what the
            // two handlers compare with FCurrentSort.
            action->setObjectName(QStringLiteral("SG%1").arg(g + 1));
            action->setTag(g);
            action->onUpdate = [this](ui::Action &a) { SortGroupActionUpdate(a); };
            action->onExecute = [this](ui::Action &a) { SortGroupActionExecute(a); };
            Actions->addAction(action);
            FSortActions.append(action);
            SetUpSortGroupAction(g, action);
        }
    }
    if (!FSortGroups.isEmpty()) {
        // A group chosen beforehand survives if it exists; with 3 groups, -1 or 3 falls back to 0.
        if (FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
            FCurrentSort = 0;
        UpdateSort();
    } else {
        FCurrentSort = -1;
    }
}

void TDataEntity::SetUpSortGroupAction(int Index, ui::Action *Action)
{
    QStringList names;
    for (data::Field *f : FSortGroups.value(Index))
        names << f->displayName();
    Action->setCaption(names.join(QStringLiteral(", ")));
    Action->setHint(QStringLiteral("Ordenar por %1").arg(Action->caption()));
}

void TDataEntity::SortGroupActionUpdate(ui::Action &Sender)
{
    Sender.setChecked(Sender.tag() == FCurrentSort);
    Sender.setEnabled(AOrdenar->isEnabled());
    Sender.setVisible(AOrdenar->isVisible());
}

void TDataEntity::SortGroupActionExecute(ui::Action &Sender)
{
    if (Sender.tag() == FCurrentSort) {
        // Choosing the current group again reverses its fields one by one: "A,B DESC" becomes "A
        // DESC,B". UpdateSort follows the loop, so Query is reopened at most once.
        for (int i = 0; i < SortFieldCount(); ++i)
            SetSortAscending(i, !GetSortAscending(i));
        UpdateSort();
    } else {
        setSortGroup(Sender.tag());
    }
}

int TDataEntity::SortGroupCount()
{
    if (!FSortGroupsBuilt)
        buildSortGroups();
    return FSortGroups.size();
}

void TDataEntity::setSortGroup(int Value)
{
    if (Value < 0 || Value >= FSortGroups.size())
        return;
    FCurrentSort = Value;
    UpdateSort();
}

int TDataEntity::SortFieldCount() const
{
    return FCurrentSort >= 0 && FCurrentSort < FSortGroups.size() ? FSortGroups[FCurrentSort].size()
                                                                  : 0;
}

const QList<data::Field *> *TDataEntity::GetSortFields(int Index) const
{
    // The pointer leads into FSortGroups itself, so it must not be kept across a change to that
    // list.
    return Index >= 0 && Index < FSortGroups.size() ? &FSortGroups[Index] : nullptr;
}

ui::Action *TDataEntity::GetSortAction(int Index) const
{
    return Index >= 0 && Index < FSortActions.size() ? FSortActions[Index] : nullptr;
}

bool TDataEntity::GetSortAscending(int Index) const
{
    if (FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
        return false;
    const QList<data::Field *> &group = FSortGroups[FCurrentSort];
    return Index >= 0 && Index < group.size() && group[Index]->tag() >= 0;
}

// The direction lives in the field's tag: negative is descending, 1 ascending, and 0 not yet
// sorted but counted as ascending. Only the tag changes here; the statement follows at the next
// UpdateSort.
void TDataEntity::SetSortAscending(int Index, bool Value)
{
    if (FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
        return;
    const QList<data::Field *> &group = FSortGroups[FCurrentSort];
    if (Index < 0 || Index >= group.size())
        return;
    data::Field *f = group[Index];
    if (Value) {
        if (f->tag() != 0)
            f->setTag(1);
    } else if (f->tag() >= 0) {
        f->setTag(-1);
    }
}

// Answers 1 or -1 for a field of the current group once UpdateSort has marked it, and 0 for a
// field outside the group.
int TDataEntity::FieldInSort(data::Field *Field)
{
    if (!Field || FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
        return 0;
    return FSortGroups[FCurrentSort].contains(Field) ? Field->tag() : 0;
}

bool TDataEntity::ChangeFieldSort(data::Field *Field)
{
    // A nonzero answer also proves that FCurrentSort is valid and that indexOf will find the
    // field.
    if (FieldInSort(Field) == 0)
        return false;
    const int index = FSortGroups[FCurrentSort].indexOf(Field);
    SetSortAscending(index, !GetSortAscending(index));
    return true;
}

bool TDataEntity::SortWithField(data::Field *Field)
{
    if (FieldInSort(Field) != 0)
        return true;
    // Held over the whole loop, since each setSortGroup may close and reopen Query. The loop does
    // not stop at a match: a field in groups 1 and 3 leaves 3 current.
    data::ControlsDisabled hold(Query);
    bool found = false;
    for (int g = 0; g < FSortGroups.size(); ++g)
        if (FSortGroups[g].contains(Field)) {
            setSortGroup(g);
            found = true;
        }
    return found;
}

void TDataEntity::UpdateSort()
{
    if (FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
        return;
    data::ControlsDisabled hold(Query);
    QStringList fields;
    for (data::Field *f : FSortGroups[FCurrentSort]) {
        // Turns 0 into 1, so that FieldInSort can tell a sorted field from one outside the group.
        if (f->tag() >= 0)
            f->setTag(1);
        fields << f->fieldName() + (f->tag() < 0 ? QStringLiteral(" DESC") : QString());
    }
    const QString order = fields.join(',');

    QStringList lines = Query->sql();
    const QString text = lines.join(QLatin1Char('\n'));
    const qsizetype at = orderByAt(text);
    if (at >= 0) {
        // From ORDER BY to the end of its list; what follows the list (ROWS, FOR UPDATE, a comment,
        // the following lines) stays.
        const qsizetype list = sqltext::nextCode(text, at + 5) + 2;
        // In "SELECT * FROM T ORDER BY A ROWS 5" ORDER is at 16, the list starts at 24, just past
        // BY, and the search stops at 27, where ROWS begins.
        qsizetype end =
            sqltext::findKeyword(text, {QStringLiteral("ROWS"), QStringLiteral("FOR")}, list);
        if (end < 0)
            end = text.size();
        end = sqltext::endOfCode(text, list, end);
        QString rewritten = text;
        rewritten.replace(at, end - at, QStringLiteral("ORDER BY ") + order);
        // The same order again costs no reopening and raises no OnSortChange.
        if (rewritten == text)
            return;
        lines = rewritten.split(QLatin1Char('\n'));
    } else {
        lines << QStringLiteral(" ORDER BY ") + order;
    }

    if (Query->isActive()) {
        // Taken while Query is still open, so the user returns to the same record after the
        // reopening.
        const data::Bookmark position = Query->bookmark();
        Query->close();
        try {
            Query->setSql(lines);
        } catch (...) {
            // Reopening can fail in its turn, and that failure is the one to tell: it runs here
            // rather than in a scope guard, whose destructor may not throw.
            Query->open();
            throw;
        }
        Query->open();
        if (!Query->isEmpty())
            Query->gotoBookmark(position);
    } else {
        Query->setSql(lines);
    }
    if (OnSortChange) {
        // Calling a copy keeps the running handler alive even if it replaces or clears
        // OnSortChange.
        const TNotifyEvent handler = OnSortChange;
        handler(this);
    }
}
