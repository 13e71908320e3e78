/*
 * Backs a dataset entity that refuses a parent whose class its descriptor does not list, and keeps
 * for each listed class six lists of SQL to run before and after an insert, modify or delete.
 * Creating the data module builds that parent table and then validates once; SetABMData can load
 * statements only for classes already in it, and SetUpPrePosABM hands the current parent's lists
 * to the update objects. Opens, posts and deletes share a counter of pending actions, so a start
 * event gets its end event even when the dataset fails halfway. The entity also chains itself into
 * the dataset's scroll handlers, splits compound fields before a search, and queries the database
 * catalogue for tables and columns.
 */
#include "visual/ValidatedDataEntity.h"

#include "entity/EntityBroker.h"
#include "platform/data/DataError.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>
#include <utility>

using namespace tolvana;
using data::Dataset;
using data::UpdateKind;

TOLVANA_ENTITY_CLASS(TValidatedDataEntity)

TValidatedEntityClass::~TValidatedEntityClass() = default;

namespace {

// System tables and views are left out. The name is compared in upper case, so the value bound to
// :TABLA has to come from catalogueName.
const QString kTableQuery =
    QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                   "WHERE RDB$SYSTEM_FLAG=0 "
                   "AND RDB$VIEW_BLR IS NULL AND UPPER(RDB$RELATION_NAME) = :TABLA");
// Unlike the table query this one does not filter out views or system tables, so their columns are
// found too.
const QString kColumnQuery = QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                            "WHERE UPPER(RDB$RELATION_NAME) = :TABLA "
                                            "AND UPPER(RDB$FIELD_NAME) = :COLUMNA");
// Limit in bytes for one text in the stream, checked before reading so that a damaged length
// cannot ask for a huge block.
constexpr qint32 kMaxText = 64000;
// Limit for the record count in SetABMData; a larger count means no parent records are read.
constexpr qint32 kMaxRecords = 8196;

// The list of a kind of change: insert 0, modify 1, delete 2; the after-lists follow at 3.
int listIndex(UpdateKind Kind, bool Pre)
{
    // For example, a delete after the parent gives 2 + 3 = 5, the list SetUpPrePosABM passes to
    // ABMPosParent as its delete statements.
    const int base = Kind == UpdateKind::Insert ? 0 : Kind == UpdateKind::Modify ? 1 : 2;
    return Pre ? base : base + 3;
}

// Brings a name to the form the catalogue queries compare with: both " orders " and "\"Orders\""
// become ORDERS. Quoted names are folded to upper case as well, so names differing only in case
// count as the same. A pair of quotes with nothing inside gives an empty name, which the callers
// refuse.
QString catalogueName(const QString &Name)
{
    QString name = Name.trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).trimmed().toUpper();
    return name.toUpper();
}

// An unset event is skipped. Whatever a handler throws goes straight on to the caller.
void fire(const TNotifyEvent &Event, TDataEntity *Sender)
{
    if (Event) {
        const TNotifyEvent handler = Event; // may replace itself while it runs
        handler(Sender);
    }
}

} // namespace

QString InvalidParentMessage(const QString &ParentClase, const QString &Clase)
{
    // The two-argument arg() fills both places in one pass, so a percent sign and digit inside a
    // class name are not taken for a place marker.
    return QStringLiteral("La entidad \"%1\" no es un padre válido para \"%2\"")
        .arg(ParentClase, Clase);
}

// The entity's own scroll handler on its dataset; its type tells it apart from any other handler.
struct TValidatedDataEntity::ScrollHook
{
    // Compared with this in hookScroll and unhookScroll, to tell this entity's hook from one that
    // another entity put on the same dataset.
    TValidatedDataEntity *Owner;
    // 0 for the before-scroll handler, 1 for the after-scroll handler.
    int Index;
    void operator()(Dataset &DataSet) const
    {
        if (Index == 0)
            Owner->scrollStart(DataSet);
        else
            Owner->scrollEnd(DataSet);
    }
};

TValidatedDataEntity::TValidatedDataEntity(QObject *Owner) : TInMemoryDataEntity(Owner)
{
    // The handler already on the query is kept, not lost: QueryBeforeOpen runs it on the first
    // open.
    FBaseBeforeOpen = Query->beforeOpen;
    Query->beforeOpen = [this](Dataset &ds) { QueryBeforeOpen(ds); };
}

// The handlers put on the datasets hold a pointer to this object, so they are taken off before it
// goes. If an open has already used up FBaseBeforeOpen, the query is left with no before-open
// handler.
TValidatedDataEntity::~TValidatedDataEntity()
{
    unhookScroll(0);
    unhookScroll(1);
    Query->beforeOpen = FBaseBeforeOpen;
}

// ---------------------------------------------------------------- class level

