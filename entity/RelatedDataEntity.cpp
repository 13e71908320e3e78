/*
 * Links data entities as parents and children and keeps them in step while rows are edited,
 * written and reloaded. A filter parent supplies the master source for this entity's query; update
 * parents run this entity's scripts when they write a record. The field pairs in
 * FMasterChildFields, worked out from the query's text, carry the parent's key into new rows and
 * searches. Both sides of a link hold weak pointers to each other, so links should be changed
 * through the methods here. A refresh asked for during an edit is kept in FPendingRefresh and
 * tried again later.
 */
#include "entity/RelatedDataEntity.h"

#include "entity/Dialogo.h"
#include "entity/RelatedLookup.h"
#include "entity/SqlText.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

using namespace tolvana;
using data::Dataset;
using data::UpdateAction;
using data::UpdateKind;

TOLVANA_ENTITY_CLASS(TRelatedDataEntity)

namespace {

const QString kNoParentUpdate = QStringLiteral("No se puede realizar la modificación, el elemento "
                                               "está asociado a otros que debe borrar primero");

QStringList fieldNames(const Dataset *ds)
{
    QStringList names;
    if (ds)
        for (const data::Field *f : ds->fields())
            names << f->fieldName();
    return names;
}

// Writes a field that the user may not change.
void setKeyValue(data::Field *field, const QVariant &value)
{
    const bool readOnly = field->isReadOnly();
    field->setReadOnly(false);
    // The guard restores the read-only state also when setValue throws.
    const auto restore = qScopeGuard([field, readOnly] { field->setReadOnly(readOnly); });
    field->setValue(value);
}

// Where statements about a dataset run: its own database when it is a query, else the fallback's.
void whereToRun(Dataset *ds, data::Query *fallback, db::Database *&database,
                db::Transaction *&transaction)
{
    auto *query = qobject_cast<data::Query *>(ds);
    // A query lacking either part is passed over as a whole, so database and transaction come from
    // the same query. Both results may still be null, which the callers test.
    if (!query || !query->hasDatabase() || !query->transaction())
        query = fallback;
    database = query ? query->database() : nullptr;
    transaction = query ? query->transaction() : nullptr;
}

} // namespace

// ---------------------------------------------------------------- construction

TRelatedDataEntity::TRelatedDataEntity(QObject *Owner) : TDataEntity(Owner)
{
    ABMPosParent = new data::UpdateSql(this);
    ABMPosParent->setObjectName(QStringLiteral("ABMPosParent"));
    ABMPreParent = new data::UpdateSql(this);
    ABMPreParent->setObjectName(QStringLiteral("ABMPreParent"));
    Actions->onUpdate = [this](ui::Action &action, bool &handled) {
        ActionsUpdate(action, handled);
    };
}

TRelatedDataEntity::~TRelatedDataEntity()
{
    // Raised first, so that ActionsUpdate stops after the base's part and DoRefresh does nothing
    // if they are called while the entity is being taken down.
    FDestroying = true;
    // The base's handlers from here on: this part of the entity is going.
    Actions->onUpdate = [this](ui::Action &action, bool &handled) {
        TDataEntity::ActionsUpdate(action, handled);
    };
    ClearSeqData();
    // CleanUp calls unlink itself; the second call below then finds empty lists, and does the work
    // when CleanUp was skipped or failed before reaching it.
    if (!ui::Application::isBeingDestroyed()) {
        // An exception leaving a destructor would end the program, so a failed CleanUp is only
        // logged.
        try {
            CleanUp();
        } catch (const std::exception &e) {
            sys::logFailure(clase(), QString::fromUtf8(e.what()));
        }
    }
    // Whatever happened above, no other entity keeps naming this one.
    unlink();
    // Repeated here because CleanUp, which also detaches the master source, may have been skipped
    // or have failed.
    Query->setMasterSource(nullptr);
}

void TRelatedDataEntity::DataModuleCreate()
{
    TDataEntity::DataModuleCreate();
    FNoParentUpdateMsg = kNoParentUpdate;
    ClearSeqData();
    // Indexes are asked from 0 upwards until SequencedData leaves the pointer null, so a subclass
    // must answer without gaps: if it fills only 0 and 2, the third one is not reached.
    for (int i = 0;; ++i) {
        TSequencedData *data = nullptr;
        SequencedData(i, data);
        if (!data)
            break;
        FSequencedFields.emplace_back(data);
    }
    QString fields;
    getComplexFilterFields(fields);
    // Accepts a name with at most one qualifier: "T.NAME" passes, while "A.B.C", "2X" and "NAME
    // DESC" do not.
    static const QRegularExpression name(
        QStringLiteral("^[A-Z_][A-Z0-9_$]*(\\.[A-Z_][A-Z0-9_$]*)?$"));
    FCanComplex.clear();
    // Names that fail the pattern are dropped silently: "nombre; t.fecha;2x" ends up as
    // "NOMBRE;T.FECHA;".
    for (const QString &f : fields.toUpper().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = f.trimmed();
        if (name.match(trimmed).hasMatch())
            FCanComplex += trimmed + QLatin1Char(';');
    }
}

