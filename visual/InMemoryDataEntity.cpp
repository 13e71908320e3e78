/*
 * Gives an entity a client-side memory dataset to work on in place of its live query. Open runs
 * the query first, then CreateDataSet clones its fields and handlers into the copy, points Source
 * and LookupSource at it, and has fillCopy bring in the rows from the TInMemoryData registered
 * under the class name. From then on most overrides branch on FMyData: null means the related
 * entity's behaviour on the live query, otherwise sorting becomes index selection, the parent link
 * becomes master fields, and new rows take keys from shared counters. FreeDataSet undoes the
 * switch in an order that keeps sources and lookups off the dying copy.
 */
#include "visual/InMemoryDataEntity.h"

#include "entity/SqlText.h"
#include "entity/WorkerEntities.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryDataset.h"
#include "platform/data/Query.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/rtf/RtfText.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <QTime>
#include <memory>

using namespace tolvana;
using data::Dataset;
using data::Field;
using data::MemoryDataset;

TOLVANA_ENTITY_CLASS(TInMemoryDataEntity)

namespace {

// Process-wide, in this library only.
bool gUseInMemory = false;
// Read at each fill and not stored in the entity, so changing it alters how an existing copy is
// filled the next time.
bool gCopyDataBase = false;

// Weak pointers, so an entry whose object has gone reads as null and getData can skip it.
QList<QPointer<TInMemoryData>> &registeredData()
{
    // A function-local static is built on first use, so the list exists whatever order the
    // library's globals are initialised in.
    static QList<QPointer<TInMemoryData>> list;
    return list;
}

// Covers both an invalid QVariant and a typed one that holds a null.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Compares the whole text, so order counts: "A;B" matches "a;b" but not "B;A". Index matching
// needs this, since the order of the fields is the order of the sort.
bool sameList(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The copy's filter quotes a text as a statement does.
using sqltext::quoted;

// A condition's value as the copy's filter reads it.
QString filterValue(const Field *field, const QVariant &value)
{
    using db::FieldType;
    // A condition whose field is unknown is treated as text, so its value ends up quoted.
    const FieldType type = field ? field->dataType() : FieldType::VarChar;
    switch (type) {
    case FieldType::Date:
        return quoted(value.toDate().toString(QStringLiteral("yyyy/MM/dd")));
    case FieldType::Time:
        return quoted(value.toTime().toString(QStringLiteral("HH:mm:ss")));
    case FieldType::Timestamp: {
        const QDateTime dt = db::wallClockOf(value); // a date is its midnight, never local midnight
        // A timestamp at midnight is written as a bare date: 2024-03-05 00:00:00 gives 2024/03/05,
        // while 14:30 on that day gives 2024/03/05 14:30:00.
        if (dt.time() == QTime(0, 0))
            return quoted(dt.date().toString(QStringLiteral("yyyy/MM/dd")));
        return quoted(dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    case FieldType::Char:
    case FieldType::VarChar:
    case FieldType::BlobText:
    case FieldType::BlobBinary:
        return quoted(value.toString());
    default:
        break;
    }
    // From here the value's own type decides, not the field's.
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Seventeen significant digits bring back the same double when read again; 0.1 is written
    // 0.10000000000000001. QString::number uses a point whatever the locale.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString(); // integers, and decimals as their own text (a '.' point)
}

} // namespace

// ================================================================ TInMemoryDataEntity

TInMemoryDataEntity::TInMemoryDataEntity(QObject *Owner) : TRelatedDataEntity(Owner)
{
    // Inside a constructor this virtual call runs this class's version. With the switch off it
    // returns at once, because FUseInMemory already starts false.
    SetUseInMemory(gUseInMemory);
}

TInMemoryDataEntity::~TInMemoryDataEntity()
{
    // The copy goes while the base part, with its query and sources, still exists. An exception
    // leaving a destructor would end the program, so it is logged instead.
    try {
        FreeDataSet();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("TInMemoryDataEntity"), QString::fromUtf8(e.what()));
    }
}

bool TInMemoryDataEntity::CanUseInMemory(bool Value)
{
    const bool previous = gUseInMemory;
    gUseInMemory = Value;
    return previous;
}

bool TInMemoryDataEntity::CanCopyDataBase(bool Value)
{
    const bool previous = gCopyDataBase;
    gCopyDataBase = Value;
    return previous;
}

void TInMemoryDataEntity::SetUseInMemory(bool Value)
{
    // A worker's instance reads its own query: the class's shared data is the GUI thread's.
    if (!IsBrokerThread())
        Value = false;
    // Setting the same value again changes nothing, so a copy in use is not rebuilt.
    if (Value == FUseInMemory)
        return;
    FUseInMemory = Value;
    if (!Value)
        FreeDataSet();
}

// The copy runs the query's own handlers, so an event must be told apart by the address of the
// dataset that raised it. False while there is no copy.
bool TInMemoryDataEntity::isCopy(const Dataset &DataSet) const
{
    return FMyData && &DataSet == FMyData;
}

bool TInMemoryDataEntity::GetActive() const
{
    // A copy that exists but is closed does not decide the answer; the live query's state does.
    if (FMyData && FMyData->isActive())
        return true;
    return TRelatedDataEntity::GetActive();
}

void TInMemoryDataEntity::SetReadOnly(bool Value)
{
    TRelatedDataEntity::SetReadOnly(Value);
    // Uses FReadOnly as the base call left it, not the argument. A closed copy is skipped here and
    // gets the setting from Open.
    if (FMyData && FMyData->isActive())
        FMyData->setLogChanges(!FReadOnly);
}

// ---------------------------------------------------------------- building the copy

void TInMemoryDataEntity::Open()
{
    TRelatedDataEntity::Open();
    if (!FUseInMemory)
        return;
    // The copy is built once the live query has its fields.
    try {
        CreateDataSet();
        // On a later Open CreateDataSet returns at once because FCreated is set, so a copy closed
        // in the meantime is reopened here.
        if (!FMyData->isActive())
            FMyData->open();
        // A read-only entity keeps no change log on its copy.
        FMyData->setLogChanges(!FReadOnly);
        LocalUpdateSort();
    } catch (const std::exception &e) {
        // The entity stays usable: on the live query while there is no copy, else unindexed.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
        // A copy that could not be filled is dropped; the next Open builds it again.
        if (FMyData && !FMyData->isActive())
            FreeDataSet();
    }
}

// Copy is a reference to the caller's pointer. It is cleared before the new dataset is made and
// set right after, so a failure further down leaves the caller holding a valid object or null,
// which FreeDataSet can handle.
void TInMemoryDataEntity::CreateCDSasQ(MemoryDataset *&Copy, data::Query *Q, data::Query *Lookup)
{
    delete Copy;
    Copy = nullptr;
    auto *copy = new MemoryDataset(this);
    Copy = copy;
    copy->setObjectName(QStringLiteral("cds") + Q->objectName());
    copy->setAutoCalcFields(true);
    // The same handlers serve query and copy, which is why overrides such as QueryBeforePost ask
    // isCopy first.
    copy->afterEdit = Q->afterEdit;
    copy->afterInsert = Q->afterInsert;
    copy->beforeDelete = Q->beforeDelete;
    copy->beforePost = Q->beforePost;
    copy->afterCancel = Q->afterCancel;
    copy->afterPost = Q->afterPost;
    copy->afterDelete = Q->afterDelete;
    if (Q->fieldCount() > 0)
        copy->copyFieldsFrom(*Q);
    if (Lookup && Lookup->masterSource()) {
        for (const Field *f : Lookup->fields()) {
            // From the lookup query come the computed fields alone, and just those whose name the
            // copy lacks, so a name is not defined twice.
            if (f->kind() == data::FieldKind::Data || copy->findField(f->fieldName()))
                continue;
            data::copyFieldDefinition(*f, *copy, data::FieldFormats::Leave);
        }
    }
    copy->setKeyFields(Q->keyFields());
    // Must happen before CreateDataSet clears the query's handler, or the copy would get none.
    copy->onCalcFields = Q->onCalcFields;
}

void TInMemoryDataEntity::CreateDataSet()
{
    // FCreated is set near the end, so a build that threw part-way is started again from scratch
    // by the next call.
    if (FCreated)
        return;
    CreateCDSasQ(FMyData, Query, QLookup);
    // The calculation now runs on the copy. The query's handler is parked in FQueryCalc until
    // FreeDataSet gives it back.
    FQueryCalc = Query->onCalcFields;
    Query->onCalcFields = nullptr;
    setCalcularLookups(true);
    // The sources move before resetLookupData, which binds the lookups to whatever Source shows at
    // that moment.
    Source->setDataset(FMyData);
    LookupSource->setDataset(FMyData);
    resetLookupData();
    fillCopy();
    LocalUpdateSort();
    QStringList names;
    for (int i = 0; i < sequencedCount(); ++i) {
        TSequencedData *data = nullptr;
        SequencedData(i, data);
        // SequencedData hands over an object that is released here; the pointer can stay null,
        // hence the test below.
        std::unique_ptr<TSequencedData> owned(data);
        if (data)
            names << data->FieldName;
    }
    // Stores the generator field names and recounts their counters from the table, ready for the
    // first insert on the copy.
    if (TInMemoryData *main = GetMainData())
        main->SetUpSeqFields(names);
    FCreated = true;
    // A parent set before the copy existed reached the live query alone, as SetUpParentDataSource
    // stops when there is no copy. The link is therefore applied again now.
    if (ParentEntity())
        SetUpParentDataSource(ParentEntity());
}

// Needs the copy's fields to be in place. Exceptions from loading go up to the caller, which logs
// them.
void TInMemoryDataEntity::fillCopy()
{
    TInMemoryData *main = GetMainData();
    if (!main || !FMyData)
        return;
    if (gCopyDataBase) {
        // The shared table is read when a copy first needs it, also when the class's data was
        // made while each copy read the table itself.
        if (!main->getLocalCopy()->isActive())
            main->Open(true);
        FMyData->shareRowsOf(*main->getLocalCopy());
    } else {
        Dataset *provider = main->getProvider();
        if (provider->isActive())
            provider->close(); // read afresh
        // FullQuery carries the entity's statement without its condition, so the copy receives the
        // rows of the whole table and not just those the live query selected.
        FMyData->loadRowsFrom(*provider);
    }
}

void TInMemoryDataEntity::FreeDataSet()
{
    // Cleared even when there is no copy, so the next Open can build one.
    FCreated = false;
    if (FMyData) {
        // The calculation handler returns before the sources show the query again.
        Query->onCalcFields = FQueryCalc;
        FQueryCalc = nullptr;
        Source->setDataset(Query);
        LookupSource->setDataset(QLookup);
        MemoryDataset *copy = FMyData;
        // FMyData becomes null before the object dies, so code called from here on, such as
        // resetLookupData and isCopy, already sees an entity without a copy.
        FMyData = nullptr;
        // Detached first, so the parent's dataset no longer drives a copy about to be deleted.
        copy->setMasterSource(nullptr);
        // The lookups go back to the query's fields while the copy's still exist.
        resetLookupData();
        delete copy;
        setCalcularLookups(false);
    }
}

// The constructor registers the new object under the class name, so later calls from entities of
// that class find it and do not open the table again. It is returned even if its Open failed,
// since that failure is logged there.
TInMemoryData *TInMemoryDataEntity::GetMainData()
{
    if (TInMemoryData *data = TInMemoryData::getData(clase()))
        return data;
    auto *data = new TInMemoryData(this);
    data->Open(gCopyDataBase);
    return data;
}

void TInMemoryDataEntity::resetLookupData()
{
    Dataset *shown = Source->dataset();
    // Lookups of other kinds cannot be rebound and are passed over; NewLookupData makes the right
    // kind for this entity.
    for (int i = 0; i < getLCount(); ++i) {
        auto *lookup = dynamic_cast<TInMemoryLookup *>(getLData(i));
        if (!lookup)
            continue;
        lookup->resetFields(shown);
        // A computed description shows through the entity's text handler, wherever it lives now.
        Field *description = lookup->getField(lmMain, 1);
        // The FLookupFields test keeps the text handler from being installed twice on one field,
        // as this method runs at each switch between query and copy.
        if (description && description->kind() == data::FieldKind::Calculated &&
            !FLookupFields.contains(description)) {
            FLookupFields.insert(description, lookup);
            description->onGetText = [this](Field &field, QString &text, bool display) {
                GetLookupText(field, text, display);
            };
        }
    }
}

void TInMemoryDataEntity::SetLookupData()
{
    // The copy is closed before the base call changes the lookups and is refilled afterwards.
    if (FMyData)
        FMyData->close();
    TRelatedDataEntity::SetLookupData();
    resetLookupData();
    // Just the shared-table mode refills here, since the rows can be taken from memory without
    // reading the table again once it is loaded.
    if (FMyData && gCopyDataBase) {
        try {
            fillCopy();
        } catch (const std::exception &e) {
            sys::logFailure(clase(), QString::fromUtf8(e.what()));
        }
    }
}

void TInMemoryDataEntity::CleanCalculatedFields()
{
    // Taken before the base call, so the test below sees the state on entry; fields cleaned
    // earlier are not processed twice.
    const bool cleaned = FCalcCleaned;
    TRelatedDataEntity::CleanCalculatedFields();
    if (cleaned || !FMyData)
        return;
    const auto &fields = FMyData->fields();
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        Field *f = *it;
        if (f->kind() == data::FieldKind::Data)
            continue;
        // Computed fields stay defined but hidden and without handlers, so code that finds them by
        // name still gets a field.
        f->setVisible(false);
        f->setKind(data::FieldKind::Calculated);
        f->onChange = nullptr;
        f->onValidate = nullptr;
    }
    // With no handler left, automatic calculation would have nothing to run.
    FMyData->setAutoCalcFields(false);
    FMyData->onCalcFields = nullptr;
}

// ---------------------------------------------------------------- sorting

void TInMemoryDataEntity::AddSortGroupFields(int Index, QList<Field *> &List)
{
    if (!FMyData) {
        TRelatedDataEntity::AddSortGroupFields(Index, List);
        return;
    }
    // Index is a position among the copy's fields; one out of range adds nothing to the list.
    if (Index >= 0 && Index < FMyData->fieldCount())
        List.append(FMyData->field(Index));
}

void TInMemoryDataEntity::UpdateSort()
{
    TRelatedDataEntity::UpdateSort();
    LocalUpdateSort();
}

QString TInMemoryDataEntity::IndexFields(const QString &List)
{
    // Accepts the list with or without its leading ";", so mid(1) below cuts the separator and not
    // a letter.
    QString list = List.startsWith(QLatin1Char(';')) ? List : QLatin1Char(';') + List;
    if (FParentSort.isEmpty())
        return list.mid(1);
    // With FParentSort "ORDER_ID" and List ";NAME;ORDER_ID", ORDER_ID is dropped from the list and
    // NAME kept, giving "ORDER_ID;NAME". Names are compared without regard to case.
    QStringList rest;
    const QStringList link = FParentSort.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &name : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        bool linked = false;
        for (const QString &l : link)
            linked = linked || sameList(l, name);
        if (!linked)
            rest << name;
    }
    QString out = FParentSort;
    for (const QString &name : rest)
        out += QLatin1Char(';') + name;
    return out;
}