const TValidatedEntityClass &TValidatedDataEntity::validatedClass() const
{
    // Every class of this family has its descriptor made by TValidatedClassOf.
    return dynamic_cast<const TValidatedEntityClass &>(entityClass());
}

// Offers an entity of the class Self as a child to a new main or lookup entity. The broker is
// asked for one candidate after another until one accepts the parent or the candidates run out;
// finding none is not an error.
void TValidatedDataEntity::NewBrokeredInstance(const TValidatedEntityClass &Self,
                                               TDataEntity *Entity, TEntityType EntityType)
{
    TInMemoryDataEntity::NewBrokeredInstance(Entity, EntityType);
    if ((EntityType != etMain && EntityType != etLookup) || !Entity ||
        !safeIs(Entity, "TRelatedDataEntity"))
        return;
    const QString parentClase = Entity->clase();
    bool valid = false;
    // The class names must match exactly here, whereas findParent ignores case.
    for (int i = 0; i < Self.ValidParentCount() && !valid; ++i)
        valid = Self.ValidParent(i) == parentClase;
    if (!valid)
        return;
    auto *parent = static_cast<TRelatedDataEntity *>(Entity);
    TEntityBroker *broker = EntityBroker();
    const QString own = dynamic_cast<const TDataEntityClass &>(Self).Clase();
    TDataEntity *after = nullptr;
    bool refused = false;
    bool restarted = false;
    // Used only to compare addresses; a candidate in this set may already have been released.
    QSet<TDataEntity *> tried;
    for (;;) {
        TDataEntity *candidate = broker->getEntity(own, etChild, parent, after);
        if (!candidate || !safeIs(candidate, "TValidatedDataEntity")) {
            if (candidate)
                broker->releaseEntity(candidate);
            // If nobody refused, there is nothing left to try. After a refusal the search starts
            // once more from the beginning: if A refuses and nothing follows it, the second round
            // may bring a new candidate, or A again, which ends the search through the tried set.
            if (!refused || restarted)
                return;
            restarted = true;
            after = nullptr;
            continue;
        }
        // A candidate that already refused would refuse again.
        if (tried.contains(candidate)) {
            broker->releaseEntity(candidate);
            return;
        }
        tried.insert(candidate);
        try {
            // On acceptance the candidate is not released, because it now serves as the parent's
            // child.
            static_cast<TValidatedDataEntity *>(candidate)->AddUpdateParent(parent);
            return;
        } catch (const EEntityException &) {
            refused = true;
            after = candidate;
            broker->releaseEntity(candidate);
        }
    }
}

// ---------------------------------------------------------------- construction and validation

void TValidatedDataEntity::DataModuleCreate()
{
    // The parent table must exist before Validate, since an OnValidate handler that calls
    // AddPrePosABM would otherwise get an exception for every class. Passing false keeps
    // statements that are already loaded.
    setUpValidParents(false);
    Validate();
    TInMemoryDataEntity::DataModuleCreate();
    FDivisibles.clear();
    // Each triple is the name of a compound field followed by the names of its first and second
    // component. If seven names are added, the seventh is cut off.
    SetUpDivisibles(FDivisibles);
    // Only whole triples count.
    FDivisibles.resize(FDivisibles.size() - FDivisibles.size() % 3);
}

void TValidatedDataEntity::Validate()
{
    if (FValidated)
        return;
    // Set before the event, so a handler that leads back here, for instance by opening the entity,
    // does not start a second validation. A handler that throws is not run again either.
    FValidated = true;
    fire(OnValidate, this);
}

// By default no field is compound, and searches pass their conditions on unchanged.
void TValidatedDataEntity::SetUpDivisibles(QStringList &) {}

// ---------------------------------------------------------------- valid parents

void TValidatedDataEntity::setUpValidParents(bool Reset)
{
    const TValidatedEntityClass &cls = validatedClass();
    const int count = cls.ValidParentCount();
    // A reset drops all entries with their statements; otherwise only those beyond the class's
    // count go. With three entries and a count of five, the first three keep their lists and the
    // loop appends entries 3 and 4.
    const size_t wanted = Reset ? 0 : static_cast<size_t>(std::max(count, 0));
    if (FValidParents.size() > wanted)
        FValidParents.resize(wanted);
    for (int i = static_cast<int>(FValidParents.size()); i < count; ++i)
        FValidParents.push_back({cls.ValidParent(i), {}});
}