// Leaving the pointer null ends the collecting loop at index 0, so by default there are no
// sequenced fields.
void TRelatedDataEntity::SequencedData(int, TSequencedData *&) {}

void TRelatedDataEntity::ClearSeqData()
{
    FSequencedFields.clear();
}

void TRelatedDataEntity::getComplexFilterFields(QString &Text)
{
    // With no fields named, FCanComplex stays empty and ComplexFilter refuses each text.
    Text.clear();
}

bool TRelatedDataEntity::ValidFilterParent(const TDataEntityClass &)
{
    return false;
}

// ---------------------------------------------------------------- relations

QList<TRelatedDataEntity *> TRelatedDataEntity::live(const EntityList &List)
{
    // Returns a copy without the entities destroyed meanwhile, so callers can loop over it while
    // the calls they make change the original list.
    QList<TRelatedDataEntity *> out;
    for (const QPointer<TRelatedDataEntity> &e : List)
        if (e)
            out << e.data();
    return out;
}

int TRelatedDataEntity::GetChildCount(TEntityType Role) const
{
    // etMain selects the filter children and any other role the update children. Count and index
    // both go by the live entries, so an index is good only until a child is added, removed or
    // destroyed.
    return static_cast<int>(live(Role == etMain ? FFilterChilds : FChilds).size());
}

TRelatedDataEntity *TRelatedDataEntity::GetChild(TEntityType Role, int Index) const
{
    return live(Role == etMain ? FFilterChilds : FChilds).value(Index);
}

int TRelatedDataEntity::updateParentCount() const
{
    return static_cast<int>(live(FUpdParents).size());
}

TRelatedDataEntity *TRelatedDataEntity::getUpdateParent(int Index) const
{
    return live(FUpdParents).value(Index);
}

void TRelatedDataEntity::SetFilterParent(TRelatedDataEntity *Parent)
{
    TRelatedDataEntity *old = FParent.data();
    FParent = Parent;
    // Only the old parent's filter list is touched; an update link to that same parent remains.
    if (old && old != Parent)
        old->dropChild(this, false, true);
    SetUpParentDataSource(Parent);
    if (Parent)
        Parent->AddChild(this, etMain);
}

void TRelatedDataEntity::AddUpdateParent(TRelatedDataEntity *Parent)
{
    if (!Parent)
        return;
    // The first parent given also becomes FParent when there is none yet. After that, each further
    // update parent must have the class of FParent; a wrong one throws before any list is changed.
    if (!FParent) {
        FParent = Parent;
        SetUpParentDataSource(Parent);
    } else if (FParent->clase() != Parent->clase()) {
        throw EEntityException(
            QStringLiteral("Entidad padre no válida. Se esperaba \"%1\" y se recibió \"%2\"")
                .arg(FParent->clase(), Parent->clase()));
    }
    FUpdParents.removeIf([](const QPointer<TRelatedDataEntity> &p) { return p.isNull(); });
    if (!FUpdParents.contains(Parent))
        FUpdParents << Parent;
    Parent->AddChild(this, etChild);
    // Tested after the addition: the first parent triggers the set-up, and so does adding that
    // single parent again, but a second parent does not.
    if (FUpdParents.size() == 1)
        SetUpPrePosABM();
}

void TRelatedDataEntity::AddChild(TRelatedDataEntity *Child, TEntityType Role)
{
    if (!Child || Child == this)
        return;
    EntityList &list = Role == etMain ? FFilterChilds : FChilds;
    // Clears out destroyed entries at each addition, so the list does not grow with them; the
    // contains test keeps a child from being listed, and its scripts from being run, twice.
    list.removeIf([](const QPointer<TRelatedDataEntity> &c) { return c.isNull(); });
    if (!list.contains(Child))
        list << Child;
    // An update child reads its script parameters from this dataset; a filter child is served by
    // the master source instead.
    if (Role != etMain)
        Child->SetParentDataSet(Query);
}

void TRelatedDataEntity::dropChild(TRelatedDataEntity *Child, bool FromUpdateChildren,
                                   bool FromFilterChildren)
{
    auto drop = [Child](EntityList &list) {
        list.removeIf(
            [Child](const QPointer<TRelatedDataEntity> &c) { return c.isNull() || c == Child; });
    };
    if (FromUpdateChildren)
        drop(FChilds);
    if (FromFilterChildren)
        drop(FFilterChilds);
}

void TRelatedDataEntity::RemoveChild(TRelatedDataEntity *Child)
{
    // A child both updated and filtered by this entity has then no tie left to it.
    dropChild(Child, true, true);
}