// Reuses an index that already has the wanted fields and directions and adds one otherwise. A sort
// group takes precedence over the parent link; with neither, the current index stays.
void TInMemoryDataEntity::LocalUpdateSort()
{
    if (!FMyData || !FMyData->isActive())
        return;
    data::ControlsDisabled hold(FMyData);
    const int n = SortGroup();
    const QList<Field *> *group = n >= 0 ? GetSortFields(n) : nullptr;
    if (group) {
        QString fields, descending;
        for (const Field *f : *group) {
            fields += QLatin1Char(';') + f->fieldName();
            // A negative tag marks a descending field. NAME with tag 1 and DAY with tag -2 give
            // fields ";NAME;DAY" and descending ";DAY".
            if (f->tag() < 0)
                descending += QLatin1Char(';') + f->fieldName();
        }
        // An empty group leaves the active index as it is.
        if (fields.isEmpty())
            return;
        // Link fields go to the front before the search, so an index made for the same link and
        // group compares equal.
        fields = IndexFields(fields);
        descending = descending.mid(1);
        // The group's own prefix: "ixSG_1_" does not take "ixSG_12_…".
        const QString prefix = QStringLiteral("ixSG_%1_").arg(n);
        const QStringList names = FMyData->indexNames();
        QString name;
        for (qsizetype i = names.size() - 1; i >= 0 && name.isEmpty(); --i) {
            if (!names[i].startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const auto def = FMyData->findIndex(names[i]);
            if (def && sameList(def->fields, fields) && sameList(def->descendingFields, descending))
                name = def->name;
        }
        if (name.isEmpty()) {
            // With five indexes present, group 1 gets "ixSG_1_5".
            name = prefix + QString::number(names.size());
            try {
                FMyData->addIndex(name, fields, descending);
            } catch (const std::exception &e) {
                sys::logFailure(clase(), QString::fromUtf8(e.what()));
                // Without the new index, the copy stays on the one it had.
                return;
            }
        }
        FMyData->setIndexName(name);
    } else if (!FParentSort.isEmpty()) {
        const QString name = QStringLiteral("ixPadre");
        // The index is looked up by name alone, without comparing its fields. That works because
        // SetUpParentDataSource deletes it whenever the link fields change.
        if (!FMyData->findIndex(name))
            FMyData->addIndex(name, FParentSort);
        FMyData->setIndexName(name);
    }
}

// ---------------------------------------------------------------- the parent link

void TInMemoryDataEntity::SetUpParentDataSource(TRelatedDataEntity *Parent)
{
    TRelatedDataEntity::SetUpParentDataSource(Parent);
    if (!FMyData)
        return;
    if (!Parent) {
        FMyData->setMasterFields(QString());
        FMyData->setMasterSource(nullptr);
        // Dropping the parent also switches off any local filter on the copy.
        FMyData->setFiltered(false);
        FParentSort.clear();
        return;
    }
    QStringList masters, children;
    // The list alternates master and child: ID, ORDER_ID, YEAR, ORDER_YEAR gives masters "ID;YEAR"
    // and children "ORDER_ID;ORDER_YEAR". A last name without a partner is ignored.
    for (qsizetype i = 0; i + 1 < FMasterChildFields.size(); i += 2) {
        // A pair without a child field cannot pick rows of the copy.
        if (FMasterChildFields[i].isEmpty() || FMasterChildFields[i + 1].isEmpty())
            continue;
        masters << FMasterChildFields[i];
        children << FMasterChildFields[i + 1];
    }
    const QString masterList = masters.join(QLatin1Char(';'));
    const QString childList = children.join(QLatin1Char(';'));
    // An unchanged link keeps the existing indexes and skips the sort.
    if (FMyData->masterSource() == Parent->Source &&
        sameList(FMyData->masterFields(), masterList) && sameList(FParentSort, childList))
        return;
    // The master fields are emptied while source and index change, and set again once
    // LocalUpdateSort has selected an index that begins with the child fields.
    FMyData->setMasterFields(QString());
    FMyData->setMasterSource(Parent->Source);
    if (!sameList(FParentSort, childList)) {
        FParentSort = childList;
        // No index may be in use while the loop below deletes them.
        FMyData->setIndexName(QString());
        FMyData->setIndexFieldNames(QString());
        // The indexes made here start with the old link fields and no longer fit. The dataset's
        // three built-in ones are kept.
        for (const QString &name : FMyData->indexNames()) {
            if (name == QLatin1String("PRIMARY_KEY") ||
                name == QLatin1String(MemoryDataset::DefaultOrderIndex) ||
                name == QLatin1String(MemoryDataset::ChangeIndex))
                continue;
            try {
                FMyData->deleteIndex(name);
            } catch (const std::exception &e) {
                sys::logFailure(clase(), QString::fromUtf8(e.what()));
            }
        }
    }
    LocalUpdateSort();
    FMyData->setMasterFields(masterList);
    // Taken again so that a handler given to the query after the copy was built also serves the
    // copy.
    FMyData->afterInsert = Query->afterInsert;
}

bool TInMemoryDataEntity::VerifyRelatedStatus(ui::Action *Action, bool Toggle)
{
    bool result = TRelatedDataEntity::VerifyRelatedStatus(Action, Toggle);
    TRelatedDataEntity *parent = ParentEntity();
    // Can turn a yes into a no, not the reverse: while the parent's cancel action is unavailable
    // and its dataset is empty, there is no parent record to hang a row on.
    if (result && parent && FMyData && !parent->ActionUpdate(parent->ACancelar)) {
        data::DataSource *master = FMyData->masterSource();
        Dataset *masterData = master ? master->dataset() : nullptr;
        if (masterData && masterData->isEmpty())
            result = false;
    }
    return result;
}

// ---------------------------------------------------------------- the copy's own handlers

void TInMemoryDataEntity::QueryAfterInsert(Dataset &DataSet)
{
    TRelatedDataEntity::QueryAfterInsert(DataSet);
    // Provisional keys are for rows inserted in the copy; an insert on the live query leaves the
    // shared counters alone.
    if (FUseInMemory && isCopy(DataSet))
        if (TInMemoryData *main = GetMainData())
            main->SetSeqValues(DataSet);
}

void TInMemoryDataEntity::QueryBeforePost(Dataset &DataSet)
{
    // Names TDataEntity outright to step over the related entity's version.
    if (isCopy(DataSet))
        TDataEntity::QueryBeforePost(DataSet);
    else
        TRelatedDataEntity::QueryBeforePost(DataSet);
}

void TInMemoryDataEntity::QueryAfterCancel(Dataset &DataSet)
{
    if (!isCopy(DataSet)) {
        TRelatedDataEntity::QueryAfterCancel(DataSet);
        return;
    }
    // Clears the noted invalid fields and any pending lookup edits without going through the base
    // handler.
    FInvalids.clear();
    if (FShowingLookups)
        QLookup->cancelUpdates();
}

// ---------------------------------------------------------------- searching and filtering

bool TInMemoryDataEntity::DoLocate(TFieldMatchList &Matches)
{
    // Open may create the copy, so FMyData is tested after it and not before.
    if (!GetActive())
        Open();
    if (!FMyData)
        return TRelatedDataEntity::DoLocate(Matches);
    return locateIn(*FMyData, Matches);
}

bool TInMemoryDataEntity::DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    if (!GetActive())
        Open();
    if (!FMyData)
        return TRelatedDataEntity::DoLookup(Matches, Results);
    return lookupIn(*FMyData, Matches, Results);
}