// Ignores case and returns the first match, or null. The pointer leads into the table, so it must
// not be kept across a call to setUpValidParents.
const TValidatedDataEntity::TParentStatements *
TValidatedDataEntity::findParent(const QString &Clase) const
{
    for (const TParentStatements &p : FValidParents)
        if (p.clase.compare(Clase, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool TValidatedDataEntity::isValidParent(const QString &Clase) const
{
    return findParent(Clase) != nullptr;
}

QString TValidatedDataEntity::getVPClass(int Index) const
{
    if (Index < 0 || Index >= ParentClassCount())
        return QString();
    return FValidParents[static_cast<size_t>(Index)].clase;
}

// Replaces the chosen list rather than adding to it; a null Statements empties it. A class outside
// the table raises an exception, while prePosABM answers the same case with an empty list.
void TValidatedDataEntity::AddPrePosABM(const QString &ParentClase, const QStringList *Statements,
                                        UpdateKind Kind, bool Pre)
{
    const TParentStatements *found = findParent(ParentClase);
    if (!found)
        throw EEntityException(InvalidParentMessage(ParentClase, clase()));
    // The entry belongs to this object, which is not const here; only findParent's return type
    // makes it so, and writing through the cast is therefore allowed.
    auto &entry = const_cast<TParentStatements &>(*found);
    QStringList &list = entry.lists[static_cast<size_t>(listIndex(Kind, Pre))];
    if (Statements)
        list = *Statements;
    else
        list.clear();
}

QStringList TValidatedDataEntity::prePosABM(const QString &ParentClase, UpdateKind Kind,
                                            bool Pre) const
{
    const TParentStatements *found = findParent(ParentClase);
    return found ? found->lists[static_cast<size_t>(listIndex(Kind, Pre))] : QStringList();
}

// A null parent passes and is left to the base class. The callers check before their inherited
// call, so a refused parent changes no links.
void TValidatedDataEntity::refuseInvalid(TRelatedDataEntity *Parent) const
{
    if (Parent && !isValidParent(Parent->clase()))
        throw EEntityException(InvalidParentMessage(Parent->clase(), clase()));
}

void TValidatedDataEntity::AddUpdateParent(TRelatedDataEntity *Parent)
{
    refuseInvalid(Parent);
    TInMemoryDataEntity::AddUpdateParent(Parent);
}

void TValidatedDataEntity::SetFilterParent(TRelatedDataEntity *Parent)
{
    refuseInvalid(Parent);
    TInMemoryDataEntity::SetFilterParent(Parent);
}

// Keeps one child per class: before a child with a role other than etMain is linked, an existing
// etChild entry of the same class is detached.
void TValidatedDataEntity::AddChild(TRelatedDataEntity *Child, TEntityType Role)
{
    if (Child && Role != etMain) {
        const QString childClase = Child->clase();
        for (int i = 0; i < GetChildCount(etChild); ++i) {
            TRelatedDataEntity *existing = GetChild(etChild, i);
            // Skipping Child itself keeps a repeated add from detaching or deleting the very
            // entity being added.
            if (existing == Child || existing->clase() != childClase)
                continue;
            // Unlinked first, so the parent no longer refers to the child when it is deleted.
            existing->RemoveParent(this);
            // Freed only when it is this entity's own: a pooled instance belongs to the broker.
            TEntityBroker *broker = CurrentEntityBroker();
            if (existing->parent() == this && !(broker && broker->findRecord(existing)))
                delete existing;
            // The removal has changed the list being walked, so the index can no longer be relied
            // on.
            break;
        }
    }
    TInMemoryDataEntity::AddChild(Child, Role);
}

void TValidatedDataEntity::SetUpPrePosABM()
{
    // An OnValidate handler may still supply statements, so it has to run before the lists are
    // read.
    Validate();
    TInMemoryDataEntity::SetUpPrePosABM();
    TRelatedDataEntity *parent = ParentEntity();
    if (!parent)
        return;
    const TParentStatements *found = findParent(parent->clase());
    // A parent missing from the table gives six empty lists, which clear whatever the update
    // objects held for an earlier parent.
    const std::array<QStringList, 6> lists = found ? found->lists : std::array<QStringList, 6>{};
    ABMPreParent->setInsertSql(lists[0]);
    ABMPreParent->setModifySql(lists[1]);
    ABMPreParent->setDeleteSql(lists[2]);
    ABMPosParent->setInsertSql(lists[3]);
    ABMPosParent->setModifySql(lists[4]);
    ABMPosParent->setDeleteSql(lists[5]);
}

void TValidatedDataEntity::ApplyParentPreUpdate(UpdateKind UpdateKind)
{
    TInMemoryDataEntity::ApplyParentPreUpdate(UpdateKind);
    // Fired after the inherited work; if that throws, the event does not occur.
    fire(OnPreParentUpdate, this);
}

void TValidatedDataEntity::ApplyParentPosUpdate(UpdateKind UpdateKind)
{
    TInMemoryDataEntity::ApplyParentPosUpdate(UpdateKind);
    fire(OnPosParentUpdate, this);
}

// Looks only among the etMain children, those filtered by this entity, and compares class names
// exactly. Returns null if there is none.
TRelatedDataEntity *TValidatedDataEntity::getChildEntity(const QString &Clase)
{
    for (int i = 0; i < GetChildCount(etMain); ++i) {
        TRelatedDataEntity *child = GetChild(etMain, i);
        if (child->clase() == Clase)
            return child;
    }
    return nullptr;
}

// Returns the filter child of the given class, or takes one from the broker and links it to this
// entity. The result may be null, and lookups are switched on for a found child as well as for a
// new one.
TDataEntity *TValidatedDataEntity::getAChild(const QString &Clase)
{
    TDataEntity *result = getChildEntity(Clase);
    if (!result) {
        TEntityBroker *broker = EntityBroker();
        result = broker->getEntity(Clase, etChild, this, nullptr);
        if (result && safeIs(result, "TRelatedDataEntity")) {
            auto *related = static_cast<TRelatedDataEntity *>(result);
            // Either link may be refused with an exception; the guard then gives the instance back
            // to the broker instead of leaving it taken.
            auto giveBack = qScopeGuard([broker, result] { broker->releaseEntity(result); });
            related->AddUpdateParent(this);
            related->SetFilterParent(this);
            giveBack.dismiss();
        }
    }
    if (result)
        result->setCalcularLookups(true);
    return result;
}

// More than a test: a candidate that requires a parent is also filtered by this entity when it is
// accepted.
bool TValidatedDataEntity::IsSuitableLookup(TDataEntity *Entity)
{
    if (!TInMemoryDataEntity::IsSuitableLookup(Entity))
        return false;
    if (!Entity || !safeIs(Entity, "TValidatedDataEntity"))
        return true;
    auto *candidate = static_cast<TValidatedDataEntity *>(Entity);
    const TValidatedEntityClass &cls = candidate->validatedClass();
    if (!cls.RequierePadre())
        return true;
    // A candidate that already has a parent is serving someone else, and accepting it would change
    // its filter.
    if (candidate->ParentEntity())
        return false;
    const QString own = clase();
    bool listed = false;
    for (int i = 0; i < cls.ValidParentCount() && !listed; ++i)
        listed = cls.ValidParent(i) == own;
    if (!listed)
        return false;
    candidate->SetFilterParent(this);
    return true;
}

// ---------------------------------------------------------------- opening and refreshing

void TValidatedDataEntity::Open()
{
    // Opening runs event handlers that could destroy the dataset, so a guarded pointer decides
    // whether the controls can be enabled again.
    QPointer<Dataset> ds = Source->dataset();
    if (ds)
        ds->disableControls();
    try {
        data::Bookmark mark;
        // Only a dataset that is already open has a position to restore, so a first open takes no
        // bookmark.
        const bool marked = ds && ds->isActive();
        if (marked)
            mark = ds->bookmark();
        Validate();
        TInMemoryDataEntity::Open();
        // Asked for again because the inherited open may have left the source with a different
        // dataset.
        Dataset *now = Source->dataset();
        if (marked && now && now->isActive() && !now->isEmpty())
            now->gotoBookmark(mark);
    } catch (const std::exception &e) {
        // The user is not told; the entity stays closed. The log keeps the cause.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
    if (ds)
        ds->enableControls();
    // A failed open brings no after-open handler; its end event is fired here rather than waiting
    // for the event loop.
    settleActions();
}

void TValidatedDataEntity::RefreshDataSet()
{
    QPointer<Dataset> ds = Source->dataset();
    if (ds && ds->isEditing()) {
        // The inherited refresh waits until the edit or insert ends instead of throwing it away.
        TInMemoryDataEntity::RefreshDataSet();
        return;
    }
    // Closed datasets and other states have nothing to refresh.
    if (!ds || ds->state() != data::DatasetState::Browse)
        return;
    ds->disableControls();
    try {
        const data::Bookmark mark = ds->bookmark();
        TInMemoryDataEntity::RefreshDataSet();
        // The pointer is tested again, since the refresh may have removed the dataset, and an
        // empty result has no row to return to.
        if (ds && ds->isActive() && !ds->isEmpty())
            ds->gotoBookmark(mark);
    } catch (const std::exception &e) {
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
    if (ds)
        ds->enableControls();
    settleActions();
}

// ---------------------------------------------------------------- searching

bool TValidatedDataEntity::Locate(TFieldMatchList &Matches)
{
    QPointer<Dataset> ds = Source->dataset();
    if (!ds) {
        if (hasDivisibles())
            DividirCampos(Matches);
        return TInMemoryDataEntity::Locate(Matches);
    }
    // Copies, so both handlers can be put back whatever happens during the search.
    const Dataset::Handler before = ds->beforeScroll;
    const Dataset::Handler after = ds->afterScroll;
    // With the handlers off, the moves made by the search stay silent. Each handler is called once
    // by hand instead, before and after the whole search.
    ds->beforeScroll = nullptr;
    ds->afterScroll = nullptr;
    // The after-scroll handler also runs when nothing was found, so every before call is answered.
    auto putBack = [&] {
        if (!ds)
            return;
        ds->beforeScroll = before;
        ds->afterScroll = after;
        if (after)
            after(*ds);
    };
    auto onFailure = qScopeGuard([&] {
        // The failure on its way out is the one to hear about; this one is only logged.
        try {
            putBack();
        } catch (const std::exception &e) {
            sys::logFailure(clase(), QString::fromUtf8(e.what()));
        }
    });
    // Called once the guard is in place, so an exception from it still restores both handlers.
    if (before)
        before(*ds);
    if (hasDivisibles())
        DividirCampos(Matches);
    const bool found = TInMemoryDataEntity::Locate(Matches);
    // Dismissed before the normal restore: a failure in the after-scroll handler then reaches the
    // caller, and the handler is not run twice.
    onFailure.dismiss();
    putBack();
    return found;
}

// Matches is rewritten in place, so the caller gets its list back with compound fields already
// split.
bool TValidatedDataEntity::Lookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    if (hasDivisibles())
        DividirCampos(Matches);
    return TInMemoryDataEntity::Lookup(Matches, Results);
}

// Replaces a condition on a compound field with conditions on its components, cutting at the first
// comma. "north, east" gives "north" for the first and "east" for the second; "a, b, c" gives "a"
// and "b, c". "north" alone keeps only the first component, ", east" only the second, and an empty
// text becomes an empty value for the second.
void TValidatedDataEntity::DividirCampos(TFieldMatchList &Matches)
{
    Dataset *ds = Source->dataset() ? Source->dataset() : Query;
    auto place = [&](int At, const QString &Name, const QString &Value, bool Insert) {
        // A component the dataset lacks is entered by name alone.
        data::Field *field = ds->findField(Name);
        if (Insert) {
            if (field)
                Matches.Insert(At, field, Value);
            else
                Matches.Insert(At, Name, Value);
            return;
        }
        // Set even when null, so the entry stops pointing at the compound field before it takes
        // the component's name.
        Matches.setField(At, field);
        if (!field)
            Matches.setStrings(At, Name);
        Matches.setValue(At, Value);
    };
    for (int i = 0; i < Matches.Count(); ++i) {
        const QString name = Matches.getFieldName(i);
        qsizetype at = -1;
        for (qsizetype k = 0; k + 2 < FDivisibles.size(); k += 3)
            if (FDivisibles[k].compare(name, Qt::CaseInsensitive) == 0) {
                at = k;
                break;
            }
        if (at < 0)
            continue;
        const QString text = Matches.getValue(i).toString();
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        const QString first = (comma < 0 ? text : text.left(comma)).trimmed();
        const QString second = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
        if (!first.isEmpty()) {
            place(i, FDivisibles[at + 1], first, false);
            if (!second.isEmpty()) {
                place(i + 1, FDivisibles[at + 2], second, true);
                ++i; // the inserted condition is not examined again
            }
        } else {
            place(i, FDivisibles[at + 2], second, false);
        }
    }
}

// True only when both components exist in the query and both take part in its sort order. A field
// that is not compound gives false.
bool TValidatedDataEntity::FieldComponentsInSort(const QString &FieldName)
{
    for (qsizetype k = 0; k + 2 < FDivisibles.size(); k += 3) {
        if (FDivisibles[k].compare(FieldName, Qt::CaseInsensitive) != 0)
            continue;
        data::Field *first = Query->findField(FDivisibles[k + 1]);
        data::Field *second = Query->findField(FDivisibles[k + 2]);
        return first && second && FieldInSort(first) != 0 && FieldInSort(second) != 0;
    }
    return false;
}

// ---------------------------------------------------------------- table checks

QString TValidatedDataEntity::tableNameOf(const QStringList &Definition)
{
    // Joined first, so a CREATE TABLE broken over two lines is still recognised.
    const QString text = Definition.join(QLatin1Char('\n'));
    static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = create.match(text);
    if (!m.hasMatch())
        return QString();
    const QString rest = text.mid(m.capturedEnd());
    const qsizetype paren = rest.indexOf(QLatin1Char('('));
    // "CREATE TABLE ORDERS (ID" gives ORDERS. Quotes around the name remain, and catalogueName
    // removes them later.
    return (paren < 0 ? rest : rest.left(paren)).trimmed();
}

bool TValidatedDataEntity::TableExists()
{
    QStringList definition;
    entityClass().getCreateSQL(definition);
    const QString name = tableNameOf(definition);
    if (name.isEmpty()) {
        // No table of its own to make: the open's own error is the one to report.
        sys::logFailure(clase(),
                        QStringLiteral("La definición de %1 no crea ninguna tabla").arg(nombre()));
        return true;
    }
    return TableExists(name);
}

// Tells whether the query returns at least one row. Values are bound by position, first TABLA and
// then COLUMNA, so there can be at most two and they must suit the query.
bool TValidatedDataEntity::catalogueHas(db::Database &Database, const QString &Sql,
                                        const QStringList &Values)
{
    // A short read-only transaction of its own, ended here whatever happens.
    db::Transaction transaction(Database);
    transaction.setReadOnly(true);
    transaction.start();
    bool any = false;
    {
        auto onFailure = qScopeGuard([&] {
            try {
                transaction.rollback();
            } catch (const std::exception &e) {
                sys::logFailure(clase(), QString::fromUtf8(e.what()));
            }
        });
        // Declared after the guard and thus destroyed before it, so a rollback runs when the
        // statement is already gone.
        db::Statement st(Database, transaction);
        st.prepare(Sql);
        const QStringList names{QStringLiteral("TABLA"), QStringLiteral("COLUMNA")};
        for (qsizetype i = 0; i < Values.size(); ++i)
            st.setParameter(names[i], Values[i]);
        st.execute();
        any = st.fetch();
        st.closeCursor();
        onFailure.dismiss();
    }
    // Outside the inner block, so the statement has been destroyed by now. A failing commit goes
    // to the caller.
    transaction.commit();
    return any;
}

// Asks the query's own database, whereas TablaExiste asks the broker's and so works without one
// set on the query.
bool TValidatedDataEntity::TableExists(const QString &TableName)
{
    const QString name = catalogueName(TableName);
    if (name.isEmpty())
        throw EEntityException(
            QStringLiteral("No se indicó el nombre de la tabla de %1").arg(nombre()));
    if (!Query->hasDatabase())
        throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    return catalogueHas(*Query->database(), kTableQuery, {name});
}

bool TValidatedDataEntity::TablaExiste(const QString &TableName)
{
    const QString name = catalogueName(TableName);
    if (name.isEmpty())
        throw EEntityException(
            QStringLiteral("No se indicó el nombre de la tabla de %1").arg(nombre()));
    TEntityBroker *broker = EntityBroker();
    if (!broker->DataBase())
        throw data::DataError(QStringLiteral("No hay base de datos"));
    return catalogueHas(*broker->DataBase(), kTableQuery, {name});
}

bool TValidatedDataEntity::columnExists(const QString &TableName, const QString &ColumnName)
{
    const QString table = catalogueName(TableName);
    const QString column = catalogueName(ColumnName);
    if (table.isEmpty() || column.isEmpty())
        throw EEntityException(
            QStringLiteral("No se indicó el nombre de la tabla o de la columna de %1")
                .arg(nombre()));
    if (!Query->hasDatabase())
        throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    return catalogueHas(*Query->database(), kColumnQuery, {table, column});
}

// ---------------------------------------------------------------- statement blocks

bool TValidatedDataEntity::SetABMData(QIODevice &Stream)
{
    // Numbers are four bytes, lowest byte first, whatever the machine. A short read gives false
    // and leaves Value unchanged.
    auto readInt = [&Stream](qint32 &Value) {
        char bytes[4];
        if (Stream.read(bytes, 4) != 4)
            return false;
        Value = qFromLittleEndian<qint32>(bytes);
        return true;
    };
    // A text is its length in bytes followed by that many Windows-1252 characters; a length of 0
    // is a valid empty text.
    auto readText = [&](QString &Text) {
        qint32 length = 0;
        if (!readInt(length) || length < 0 || length > kMaxText)
            return false;
        const QByteArray bytes = Stream.read(length);
        if (bytes.size() != length)
            return false;
        Text = text::fromCp1252(bytes);
        return true;
    };
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    try {
        // The stream holds modify before insert, unlike the order of listIndex. All three texts
        // must be present, though they may be empty.
        for (UpdateKind kind : {UpdateKind::Modify, UpdateKind::Insert, UpdateKind::Delete}) {
            QString statement;
            if (!readText(statement))
                throw EEntityException(QStringLiteral("ERROR DE VALIDACION"));
            ABMObject->setSql(kind, statement.split(lineBreak));
        }
        qint32 count = 0;
        SetReadOnly(readOnlyRule());
        // The entity can work with its three own statements, so a missing, zero or too large count
        // still counts as success.
        if (!readInt(count) || count > kMaxRecords || count <= 0)
            return true;
        // Each count stands for six records, one per list of a parent: a count of 2 reads up to
        // 12.
        for (qint64 r = 0; r < 6 * qint64(count); ++r) {
            QString parent, statement;
            qint32 kind = 0;
            char pre = 0;
            // A stream that ends early stops the loading quietly, and the records already added
            // stay.
            if (!readText(parent) || !readText(statement) || !readInt(kind) ||
                Stream.read(&pre, 1) != 1)
                return true;
            // Only the lowest byte decides the kind: 257 is 0x101, whose low byte 1 means insert.
            const quint8 low = static_cast<quint8>(kind & 0xFF);
            if (low >= 3)
                return true;
            const UpdateKind updateKind = low == 0   ? UpdateKind::Modify
                                          : low == 1 ? UpdateKind::Insert
                                                     : UpdateKind::Delete;
            const QStringList lines = statement.split(lineBreak);
            // A parent class outside the table throws here, which takes the whole load to the
            // failure branch below.
            AddPrePosABM(parent, &lines, updateKind, pre != 0);
        }
        SetReadOnly(readOnlyRule());
        return true;
    } catch (const std::exception &e) {
        // Whatever was loaded of the entity's own statements is replaced by these words and the
        // entity becomes read-only, so a half-read block is not used to write data.
        ABMObject->setModifySql({QStringLiteral("NOUPDATE")});
        ABMObject->setInsertSql({QStringLiteral("NOINSERT")});
        ABMObject->setDeleteSql({QStringLiteral("NODELETE")});
        SetReadOnly(true);
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------- action events

TNotifyEvent TValidatedDataEntity::getOnAction(int Index) const
{
    // FActions holds the action start and end at 0 and 1, and the scroll start and end at 2 and 3.
    // Other indexes give an empty event.
    return Index == 0 || Index == 1 ? FActions[static_cast<size_t>(Index)] : TNotifyEvent();
}

void TValidatedDataEntity::setOnAction(int Index, TNotifyEvent Handler)
{
    if (Index == 0 || Index == 1)
        FActions[static_cast<size_t>(Index)] = std::move(Handler);
}

void TValidatedDataEntity::actionStart()
{
    ++FPendingActions;
    // An action that fails inside the dataset, past its before-handler, brings no after-handler:
    // its end comes when control is back in the event loop at the latest.
    if (!FSettleQueued) {
        // One queued call is enough for all actions started before the event loop runs again.
        FSettleQueued = true;
        // With this entity as the context object, Qt drops the queued call if the entity is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                FSettleQueued = false;
                settleActions();
            },
            Qt::QueuedConnection);
    }
    // Fired last: if the handler throws, the action is already counted and its settling already
    // queued.
    fire(FActions[0], this);
}

void TValidatedDataEntity::actionEnd()
{
    // settleActions may have ended the action before its after-handler arrives; the late call must
    // not fire a second end event.
    if (FPendingActions <= 0)
        return;
    // Lowered before the event, so a handler that throws or calls settleActions does not end the
    // same action twice.
    --FPendingActions;
    fire(FActions[1], this);
}

void TValidatedDataEntity::settleActions()
{
    // Ends as many actions as are open, so three unfinished ones fire three end events. A later
    // queued call then finds zero and does nothing.
    while (FPendingActions > 0)
        actionEnd();
}

// The handlers below end the action by hand on a failure rather than through a scope guard:
// actionEnd runs the entity's own handler, which may throw, and a guard's destructor may not.
void TValidatedDataEntity::QueryBeforeOpen(Dataset &DataSet)
{
    actionStart();
    try {
        // The entity core's handler runs once and takes itself away; this one stays.
        const Dataset::Handler base = std::exchange(FBaseBeforeOpen, nullptr);
        if (base)
            base(DataSet);
        // The inherited handler may have cleared or replaced beforeOpen. Without this, later opens
        // would no longer be counted as actions.
        Query->beforeOpen = [this](Dataset &ds) { QueryBeforeOpen(ds); };
    } catch (...) {
        Query->beforeOpen = [this](Dataset &ds) { QueryBeforeOpen(ds); };
        actionEnd();
        throw;
    }
}

void TValidatedDataEntity::QueryBeforePost(Dataset &DataSet)
{
    actionStart();
    try {
        TInMemoryDataEntity::QueryBeforePost(DataSet);
    } catch (...) {
        // A post stopped here never gets to its after-handler, so the action has to end now.
        actionEnd();
        throw;
    }
}

void TValidatedDataEntity::QueryBeforeDelete(Dataset &DataSet)
{
    actionStart();
    try {
        TInMemoryDataEntity::QueryBeforeDelete(DataSet);
    } catch (...) {
        actionEnd();
        throw;
    }
}

void TValidatedDataEntity::QueryAfterOpen(Dataset &DataSet)
{
    try {
        TInMemoryDataEntity::QueryAfterOpen(DataSet);
    } catch (...) {
        // The open itself is over even if the inherited handler fails, so its action ends before
        // the exception goes on.
        actionEnd();
        throw;
    }
    actionEnd();
}

void TValidatedDataEntity::QueryAfterPost(Dataset &DataSet)
{
    try {
        TInMemoryDataEntity::QueryAfterPost(DataSet);
    } catch (...) {
        actionEnd();
        throw;
    }
    actionEnd();
}

void TValidatedDataEntity::QueryAfterDelete(Dataset &DataSet)
{
    try {
        TInMemoryDataEntity::QueryAfterDelete(DataSet);
    } catch (...) {
        actionEnd();
        throw;
    }
    actionEnd();
}

// ---------------------------------------------------------------- scroll events

TNotifyEvent TValidatedDataEntity::getScrollAction(int Index) const
{
    return Index == 0 || Index == 1 ? FActions[static_cast<size_t>(Index + 2)] : TNotifyEvent();
}

void TValidatedDataEntity::setScrollAction(int Index, TNotifyEvent Handler)
{
    if (Index != 0 && Index != 1)
        return;
    // Noted before the move, after which Handler can no longer be tested reliably.
    const bool set = static_cast<bool>(Handler);
    FActions[static_cast<size_t>(Index + 2)] = std::move(Handler);
    // Setting an event installs the hook and clearing it removes the hook, so an entity without
    // scroll events leaves the dataset's handlers alone.
    if (set)
        hookScroll(Index);
    else
        unhookScroll(Index);
}

void TValidatedDataEntity::hookScroll(int Index)
{
    Dataset *ds = Source->dataset();
    // The event stays stored, but nothing is hooked until it is set again with a dataset present.
    if (!ds)
        return;
    Dataset::Handler &handler = Index == 0 ? ds->beforeScroll : ds->afterScroll;
    const ScrollHook *own = handler.target<ScrollHook>();
    // Hooking twice would save the hook as its own old handler, and every scroll would then call
    // itself without end.
    if (own && own->Owner == this)
        return;
    FOldScrollEvent[static_cast<size_t>(Index)] = handler;
    // Remembered because the source may show another dataset by the time the hook is taken off.
    FScrollDataSet[static_cast<size_t>(Index)] = ds;
    handler = ScrollHook{this, Index};
    if (Index == 1) {
        FChildrenScrolled.clear();
        // A child may outlive this entity, so its handler holds a guarded pointer and does nothing
        // once the entity is gone.
        QPointer<TValidatedDataEntity> self(this);
        for (int i = 0; i < GetChildCount(etMain); ++i) {
            TRelatedDataEntity *child = GetChild(etMain, i);
            if (safeIs(child, "TValidatedDataEntity"))
                static_cast<TValidatedDataEntity *>(child)->setOnScrollEnd(
                    [self](TDataEntity *Child) {
                        if (self)
                            self->childScrolled(Child);
                    });
        }
    }
}

void TValidatedDataEntity::unhookScroll(int Index)
{
    const auto at = static_cast<size_t>(Index);
    if (Dataset *ds = FScrollDataSet[at].data()) {
        Dataset::Handler &handler = Index == 0 ? ds->beforeScroll : ds->afterScroll;
        const ScrollHook *own = handler.target<ScrollHook>();
        // If someone has since put another handler in place, it is left there; restoring the old
        // one would throw it away.
        if (own && own->Owner == this)
            handler = FOldScrollEvent[at];
    }
    // Cleared even when the dataset has gone, so a later hook starts without a stale handler.
    FOldScrollEvent[at] = nullptr;
    FScrollDataSet[at] = nullptr;
    if (Index == 1) {
        FChildrenScrolled.clear();
        for (int i = 0; i < GetChildCount(etMain); ++i) {
            TRelatedDataEntity *child = GetChild(etMain, i);
            if (safeIs(child, "TValidatedDataEntity"))
                static_cast<TValidatedDataEntity *>(child)->setOnScrollEnd({});
        }
    }
}

void TValidatedDataEntity::scrollStart(Dataset &DataSet)
{
    // Copied because the handler may unhook this entity while it runs, which empties the stored
    // one.
    const Dataset::Handler old = FOldScrollEvent[0];
    if (old)
        old(DataSet);
    fire(FActions[2], this);
}

void TValidatedDataEntity::scrollEnd(Dataset &DataSet)
{
    const Dataset::Handler old = FOldScrollEvent[1];
    if (old)
        old(DataSet);
    // Reports this dataset's own scroll. The same event comes again through childScrolled once the
    // children have followed.
    fire(FActions[3], this);
}

// Gathers the children's reports into one event. With children A and B, a report from A waits, a
// second one from A changes nothing, and the one from B fires the event.
void TValidatedDataEntity::childScrolled(TDataEntity *Child)
{
    FChildrenScrolled.insert(Child);
    // Once every validated filter child has reported since the last round.
    for (int i = 0; i < GetChildCount(etMain); ++i) {
        TRelatedDataEntity *child = GetChild(etMain, i);
        if (safeIs(child, "TValidatedDataEntity") && !FChildrenScrolled.contains(child))
            return;
    }
    // Emptied before the event, so a handler that scrolls again begins a fresh round.
    FChildrenScrolled.clear();
    fire(FActions[3], this);
}