void TRelatedDataEntity::RemoveParent(TRelatedDataEntity *Parent)
{
    if (!Parent)
        return;
    FUpdParents.removeIf(
        [Parent](const QPointer<TRelatedDataEntity> &p) { return p.isNull() || p == Parent; });
    // Taking the filter parent away also closes this query and drops its field pairs. RemoveChild
    // below then ends what is left of the link on the parent's side.
    if (FParent == Parent)
        SetFilterParent(nullptr);
    Parent->RemoveChild(this);
}

void TRelatedDataEntity::unlink()
{
    // Each list is taken before the others are told, so their calls back find nothing to undo.
    if (TRelatedDataEntity *parent = FParent.data()) {
        // Cleared directly and not through SetFilterParent, so the query is not closed here;
        // CleanUp and the destructor detach the master source themselves.
        FParent = nullptr;
        parent->RemoveChild(this);
    }
    const QList<TRelatedDataEntity *> parents = live(FUpdParents);
    FUpdParents.clear();
    for (TRelatedDataEntity *p : parents)
        p->RemoveChild(this);
    // Merges both kinds of children without repeats, so one linked in both ways is told once.
    QList<TRelatedDataEntity *> children = live(FChilds);
    for (TRelatedDataEntity *c : live(FFilterChilds))
        if (!children.contains(c))
            children << c;
    FChilds.clear();
    FFilterChilds.clear();
    for (TRelatedDataEntity *c : children)
        c->RemoveParent(this);
}

void TRelatedDataEntity::CleanUp()
{
    TDataEntity::CleanUp();
    unlink();
    // unlink cleared FParent but left the query attached to the old parent's source; this closes
    // it, detaches it and forgets the pairs.
    SetUpParentDataSource(nullptr);
}

Dataset *TRelatedDataEntity::GetParentDataSet()
{
    return FParentDataSet.data();
}

// A dataset that is not a query is ignored and the previous one stays; null is accepted and clears
// it.
void TRelatedDataEntity::SetParentDataSet(Dataset *DataSet)
{
    // Parent statements run on a query's database; another kind of dataset has none.
    if (!DataSet || qobject_cast<data::Query *>(DataSet))
        FParentDataSet = DataSet;
}

// ---------------------------------------------------------------- the parent link

void TRelatedDataEntity::SetUpParentDataSource(TRelatedDataEntity *Parent)
{
    if (!Parent) {
        Query->close();
        Query->setMasterSource(nullptr);
        FMasterChildFields.clear();
        return;
    }
    // This method runs around each open, so an unchanged source must leave everything in place. A
    // new source drops the pairs, because they were worked out from the old parent's field names.
    if (Query->masterSource() != Parent->Source) {
        Query->setMasterSource(Parent->Source);
        FMasterChildFields.clear();
        // An open entity shows the new parent's rows at once.
        if (Query->isActive() && !Query->isEditing())
            Query->reload();
    }
    // The list is flat, with masters at even positions and child fields at odd ones. Only the
    // masters are known here, so two of them are stored as ID, "", YEAR, "" until SetUpChildFields
    // fills the gaps.
    if (FMasterChildFields.isEmpty()) {
        const QStringList pairs = sqltext::fieldPairs(Query->sqlText(), Query->parameterNames(),
                                                      fieldNames(Parent->Source->dataset()));
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            FMasterChildFields << pairs[i] << QString();
        SetUpChildFields();
    }
}

void TRelatedDataEntity::SetUpChildFields()
{
    QStringList masters;
    for (qsizetype i = 0; i < FMasterChildFields.size(); i += 2)
        masters << FMasterChildFields[i];
    const QStringList pairs = sqltext::fieldPairs(Query->sqlText(), masters, masters);
    // Pair n of the answer goes into slot n, which relies on fieldPairs keeping the order of the
    // masters it was given. A slot left over keeps its empty child name, and the code that uses
    // the pairs skips it.
    for (qsizetype i = 0; i + 1 < pairs.size() && i + 1 < FMasterChildFields.size(); i += 2)
        FMasterChildFields[i + 1] = pairs[i + 1];
}

QStringList TRelatedDataEntity::pairsFor(Dataset *ParentDataSet)
{
    // When no pairs are stored they are worked out for this call only, and FMasterChildFields
    // stays empty.
    if (!FMasterChildFields.isEmpty())
        return FMasterChildFields;
    return sqltext::fieldPairs(Query->sqlText(), Query->parameterNames(),
                               fieldNames(ParentDataSet));
}