// Declared here because DoFilter calls it ahead of its definition further down.
QString InMemoryFilterText(const TFieldMatchList &Matches, const QString &Old, bool Add);

void TInMemoryDataEntity::DoFilter(TFieldMatchList &Matches, bool Add)
{
    if (!FMyData) {
        TRelatedDataEntity::DoFilter(Matches, Add);
        return;
    }
    TFieldMatchList resolved = Matches;
    // Finds the missing fields in the copy, because filterValue writes a value by its field's
    // type: unresolved, a number would be quoted as text.
    for (int i = 0; i < resolved.Count(); ++i)
        if (!resolved.getField(i))
            resolved.setField(i, FMyData->findField(resolved.Strings(i)));
    const QString text = InMemoryFilterText(resolved, FMyData->filter(), Add);
    data::ControlsDisabled hold(FMyData);
    // Taken before the filter changes, so the user stays on the same row if the filter keeps it.
    const data::Bookmark position = FMyData->bookmark();
    FMyData->setFiltered(false);
    {
        // If setFilter throws, the guard switches filtering back on as the exception leaves. On
        // success it is dismissed and the call is made outside it, where a failure can reach the
        // caller rather than come from a destructor.
        auto refilter = qScopeGuard([this] { FMyData->setFiltered(true); });
        FMyData->setFilter(text);
        refilter.dismiss();
    }
    FMyData->setFiltered(true);
    // With no rows left there is no position to return to.
    if (!FMyData->isEmpty())
        FMyData->gotoBookmark(position);
}

