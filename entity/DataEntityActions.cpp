// The enabling rules of an entity's actions, field validation with its list of invalid fields,
// the sort preferences and the print hooks.
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "platform/data/FormatSettings.h"
#include "platform/db/WallClock.h"

using namespace tolvana;

// Decides when an entity's actions can be used and keeps the list of invalid fields that one of
// those decisions rests on. The validators either show their message at once or, in quiet mode,
// add the field to FInvalids and take it off again when it passes; accepting stays disabled while
// an entry is left. Sort preferences go to FPrefStore under the entity's object name and come back
// through the same keys. setOnPrint ties the print action to the handler it is given.
bool TDataEntity::ActionUpdate(ui::Action *Action)
{
    auto *action = qobject_cast<ui::DatasetAction *>(Action);
    // Only dataset actions are ruled here; another kind keeps the enabled state it already has.
    if (!action)
        return Action->isEnabled();
    data::DataSource *ds = action->dataSource();
    data::Dataset *dataset = ds ? ds->dataset() : nullptr;
    if (!dataset)
        return false;
    const data::DatasetState state = ds->state();
    const bool browsing = state == data::DatasetState::Browse;
    const bool editing = state == data::DatasetState::Edit || state == data::DatasetState::Insert;
    // A row that is still a cached insert can be changed or deleted even where the entity's
    // statement is the NOUPDATE or NODELETE marker.
    const bool cachedInsert = dataset->updateStatus() == data::UpdateStatus::Inserted;
    // The marker has to be the entire statement, apart from outer blanks, and the comparison is
    // case-sensitive.
    auto statementIs = [](const QStringList &lines, const char *marker) {
        return lines.join('\n').trimmed() == QLatin1String(marker);
    };
    if (Action == ACancelar)
        return editing;
    if (Action == AModificar)
        return !dataset->isEmpty() && browsing &&
               (!statementIs(ABMObject->modifySql(), "NOUPDATE") || cachedInsert);
    if (Action == ABorrar)
        return !dataset->isEmpty() && browsing &&
               (!statementIs(ABMObject->deleteSql(), "NODELETE") || cachedInsert);
    if (Action == AAgregar)
        return browsing && (!statementIs(ABMObject->insertSql(), "NOINSERT") || FReadOnly);
    if (Action == AAceptar) {
        // An entry left by a quiet validation blocks accepting until a passing quiet check or
        // RemoveInvalid takes it off.
        if (!editing || !FInvalids.isEmpty())
            return false;
        for (data::Field *f : dataset->fields())
            if (f->isRequired() && f->isNull())
                return false;
        return true;
    }
    return true;
}

// The sort action is refreshed on ACancelar's turn alone, so it isn't worked out again for each
// action passing through.
void TDataEntity::ActionsUpdate(ui::Action &Action, bool &)
{
    if (&Action == ACancelar)
        AOrdenarUpdate();
}

// FCurrentSort at -1 or past the groups hides the action; with a valid group it shows, but can be
// used only while browsing.
void TDataEntity::AOrdenarUpdate()
{
    const bool visible = FCurrentSort >= 0 && FCurrentSort < FSortGroups.size();
    AOrdenar->setVisible(visible);
    AOrdenar->setEnabled(visible && Source->state() == data::DatasetState::Browse);
}

// ---------------------------------------------------------------- validation

bool TDataEntity::ValidFieldContent(data::Field *Field, bool ShowMessage)
{
    if (!Field)
        return true;
    // An empty string fails like a null, but only on a required field; an optional one passes with
    // no content.
    const bool valid = !Field->isRequired() || (!Field->isNull() && !Field->asString().isEmpty());
    if (!valid) {
        const QString message =
            QStringLiteral("Debe especificar un contenido para %1").arg(Field->displayName());
        // The parameter hides the function of the same name, hence the :: in the call. This mode
        // leaves FInvalids as it is.
        if (ShowMessage) {
            ::ShowMessage(message);
            if (!FSegundoPlano)
                Field->focusInControl();
        } else {
            AddInvalid(Field, message);
        }
    } else if (!ShowMessage) {
        RemoveInvalid(Field);
    }
    return valid;
}

bool TDataEntity::ValidMayorCero(data::Field *Field, bool InPost)
{
    if (!Field)
        return true;
    bool ok = false;
    // The text has to be a whole number: blank text or letters leave ok false and fail just like 0
    // or -3.
    const qint64 n = Field->asString().trimmed().toLongLong(&ok);
    const bool valid = ok && n > 0;
    if (!valid) {
        const QString message = QStringLiteral("%1 debe ser mayor que 0").arg(Field->displayName());
        if (InPost) {
            ::ShowMessage(message);
            if (!FSegundoPlano)
                Field->focusInControl();
        } else {
            AddInvalid(Field, message);
        }
    } else if (!InPost) {
        RemoveInvalid(Field);
    }
    return valid;
}