bool TRelatedDataEntity::isMasterField(const QString &Name)
{
    for (qsizetype i = 0; i < FMasterChildFields.size(); i += 2)
        if (FMasterChildFields[i].compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TRelatedDataEntity::getMasterFieldName(int Index)
{
    // Without pairs the entity is opened, since Open goes through SetUpParentDataSource; asking
    // for a name can therefore open the query. During an edit this is left out.
    if (FMasterChildFields.isEmpty() && FParent && !Query->isEditing())
        Open();
    // Index 1 reads position 2 here and position 3 in getChildFieldName; past the end, value gives
    // an empty string.
    return Index >= 0 ? FMasterChildFields.value(2 * Index) : QString();
}

QString TRelatedDataEntity::getChildFieldName(int Index)
{
    if (FMasterChildFields.isEmpty() && FParent && !Query->isEditing())
        Open();
    return Index >= 0 ? FMasterChildFields.value(2 * Index + 1) : QString();
}

void TRelatedDataEntity::Open()
{
    // Renewed before the base opens the query, so that it opens with the current parent as its
    // master source.
    if (FParent)
        SetUpParentDataSource(FParent);
    TDataEntity::Open();
}

void TRelatedDataEntity::QueryAfterOpen(Dataset &DataSet)
{
    TDataEntity::QueryAfterOpen(DataSet);
    if (!FParent)
        return;
    // Fields made from the columns may be others after each open.
    if (!Query->hasDeclaredFields())
        FMasterChildFields.clear();
    // With the pairs cleared, this works them out again; when the fields are declared and the
    // source is unchanged, it leaves them as they are.
    SetUpParentDataSource(FParent);
}

// ---------------------------------------------------------------- writing changes

void TRelatedDataEntity::QueryBeforePost(Dataset &DataSet)
{
    TDataEntity::QueryBeforePost(DataSet);
    // Only a new row draws keys; a modified one keeps those it has.
    if (DataSet.state() != data::DatasetState::Insert || FSequencedFields.empty())
        return;
    // The final keys, drawn right before the row is written: the provisional ones may have been
    // taken by another user meanwhile.
    if (!Query->hasDatabase())
        throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    for (const auto &seq : FSequencedFields) {
        data::Field *field = DataSet.fieldByName(seq->FieldName);
        // The step of 1 moves the generator on, so the number drawn belongs to this row alone.
        setKeyValue(field, db::Statement::generatorValue(*Query->database(), *Query->transaction(),
                                                         seq->SequenceName, 1));
    }
}

void TRelatedDataEntity::QueryAfterInsert(Dataset &DataSet)
{
    TDataEntity::QueryAfterInsert(DataSet);
    try {
        data::DataSource *source = Query->masterSource();
        Dataset *master = source ? source->dataset() : nullptr;
        // Copies the parent's present key into the new row, which ties the row to that record.
        // Pairs with no child name, or whose fields are not found, are passed over.
        for (qsizetype i = 0; master && i + 1 < FMasterChildFields.size(); i += 2) {
            data::Field *from = master->findField(FMasterChildFields[i]);
            data::Field *to = FMasterChildFields[i + 1].isEmpty()
                                  ? nullptr
                                  : DataSet.findField(FMasterChildFields[i + 1]);
            if (from && to)
                setKeyValue(to, from->value());
        }
        if (!FSequencedFields.empty()) {
            if (!Query->hasDatabase())
                throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
            for (const auto &seq : FSequencedFields) {
                data::Field *field = DataSet.fieldByName(seq->FieldName);
                // A step of 0 reads the generator without moving it. If it stands at 41, the new
                // row shows 42; posting then draws 42, or 43 when another user took 42 in between.
                const qint64 current = db::Statement::generatorValue(
                    *Query->database(), *Query->transaction(), seq->SequenceName, 0);
                setKeyValue(field, current + 1);
            }
            // A lookup query that has a sequenced field among its parameters gets a new row as
            // well. One such field is enough, and the break prevents a second insert.
            if (ShowLookups() && QLookup->isActive() &&
                QLookup->state() != data::DatasetState::Insert) {
                const QStringList parameters = QLookup->parameterNames();
                for (const auto &seq : FSequencedFields)
                    if (parameters.contains(seq->FieldName.toUpper())) {
                        QLookup->insert();
                        break;
                    }
            }
        }
    } catch (...) {
        // A row without its keys is no row to keep: what the insert began is undone.
        if (DataSet.state() == data::DatasetState::Insert)
            DataSet.cancel();
        throw;
    }
}

void TRelatedDataEntity::QueryAfterPost(Dataset &DataSet)
{
    // A post caused while the change is being written must not write it again.
    if (FInPost)
        return;
    FInPost = true;
    // Reset also when the base throws; a flag left standing would make each later post return at
    // the top of this method.
    const auto reset = qScopeGuard([this] { FInPost = false; });
    TDataEntity::QueryAfterPost(DataSet);
    // Still under the flag, so a post caused by the reload does not start the work again.
    runPendingRefresh();
}

void TRelatedDataEntity::QueryAfterCancel(Dataset &DataSet)
{
    TDataEntity::QueryAfterCancel(DataSet);
    runPendingRefresh();
}

void TRelatedDataEntity::QueryBeforeDelete(Dataset &DataSet)
{
    // A child editing a row of this record would be left pointing at a record that is gone.
    QList<TRelatedDataEntity *> children = live(FFilterChilds);
    children << live(FChilds);
    // Children of both kinds are looked at, but only one that hangs on this entity's Source can
    // block the delete. The check comes before the base's part, so nothing has been started when
    // it throws.
    for (TRelatedDataEntity *child : children)
        if (child->Query->masterSource() == Source && child->Source->dataset() &&
            child->Source->dataset()->isEditing())
            throw data::DataError(QStringLiteral(
                "No se puede borrar el elemento mientras se modifica un elemento asociado"));
    TDataEntity::QueryBeforeDelete(DataSet);
}

// Writes one changed record between its children's scripts. Each child is asked first and may
// abort; then all the pre scripts run, the base writes the row, and the post scripts follow. The
// children are told the outcome whether the write succeeded, failed or was aborted.
void TRelatedDataEntity::QueryUpdateRecord(Dataset &DataSet, UpdateKind UpdateKind,
                                           UpdateAction &UpdateAction)
{
    const QList<TRelatedDataEntity *> children = live(FChilds);
    if (children.isEmpty()) {
        TDataEntity::QueryUpdateRecord(DataSet, UpdateKind, UpdateAction);
        return;
    }
    for (TRelatedDataEntity *child : children) {
        // Points the child at the dataset being written, which is where runParentScript reads the
        // record's values.
        child->SetParentDataSet(&DataSet);
        child->BeforeParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
        // Later children are not asked any more, yet after still reaches all of them. An
        // AfterParentUpdateRecord must therefore not count on its before call having come first.
        if (UpdateAction == UpdateAction::Abort)
            break;
    }
    auto after = [&] {
        for (TRelatedDataEntity *child : children)
            child->AfterParentUpdateRecord(DataSet, UpdateKind, UpdateAction);
    };
    try {
        if (UpdateAction != UpdateAction::Abort) {
            for (TRelatedDataEntity *child : children)
                child->ApplyParentPreUpdate(UpdateKind);
            TDataEntity::QueryUpdateRecord(DataSet, UpdateKind, UpdateAction);
            // Stands while the post scripts run: if one throws, the children are told Abort,
            // because after reads the variable by reference. Applied is set only once the last
            // script has gone through.
            UpdateAction = UpdateAction::Abort;
            for (TRelatedDataEntity *child : children)
                child->ApplyParentPosUpdate(UpdateKind);
            UpdateAction = UpdateAction::Applied;
        }
    } catch (...) {
        // An exception from this notice would replace the one that explains the failed write, so
        // it is logged and the first one is thrown on.
        try {
            after();
        } catch (const std::exception &e) {
            sys::logFailure(clase(), QString::fromUtf8(e.what()));
        }
        throw;
    }
    after();
}

void TRelatedDataEntity::BeforeParentUpdateRecord(Dataset &DataSet, UpdateKind UpdateKind,
                                                  UpdateAction &UpdateAction)
{
    // A record only now being inserted has no earlier key that existing rows could refer to.
    if (UpdateKind == UpdateKind::Insert)
        return;
    // A child with statements for this kind of change takes care of its rows itself.
    auto hasScript = [UpdateKind](const data::UpdateSql *abm) {
        return !abm->sql(UpdateKind).join(QLatin1Char('\n')).trimmed().isEmpty();
    };
    if (hasScript(ABMPreParent) || hasScript(ABMPosParent))
        return;
    const QStringList pairs = pairsFor(&DataSet);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        data::Field *field = DataSet.findField(pairs[i]);
        if (!field || !field->isRequired())
            continue;
        // A delete always takes the key away; a modification does so only when the field is now
        // null. A key emptied from 5 is checked, one changed from 5 to 6 is not.
        const bool goes = UpdateKind == UpdateKind::Delete || field->isNull();
        const QVariant old = field->oldValue();
        // Without an old value there was no stored key for child rows to carry, so there is
        // nothing to protect.
        const bool had = field->hasOldValue() && old.isValid() && !old.isNull();
        if (!goes || !had)
            continue;
        if (hasRowsFor(DataSet)) {
            ShowMessage(FNoParentUpdateMsg);
            UpdateAction = UpdateAction::Abort;
        }
        // The first field that qualifies settles the matter: hasRowsFor runs the whole query with
        // all its parameters, so a further field would bring the same answer.
        return;
    }
}

void TRelatedDataEntity::AfterParentUpdateRecord(Dataset &, UpdateKind, UpdateAction) {}

bool TRelatedDataEntity::hasRowsFor(Dataset &ParentDataSet)
{
    // Judged by the key the parent's row had when read, not by where the parent's cursor is.
    db::Database *database = nullptr;
    db::Transaction *transaction = nullptr;
    whereToRun(&ParentDataSet, Query, database, transaction);
    if (!database || !transaction)
        throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    transaction->ensureActive();
    db::Statement st(*database, *transaction);
    st.prepare(Query->sqlText());
    for (const QString &name : st.parameterNames()) {
        const data::Field *f = ParentDataSet.findField(name);
        // The old value comes first: when a key went from 5 to null, the rows are searched under
        // 5. A parameter that is no field of the parent takes the value it has in this entity's
        // own query.
        if (f)
            st.setParameter(name, f->hasOldValue() ? f->oldValue() : f->value());
        else
            st.setParameter(name, Query->parameter(name));
    }
    st.execute();
    // One row is enough to answer, so the rest are not fetched.
    const bool any = st.fetch();
    st.closeCursor();
    return any;
}

void TRelatedDataEntity::ApplyParentPreUpdate(UpdateKind UpdateKind)
{
    runParentScript(ABMPreParent->sql(UpdateKind));
}

void TRelatedDataEntity::ApplyParentPosUpdate(UpdateKind UpdateKind)
{
    runParentScript(ABMPosParent->sql(UpdateKind));
}

void TRelatedDataEntity::runParentScript(const QStringList &Script)
{
    const QStringList statements = sqltext::splitScript(Script);
    // Comes before the checks on the parent's dataset and database, so a child without scripts for
    // this change needs neither.
    if (statements.isEmpty())
        return;
    Dataset *parent = FParentDataSet.data();
    if (!parent)
        throw data::DataError(
            QStringLiteral("%1 no tiene los datos de su entidad padre").arg(nombre()));
    db::Database *database = nullptr;
    db::Transaction *transaction = nullptr;
    whereToRun(parent, Query, database, transaction);
    if (!database || !transaction)
        throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    transaction->ensureActive();
    // Each piece may change any number of rows, none included: only other errors stop the run.
    for (const QString &text : statements) {
        db::Statement st(*database, *transaction);
        st.prepare(text);
        // A parameter named like a parent field takes its present value. Otherwise OLD_CODE takes
        // the value CODE had before the change; a parent field really named OLD_CODE wins, as the
        // whole name is tried first. A name that fits neither way stops the script instead of
        // running with a missing value.
        for (const QString &name : st.parameterNames()) {
            if (const data::Field *f = parent->findField(name)) {
                st.setParameter(name, f->value());
                continue;
            }
            if (name.startsWith(QLatin1String("OLD_"))) {
                if (const data::Field *f = parent->findField(name.mid(4))) {
                    st.setParameter(name, f->oldValue());
                    continue;
                }
            }
            throw data::DataError(
                QStringLiteral("El parámetro %1 no corresponde a ningún campo de %2")
                    .arg(name, parent->objectName()));
        }
        st.execute();
    }
}

// ---------------------------------------------------------------- lookups

TEntityLookup *TRelatedDataEntity::NewLookupData()
{
    return new TRelatedLookup(this);
}

void TRelatedDataEntity::LookupData(int Index, data::Field *&CodeField,
                                    data::Field *&DescriptionField, QString &LookupClase,
                                    QString &LookupKeyName, QString &LookupDescriptionName)
{
    // Callers of the plain description reach a subclass's description with dependencies too.
    int dependsOn = -1;
    LookupData(Index, CodeField, DescriptionField, LookupClase, LookupKeyName,
               LookupDescriptionName, dependsOn);
}

void TRelatedDataEntity::LookupData(int Index, data::Field *&CodeField,
                                    data::Field *&DescriptionField, QString &LookupClase,
                                    QString &LookupKeyName, QString &LookupDescriptionName,
                                    int &DependsOn)
{
    // The base's version is named explicitly: an unqualified call with these arguments would reach
    // the short form above, which forwards back here without end.
    TDataEntity::LookupData(Index, CodeField, DescriptionField, LookupClase, LookupKeyName,
                            LookupDescriptionName);
    DependsOn = -1;
}

// ---------------------------------------------------------------- usability

void TRelatedDataEntity::holdControls(bool Hold)
{
    // The mark limits this entity to one hold however often it is called, and its release cannot
    // undo a hold that others placed.
    if (Hold && !FControlsHeld) {
        Query->disableControls();
        FControlsHeld = true;
    } else if (!Hold && FControlsHeld) {
        FControlsHeld = false;
        Query->enableControls();
    }
}

// Tells whether the relations allow this entity to be used now. With a parent, it is not usable
// while the parent's cancel action is available or the master has no record; without one, while
// the cancel action of a filter child is available.
bool TRelatedDataEntity::VerifyRelatedStatus(ui::Action *, bool Toggle)
{
    bool usable = true;
    bool editing = false;
    if (FParent) {
        if (FParent->ActionUpdate(FParent->ACancelar)) {
            usable = false;
            editing = true;
        } else if (data::DataSource *master = Query->masterSource()) {
            if (!master->dataset() || master->dataset()->isEmpty())
                usable = false;
        }
    } else {
        for (TRelatedDataEntity *child : live(FFilterChilds))
            if (child->ActionUpdate(child->ACancelar)) {
                usable = false;
                editing = true;
                break;
            }
    }
    // Only an entity that has relations holds its controls, and only while the other side is
    // editing; a master without records makes it unusable but holds nothing.
    if (Toggle && (FParent || !live(FFilterChilds).isEmpty()))
        holdControls(editing);
    // A refresh put off earlier runs as soon as the entity is found usable, so a mere question
    // about the status can reload the rows.
    if (usable && FPendingRefresh)
        DoRefresh();
    return usable;
}

void TRelatedDataEntity::ActionsUpdate(ui::Action &Action, bool &Handled)
{
    TDataEntity::ActionsUpdate(Action, Handled);
    if (FDestroying || !qobject_cast<ui::DatasetAction *>(&Action))
        return;
    // Replaces the base's answer for dataset actions: Handled ends up true only when the relations
    // forbid the action, which is then disabled.
    Handled = !VerifyRelatedStatus(&Action, false);
    if (Handled)
        Action.setEnabled(false);
}

void TRelatedDataEntity::VerifyActiveParent()
{
    if (!FParent)
        return;
    if (!FParent->Active())
        FParent->Open();
    Dataset *ds = FParent->Source->dataset();
    if (!ds)
        return;
    int held = 0;
    // Releases each hold on the parent's controls, counts them, and puts the same number back:
    // with two holds, two enables are followed by two disables. The dataset has its controls
    // enabled for a moment before the search goes on.
    while (ds->controlsDisabled()) {
        ds->enableControls();
        ++held;
    }
    for (int i = 0; i < held; ++i)
        ds->disableControls();
}

void TRelatedDataEntity::AddParentMatch(TFieldMatchList &Matches)
{
    // The parent's key is what scopes the search; this entity's cursor may be anywhere, or nowhere.
    data::DataSource *source = Query->masterSource();
    Dataset *master = source ? source->dataset() : nullptr;
    // Counts the conditions added, so they keep their own order ahead of the caller's: two pairs
    // go to positions 0 and 1.
    int at = 0;
    for (qsizetype i = 0; i + 1 < FMasterChildFields.size(); i += 2) {
        const QString &child = FMasterChildFields[i + 1];
        if (child.isEmpty())
            continue;
        bool held = false;
        // A condition the caller already set on the child field stands, whatever the case of its
        // name, and no second one is added for it.
        for (int m = 0; m < Matches.Count() && !held; ++m)
            held = Matches.getFieldName(m).compare(child, Qt::CaseInsensitive) == 0;
        data::Field *field = held ? nullptr : Query->findField(child);
        if (!field)
            continue;
        // Taken from the parent's current row; only when the master field cannot be found does the
        // child's own value serve.
        const data::Field *key = master ? master->findField(FMasterChildFields[i]) : nullptr;
        // First, so a partial match still applies to the caller's own last condition.
        Matches.Insert(at++, field, key ? key->value() : field->value());
    }
}

bool TRelatedDataEntity::DoLocate(TFieldMatchList &Matches)
{
    // Has to come first, because AddParentMatch reads the key from the parent's open dataset.
    VerifyActiveParent();
    if (FParent)
        AddParentMatch(Matches);
    return TDataEntity::DoLocate(Matches);
}

bool TRelatedDataEntity::DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    VerifyActiveParent();
    if (FParent)
        AddParentMatch(Matches);
    return TDataEntity::DoLookup(Matches, Results);
}