void TInMemoryDataEntity::ClearFilter()
{
    if (!FMyData) {
        TRelatedDataEntity::ClearFilter();
        return;
    }
    const data::Bookmark position = FMyData->bookmark();
    // Filtering is switched off; the filter text itself is not touched.
    FMyData->setFiltered(false);
    if (!FMyData->isEmpty())
        FMyData->gotoBookmark(position);
}

void TInMemoryDataEntity::EntityChanged()
{
    TRelatedDataEntity::EntityChanged();
    // A row being edited is left alone, since closing the copy would lose the edit.
    if (!FMyData || !FMyData->isActive() || FMyData->isEditing())
        return;
    const data::Bookmark position = FMyData->bookmark();
    data::ControlsDisabled hold(FMyData);
    try {
        FMyData->close();
        fillCopy();
        // The index is chosen before the bookmark is followed, so the row is found in the final
        // order.
        LocalUpdateSort();
        FMyData->gotoBookmark(position);
    } catch (const std::exception &e) {
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
}

TEntityLookup *TInMemoryDataEntity::NewLookupData()
{
    return new TInMemoryLookup(this);
}

// The copy's filter for the conditions: "field op value" joined with " AND "; with Add, the old
// filter and the new conditions each in brackets. A NULL value compares as IS NULL / IS NOT NULL.
QString InMemoryFilterText(const TFieldMatchList &Matches, const QString &Old, bool Add)
{
    QStringList conditions;
    for (int i = 0; i < Matches.Count(); ++i) {
        const Field *field = Matches.getField(i);
        const QString name = field ? field->fieldName() : Matches.Strings(i);
        // The entry's string serves two purposes. If it equals the field name or is empty the
        // comparison is "="; anything else is the operator. For field PRICE and value 10, "PRICE"
        // gives "PRICE = 10" and ">=" gives "PRICE >= 10".
        const QString op = Matches.Strings(i) == name || Matches.Strings(i).isEmpty()
                               ? QStringLiteral("=")
                               : Matches.Strings(i).trimmed();
        const QVariant value = Matches.getValue(i);
        // A name with a space is bracketed so the filter reads it as one field.
        QString bracketed =
            name.contains(QLatin1Char(' ')) ? QLatin1Char('[') + name + QLatin1Char(']') : name;
        if (isNullValue(value)) {
            // Any operator other than "<>" becomes IS NULL when the value is null.
            conditions << bracketed + (op == QLatin1String("<>") ? QStringLiteral(" IS NOT NULL")
                                                                 : QStringLiteral(" IS NULL"));
            continue;
        }
        conditions << bracketed + QLatin1Char(' ') + op.toUpper() + QLatin1Char(' ') +
                          filterValue(field, value);
    }
    const QString added = conditions.join(QLatin1String(" AND "));
    // A blank old filter is dropped, so no empty brackets are produced.
    if (!Add || Old.trimmed().isEmpty())
        return added;
    if (added.isEmpty())
        return Old;
    // "A = 1 OR B = 2" with "C = 3" added gives "(A = 1 OR B = 2) AND (C = 3)". Without the
    // brackets AND would bind to B alone.
    return QLatin1Char('(') + Old + QLatin1String(") AND (") + added + QLatin1Char(')');
}

// ================================================================ TInMemoryData

TInMemoryData::TInMemoryData(QObject *Owner) : QObject(nullptr)
{
    // Tested before the parent is set and the pointer cast, because static_cast checks nothing at
    // run time.
    if (!Owner || !safeIs(Owner, &TDataEntity::staticMetaObject))
        throw data::Abort();
    setParent(Owner);
    FOwner = static_cast<TDataEntity *>(Owner);
    InMemoryCopy = new MemoryDataset(this);
    InMemoryCopy->setObjectName(QStringLiteral("InMemoryCopy"));
    FullQuery = new data::Query(this);
    FullQuery->setObjectName(QStringLiteral("FullQuery"));
    registeredData().append(this);
}

TInMemoryData::~TInMemoryData()
{
    // The weak pointers still hold this address here, because QObject's own destructor has not run
    // yet. The next line clears out entries that have already gone null.
    registeredData().removeAll(this);
    registeredData().removeAll(nullptr);
}

TInMemoryData *TInMemoryData::getData(const QString &Clase)
{
    // The first match wins.
    for (const QPointer<TInMemoryData> &data : registeredData())
        if (data && data->ClaseEntidad() == Clase)
            return data;
    return nullptr;
}

QString TInMemoryData::getClase() const
{
    // Once the owner has gone the name is empty.
    return FOwner ? FOwner->clase() : QString();
}

bool TInMemoryData::getActive() const
{
    // In shared mode the query is closed after loading and the memory table stays open, so either
    // one counts.
    return FullQuery->isActive() || InMemoryCopy->isActive();
}

data::Dataset *TInMemoryData::getProvider()
{
    return FullQuery;
}

MemoryDataset *TInMemoryData::getLocalCopy()
{
    return InMemoryCopy;
}

void TInMemoryData::setUpFullQuery()
{
    if (!FOwner)
        return;
    // Closed before its database and text are replaced.
    FullQuery->close();
    // Reads through the owner's own database and transaction.
    FullQuery->setDatabase(FOwner->Query->database(), FOwner->Query->transaction());
    FullQuery->setSqlText(getTableSelect(FOwner->Query->sqlText()));
}

void TInMemoryData::Open(bool CopyAll)
{
    setUpFullQuery();
    try {
        FullQuery->open();
        if (CopyAll) {
            // The shared table holds the entity's columns.
            InMemoryCopy->copyFieldsFrom(*FOwner->Query);
            // Runs backwards because each removal shifts the positions after it.
            for (int i = InMemoryCopy->fieldCount() - 1; i >= 0; --i)
                if (InMemoryCopy->field(i)->kind() != data::FieldKind::Data)
                    InMemoryCopy->removeField(InMemoryCopy->field(i));
            for (Field *f : InMemoryCopy->fields()) {
                // The copied fields bring the entity's handlers with them. They are removed before
                // loading, so filling the table runs none of the entity's validation, change or
                // text code.
                f->onValidate = nullptr;
                f->onChange = nullptr;
                f->onGetText = nullptr;
            }
            InMemoryCopy->loadRowsFrom(*FullQuery);
            FullQuery->close();
            // Recounts for field names set earlier; on first opening there are none yet, and
            // SetUpSeqFields does it later.
            SetUpFakeSeqs();
        }
    } catch (const std::exception &e) {
        sys::logFailure(getClase(), QString::fromUtf8(e.what()));
    }
}

namespace {

QString statementText(const QString &Text)
{
    QString text = Text.toUpper();
    // The pair is replaced first, so a two-character line break becomes one space and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

// The statement's own FROM and WHERE are found at its top level, so a subquery, a quoted text or
// a comment holding those words never moves them.
QString TInMemoryData::getTableName(const QString &Text)
{
    const QString text = statementText(Text);
    const qsizetype from = sqltext::findKeyword(text, QStringLiteral("FROM"));
    // In "SELECT A FROM CLIENTS C" FROM is at 9, so the search goes on from 13 and finds CLIENTS.
    // Without a FROM it starts at 0 and takes the first token.
    const qsizetype at = sqltext::nextCode(text, from >= 0 ? from + 4 : 0);
    if (at >= text.size())
        return QString();
    const sqltext::Token table = sqltext::tokenAt(text, at);
    return text.mid(table.start, table.end - table.start);
}

QString TInMemoryData::getTableSelect(const QString &Text)
{
    const QString text = statementText(Text);
    const qsizetype where = sqltext::findKeyword(text, QStringLiteral("WHERE"));
    const qsizetype from = sqltext::findKeyword(text, QStringLiteral("FROM"));
    // With no condition to remove, the statement is kept whole, joins and ordering included.
    if (where < 0 || from < 0 || where < from)
        return text;
    const QString table = getTableName(Text);
    // Everything after the table and its alias is dropped, not just the condition: "select c.id
    // from clients as c where c.id = 5" becomes "SELECT C.ID FROM CLIENTS C".
    QString out = text.left(from) + QStringLiteral("FROM ") + table;
    // The table's alias stays: the columns may be named through it.
    qsizetype at = sqltext::nextCode(text, sqltext::nextCode(text, from + 4) + table.size());
    sqltext::Token alias = sqltext::tokenAt(text, at);
    if (at < where && alias.kind == sqltext::Token::Word &&
        text.mid(alias.start, alias.end - alias.start) == QLatin1String("AS")) {
        // AS is stepped over and not written out; the word after it is the alias.
        at = sqltext::nextCode(text, alias.end);
        alias = sqltext::tokenAt(text, at);
    }
    // A word that can follow a table without being its alias, such as INNER in "FROM T INNER JOIN
    // U", must not be taken for one.
    static const QStringList keywords{
        QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("GROUP"),
        QStringLiteral("JOIN"),  QStringLiteral("INNER"), QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"), QStringLiteral("FULL"),  QStringLiteral("CROSS"),
        QStringLiteral("PLAN"),  QStringLiteral("UNION"), QStringLiteral("HAVING")};
    const QString name = text.mid(alias.start, alias.end - alias.start);
    if (at < where && alias.kind == sqltext::Token::Word && !keywords.contains(name))
        out += QLatin1Char(' ') + name;
    return out;
}

void TInMemoryData::SetUpSeqFields(const QStringList &Fields)
{
    FSequencedFields = Fields;
    SetUpFakeSeqs();
}

void TInMemoryData::SetUpFakeSeqs()
{
    FFakeSeqs.clear();
    if (FSequencedFields.isEmpty() || !FOwner)
        return;
    data::Query *q = FOwner->Query;
    const QString table = getTableName(q->sqlText());
    for (const QString &name : FSequencedFields) {
        // Stays 0 when there is no connection or the query fails. A value is still appended, so
        // counters and names keep matching by position.
        qint64 top = 0;
        if (q->database() && q->transaction()) {
            try {
                q->transaction()->ensureActive();
                db::Statement statement(*q->database(), *q->transaction());
                statement.prepare(QStringLiteral("SELECT MAX(") + name + QStringLiteral(") FROM ") +
                                  table);
                statement.execute();
                // MAX over an empty table is NULL, which leaves 0 and makes the first provisional
                // key 1.
                if (statement.fetch() && !statement.isNull(0))
                    top = statement.value(0).toLongLong();
                statement.closeCursor();
            } catch (const std::exception &e) {
                sys::logFailure(getClase(), QString::fromUtf8(e.what()));
            }
        }
        FFakeSeqs << top;
    }
}

void TInMemoryData::SetSeqValues(Dataset &DataSet)
{
    for (qsizetype i = 0; i < FSequencedFields.size() && i < FFakeSeqs.size(); ++i) {
        Field *field = DataSet.findField(FSequencedFields[i]);
        // With a highest stored value of 120, the first new row gets 121 and the next 122. The
        // counter moves even if this dataset lacks the field.
        ++FFakeSeqs[i];
        if (!field)
            continue;
        const bool readOnly = field->isReadOnly();
        field->setReadOnly(false);
        // Key fields may be read-only to the user, so the lock is lifted for this one assignment
        // and restored even if it throws.
        const auto restore = qScopeGuard([field, readOnly] { field->setReadOnly(readOnly); });
        field->setValue(FFakeSeqs[i]);
    }
}

// ================================================================ TInMemoryLookup

TInMemoryLookup::TInMemoryLookup(TDataEntity *Entity) : TRelatedLookup(Entity) {}

void TInMemoryLookup::FieldValidate(Field &Sender)
{
    // A code the lookup entity does not hold stays refused, in memory as on the live query.
    TRelatedLookup::FieldValidate(Sender);
}

void TInMemoryLookup::SetLookupResult(const QVariant &Value, Field *F)
{
    Dataset *ds = F ? F->dataset() : nullptr;
    // Other datasets, and a row already in edit or insert, take the value straight from the base.
    // A memory copy that is being browsed must be put into edit first.
    if (!ds || !safeIs(ds, &MemoryDataset::staticMetaObject) ||
        ds->state() != data::DatasetState::Browse) {
        TRelatedLookup::SetLookupResult(Value, F);
        return;
    }
    ds->edit();
    try {
        TRelatedLookup::SetLookupResult(Value, F);
    } catch (...) {
        // Not a scope guard: the post can fail in its turn, and a guard's destructor may not throw.
        ds->post();
        throw;
    }
    // Closes the edit opened above, which takes the copy back to browsing.
    ds->post();
}

void TInMemoryLookup::resetFields(Dataset *DataSet)
{
    // The first field stands for all: if it is missing nothing is rebound, and if it already
    // belongs to DataSet the work has been done.
    if (!DataSet || !FFields[0] || FFields[0]->dataset() == DataSet)
        return;
    // By reference, so the assignment replaces the stored pointer. A field with no namesake in
    // DataSet keeps its old binding.
    for (Field *&f : FFields) {
        if (!f)
            continue;
        if (Field *mine = DataSet->findField(f->fieldName()))
            f = mine;
    }
}

// ================================================================ utilities

void VarArrayToString(const QVariant &Array, QString &Text)
{
    QByteArray bytes;
    // 65 and 321 both give "A", since 321 is 0x141 and its low byte is 0x41. A value that is not a
    // list gives an empty text.
    for (const QVariant &element : Array.toList())
        bytes.append(static_cast<char>(element.toLongLong() & 0xFF));
    // Bytes from 128 up follow Windows-1252, so 128 becomes the euro sign.
    Text = text::fromCp1252(bytes);
}

void RichDataToString(const QByteArray &Data, QString &Text)
{
    Text = rtf::plainText(Data);
}