bool TDataEntity::ValidFecha(data::Field *Field, bool InPost, const QDateTime &LowerBound,
                             const QDateTime &UpperBound)
{
    if (!Field)
        return true;
    // A null becomes an invalid date-time, so it fails the first test below.
    const QDateTime d = Field->isNull() ? QDateTime() : Field->asDateTime();
    // Bounds count by their reading too, whatever zone the caller took them in: compared as
    // moments, a local bound would sit hours away from the stored reading.
    const QDateTime upper = db::wallClockOf(UpperBound), lower = db::wallClockOf(LowerBound);
    const auto shortDate = [](const QDateTime &dt) {
        return data::formatSettings().formatDate(dt.date());
    };
    // The first rule that fails gives the message. Both bounds are exclusive, and an invalid bound
    // sets no limit: with a lower bound of 10/01/2024 00:00, that exact moment fails and 00:01
    // passes.
    QString message;
    if (!d.isValid())
        message = QStringLiteral("%1 debe ser una fecha válida").arg(Field->displayName());
    else if (upper.isValid() && !(d < upper))
        message =
            QStringLiteral("%1 debe ser menor que %2").arg(Field->displayName(), shortDate(upper));
    else if (lower.isValid() && !(d > lower))
        message =
            QStringLiteral("%1 debe ser mayor a %2").arg(Field->displayName(), shortDate(lower));
    if (!message.isEmpty()) {
        if (InPost)
            ::ShowMessage(message); // without moving the focus
        else
            AddInvalid(Field, message);
    } else if (!InPost) {
        RemoveInvalid(Field);
    }
    return message.isEmpty();
}

// A field has one entry at most: a second failure replaces its message and keeps its place in the
// list.
void TDataEntity::AddInvalid(data::Field *Field, const QString &Message)
{
    for (auto &entry : FInvalids)
        if (entry.second == Field) {
            entry.first = Message;
            return;
        }
    FInvalids.append({Message, Field});
}

// A field without an entry is no error. Entries after a removed one move down, so an index for
// GetInvalidField or GetInvalidMessage holds only until the list changes.
void TDataEntity::RemoveInvalid(data::Field *Field)
{
    FInvalids.removeIf([Field](const auto &entry) { return entry.second == Field; });
}

data::Field *TDataEntity::GetInvalidField(int Index) const
{
    return Index >= 0 && Index < FInvalids.size() ? FInvalids[Index].second : nullptr;
}

QString TDataEntity::GetInvalidMessage(int Index) const
{
    return Index >= 0 && Index < FInvalids.size() ? FInvalids[Index].first : QString();
}

// ---------------------------------------------------------------- preferences

void TDataEntity::SavePrefs()
{
    if (!FPrefStore || FCurrentSort < 0 || FCurrentSort >= FSortGroups.size())
        return;
    const QString section = objectName();
    // If the group number can't be saved, the tags aren't written either.
    if (!FPrefStore->Save(section, QStringLiteral("CurrentSort"), QString::number(FCurrentSort)))
        return;
    // Just the current group's fields are written. The key has to be built as in LoadPrefs, or the
    // tags wouldn't be found again.
    for (data::Field *f : FSortGroups[FCurrentSort])
        FPrefStore->Save(section,
                         f->componentName().isEmpty() ? f->fieldName() : f->componentName(),
                         QString::number(f->tag()));
}

void TDataEntity::LoadPrefs()
{
    if (!FPrefStore)
        return;
    const QString section = objectName();
    QString value;
    // With no group stored, the sort in force stays as it is.
    if (!FPrefStore->Load(section, QStringLiteral("CurrentSort"), value))
        return;
    bool ok = false;
    int group = value.trimmed().toInt(&ok);
    // A stored group outside the groups (negative too) means no current group.
    if (!ok || group < 0 || group >= FSortGroups.size())
        group = -1;
    FCurrentSort = group;
    if (group < 0)
        return;
    // A field with no stored tag keeps its own; stored text that isn't a number gives 0.
    for (data::Field *f : FSortGroups[group]) {
        const QString key = f->componentName().isEmpty() ? f->fieldName() : f->componentName();
        if (FPrefStore->Load(section, key, value)) {
            const int tag = value.trimmed().toInt(&ok);
            f->setTag(ok ? tag : 0);
        }
    }
    // Runs last, once the group and its tags are set.
    UpdateSort();
}

// ---------------------------------------------------------------- printing

void TDataEntity::setOnPrint(TNotifyEvent Handler)
{
    OnPrint = std::move(Handler);
    AImprimir->setVisible(bool(OnPrint));
    if (OnPrint) {
        AImprimir->onUpdate = [this](ui::Action &a) {
            a.setEnabled(a.isVisible() && Source->state() == data::DatasetState::Browse);
        };
        AImprimir->onExecute = [this](ui::Action &) {
            // OnPrint is tested after this call, which could have changed it. AfterPrint follows
            // even when no handler is left, but not when one throws.
            BeforePrint();
            if (OnPrint) {
                // Called through a copy, so a handler that sets OnPrint anew doesn't destroy
                // itself while it runs.
                const TNotifyEvent handler = OnPrint;
                handler(this);
            }
            AfterPrint();
        };
    } else {
        AImprimir->onUpdate = nullptr;
        AImprimir->onExecute = nullptr;
    }
}