// ---------------------------------------------------------------- refreshing

void TRelatedDataEntity::Refresh()
{
    // Only marks the wish and asks for the status: VerifyRelatedStatus calls DoRefresh when the
    // entity is usable, and otherwise the mark waits for a later check.
    FPendingRefresh = true;
    VerifyRelatedStatus(nullptr, false);
}

void TRelatedDataEntity::DoRefresh()
{
    // The early returns here and below leave FPendingRefresh set, so the refresh is put off and
    // not lost.
    if (FDestroying || FRefreshing || Source->state() != data::DatasetState::Browse ||
        FSegundoPlano)
        return;
    // A post or cancel announces the browse state before it has finished (a post before its row
    // is written): reopening then would drop the row. The refresh runs once they are done.
    if (Query->updatesPending())
        return;
    // FPendingRefresh is cleared only after the reload, so a status check made while the query
    // reopens would come back here; this flag stops it.
    FRefreshing = true;
    const auto reset = qScopeGuard([this] { FRefreshing = false; });
    // Taken before the close, since the filter children depend on this query's rows and may lose
    // their place with it. The weak pointer lets a child destroyed meanwhile be skipped.
    QList<QPair<QPointer<TRelatedDataEntity>, data::Bookmark>> childMarks;
    if (PreserveChildPos)
        for (TRelatedDataEntity *child : live(FFilterChilds))
            if (child->Query->isActive())
                childMarks.append({child, child->Query->bookmark()});
    const data::Bookmark mark = Query->bookmark();
    {
        data::ControlsDisabled hold(Query);
        Query->close();
        Query->open();
        // An empty result has no row to return to.
        if (!Query->isEmpty())
            Query->gotoBookmark(mark);
    }
    // Cleared only when the reopening went through; if it throws, the refresh stays pending.
    FPendingRefresh = false;
    for (const auto &entry : childMarks) {
        TRelatedDataEntity *child = entry.first.data();
        if (child && child->Query->isActive() && !child->Query->isEmpty())
            child->Query->gotoBookmark(entry.second);
    }
}

bool TRelatedDataEntity::editInProgress() const
{
    // Source may show another dataset than Query, and an edit in either one counts.
    const Dataset *shown = Source->dataset();
    return Query->isEditing() || (shown && shown->isEditing());
}

void TRelatedDataEntity::runPendingRefresh()
{
    if (!FPendingRefresh || editInProgress())
        return;
    // The post or cancel itself went through: a reload that fails now is only logged.
    try {
        // Goes through the status check and not straight to DoRefresh, so the refresh stays
        // pending while a related entity is being edited.
        VerifyRelatedStatus(nullptr, false);
    } catch (const std::exception &e) {
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
}

void TRelatedDataEntity::RefreshDataSet()
{
    if (FSegundoPlano || !Query->isActive())
        return;
    // Closing now would throw away what the user is typing: the reload waits until the edit or
    // insert ends.
    if (editInProgress()) {
        Refresh();
        return;
    }
    // A plain reopening: unlike DoRefresh, it does not go back to the row it was on.
    data::ControlsDisabled hold(Query);
    Query->close();
    Query->open();
}

void TRelatedDataEntity::EntityChanged()
{
    // The base leaves an entity being edited as it is: it reloads once the edit or insert ends.
    if (!FSegundoPlano && Query->isActive() && editInProgress())
        FPendingRefresh = true;
    TDataEntity::EntityChanged();
    for (TRelatedDataEntity *child : live(FFilterChilds))
        child->RefreshDataSet();
}

// ---------------------------------------------------------------- the free filter

bool TRelatedDataEntity::ComplexFilter(const QString &Text)
{
    // Up to the acceptance test below, false means the text was refused and the query was not
    // touched.
    if (FCanComplex.isEmpty())
        return false;
    if (!sqltext::complexFilterAccepted(Text,
                                        FCanComplex.split(QLatin1Char(';'), Qt::SkipEmptyParts)))
        return false;
    // Bracketed whole, so nothing in it can reach past the entity's own condition.
    const QString condition =
        Text.trimmed().isEmpty() ? QString() : QStringLiteral("(") + Text + QStringLiteral(")");
    // Rebuilt with the same brackets it was applied with, because this is the text ClearFilter is
    // given to take out.
    const QString previous = FCurrentComplex.isEmpty()
                                 ? QString()
                                 : QStringLiteral("(") + FCurrentComplex + QStringLiteral(")");
    // Statement, open state and position are taken before anything changes, so the catch block can
    // put them back.
    const QStringList savedSql = Query->sql();
    const bool wasActive = Query->isActive();
    const data::Bookmark mark = wasActive ? Query->bookmark() : data::Bookmark();
    data::ControlsDisabled hold(Query);
    try {
        if (wasActive)
            Query->close();
        if (!previous.isEmpty())
            ClearFilter(previous, Query);
        if (!condition.isEmpty())
            ApplyFilter(condition, Query, FCurrentFilter);
        if (wasActive) {
            Query->open();
            if (!Query->isEmpty())
                Query->gotoBookmark(mark);
        }
    } catch (...) {
        // The statement that worked comes back, so no later filter has to find its way around it.
        Query->close();
        Query->setSql(savedSql);
        if (wasActive) {
            // A failed reopening is only logged, so the caller receives the error that made the
            // new filter fail.
            try {
                Query->open();
                if (!Query->isEmpty())
                    Query->gotoBookmark(mark);
            } catch (const std::exception &e) {
                sys::logFailure(clase(), QString::fromUtf8(e.what()));
            }
        }
        throw;
    }
    // Recorded only after the query has taken the new condition, and without brackets: for A = 1
    // the statement holds (A = 1) and this keeps A = 1. A blank text, if accepted, just removes
    // the earlier condition and leaves this empty.
    FCurrentComplex = condition.isEmpty() ? QString() : Text;
    if (!condition.isEmpty()) {
        // The free condition took the simple filter's place: its values no longer fill new rows.
        FCurrentFilter.clear();
        FCurrentFilters.clear();
    }
    return true;
}
