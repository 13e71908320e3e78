#include "entity/DataEntity.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "entity/WorkerEntities.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QThread>

using namespace tolvana;
using data::Dataset;

IPrefStore::~IPrefStore() = default;

TDEDataSource::TDEDataSource(QObject *parent) : data::DataSource(parent) {}

const TDataEntityClass &TDataEntity::classRef()
{
    static const TEntityClassOf<TDataEntity> descriptor;
    return descriptor;
}

namespace {

ui::DatasetAction *datasetAction(ui::DatasetAction::Operation op, const QString &name,
                                 const QString &caption, const QString &hint, int image,
                                 const QKeySequence &shortcut, data::DataSource *source,
                                 ui::ActionList *list)
{
    auto *a = new ui::DatasetAction(op, source, list);
    a->setObjectName(name);
    a->setCategory(QStringLiteral("Dataset"));
    a->setCaption(caption);
    a->setHint(hint);
    a->setImageIndex(image);
    a->setShortcut(shortcut);
    list->addAction(a);
    return a;
}

} // namespace

TDataEntity::TDataEntity(QObject *Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("DataEntity"));
    Query = new data::Query(this);
    Query->setAutoCalcFields(false);
    ABMObject = new data::UpdateSql(this);
    ABMObject->setModifySql({QStringLiteral("NOUPDATE")});
    ABMObject->setInsertSql({QStringLiteral("NOINSERT")});
    ABMObject->setDeleteSql({QStringLiteral("NODELETE")});
    QLookup = new data::Query(this);
    QLookup->setObjectName(QStringLiteral("QLookup"));
    QLookup->setAutoCalcFields(false);
    QLookup->setUnidirectional(true);
    ABMLookup = new data::UpdateSql(this);
    ABMLookup->setModifySql({QStringLiteral("DUMMY QUERY")});
    ABMLookup->setInsertSql({QStringLiteral("DUMMY QUERY")});
    QLookup->setUpdateObject(ABMLookup);
    Source = new TDEDataSource(this);
    Source->setObjectName(QStringLiteral("Source"));
    Source->setDataset(Query);
    LookupSource = new TDEDataSource(this);
    LookupSource->setObjectName(QStringLiteral("LookupSource"));
    LookupSource->setDataset(QLookup);

    Actions = new ui::ActionList(this);
    Actions->setObjectName(QStringLiteral("Actions"));
    using Op = ui::DatasetAction::Operation;
    ABorrar = datasetAction(Op::Delete, "ABorrar", QStringLiteral("&Borrar"),
                            QStringLiteral("Eliminar el elemento actual"), 2,
                            QKeySequence(Qt::CTRL | Qt::Key_B), Source, Actions);
    AModificar = datasetAction(Op::Edit, "AModificar", QStringLiteral("&Modificar"),
                               QStringLiteral("Modificar el elemento actual"), 1,
                               QKeySequence(Qt::CTRL | Qt::Key_M), Source, Actions);
    AAgregar = datasetAction(Op::Insert, "AAgregar", QStringLiteral("&Agregar"),
                             QStringLiteral("Agregar un nuevo elemento"), 0,
                             QKeySequence(Qt::CTRL | Qt::Key_A), Source, Actions);
    AAceptar = datasetAction(Op::Post, "AAceptar", QStringLiteral("&Aceptar"),
                             QStringLiteral("Confirmar los cambios"), 3,
                             QKeySequence(Qt::CTRL | Qt::Key_F4), Source, Actions);
    AAceptar->setSecondaryShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_A)});
    AAceptar->setEnabled(false);
    ACancelar = datasetAction(Op::Cancel, "ACancelar", QStringLiteral("&Cancelar"),
                              QStringLiteral("Deshacer los cambios"), 4,
                              QKeySequence(Qt::CTRL | Qt::Key_F5), Source, Actions);
    ACancelar->setSecondaryShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_C)});
    ACancelar->setEnabled(false);
    AOrdenar = new ui::Action(QStringLiteral("&Ordenar"), Actions);
    AOrdenar->setObjectName(QStringLiteral("AOrdenar"));
    AOrdenar->setHint(QStringLiteral("Campos por los cuales pueden ordenarse los datos"));
    AOrdenar->setImageIndex(5);
    AOrdenar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    Actions->addAction(AOrdenar);
    AImprimir = new ui::Action(QStringLiteral("&Imprimir"), Actions);
    AImprimir->setObjectName(QStringLiteral("AImprimir"));
    AImprimir->setImageIndex(6);
    AImprimir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    AImprimir->setSecondaryShortcuts({QKeySequence(Qt::CTRL | Qt::Key_I)});
    AImprimir->setVisible(false);
    Actions->addAction(AImprimir);

    Query->beforePost = [this](Dataset &ds) { QueryBeforePost(ds); };
    Query->afterPost = [this](Dataset &ds) { QueryAfterPost(ds); };
    Query->beforeDelete = [this](Dataset &ds) { QueryBeforeDelete(ds); };
    Query->afterDelete = [this](Dataset &ds) { QueryAfterDelete(ds); };
    Query->afterCancel = [this](Dataset &ds) { QueryAfterCancel(ds); };
    Query->afterInsert = [this](Dataset &ds) { QueryAfterInsert(ds); };
    Query->afterEdit = [this](Dataset &ds) { QueryAfterEdit(ds); };
    Query->afterOpen = [this](Dataset &ds) { QueryAfterOpen(ds); };
    Query->beforeClose = [this](Dataset &ds) { QueryBeforeClose(ds); };
    Query->onUpdateRecord = [this](Dataset &ds, data::UpdateKind kind, data::UpdateAction &action) {
        QueryUpdateRecord(ds, kind, action);
    };
    Query->onUpdateError = [this](Dataset &ds, const std::exception &e, data::UpdateKind kind,
                                  data::UpdateAction &action) {
        QueryUpdateError(ds, e, kind, action);
    };
    // Nothing of the lookup query is ever written.
    QLookup->onUpdateRecord = [](Dataset &, data::UpdateKind, data::UpdateAction &action) {
        action = data::UpdateAction::Skip;
    };
    connect(Source, &data::DataSource::stateChanged, this, &TDataEntity::SourceStateChange);

    Query->beforeOpen = [this](Dataset &) { buildSortGroups(); };
    Actions->onUpdate = [this](ui::Action &action, bool &handled) {
        ActionsUpdate(action, handled);
    };
    for (ui::DatasetAction *a : {AAgregar, AModificar, ABorrar, AAceptar})
        a->onUpdate = [this](ui::Action &action) { action.setEnabled(ActionUpdate(&action)); };
    AOrdenar->onUpdate = [this](ui::Action &) { AOrdenarUpdate(); };
}

TDataEntity::~TDataEntity()
{
    // The preferences are saved into the store before it goes.
    try {
        SetPrefSave(nullptr);
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("TDataEntity"), QString::fromUtf8(e.what()));
    }
    freeLookups();
    // The components go while the entity is still whole: the actions first (their update handlers
    // read the entity), then the datasets, with no handler left to call back into a half-freed
    // entity.
    delete Actions;
    Actions = nullptr;
    for (data::Query *q : {Query, QLookup}) {
        q->beforeOpen = q->afterOpen = q->beforeClose = q->afterClose = nullptr;
        q->beforeInsert = q->afterInsert = q->beforeEdit = q->afterEdit = nullptr;
        q->beforePost = q->afterPost = q->beforeCancel = q->afterCancel = nullptr;
        q->beforeDelete = q->afterDelete = q->beforeScroll = q->afterScroll = nullptr;
        q->onNewRecord = q->onCalcFields = nullptr;
        q->onUpdateRecord = nullptr;
        q->onUpdateError = nullptr;
    }
    disconnect(Source, nullptr, this, nullptr);
    // Freed by other hands than the broker's: no list of the pool may keep naming it. A worker's
    // instance is never in the pool, and the pool is not the worker's to touch.
    if (!IsBrokerThread())
        return;
    if (TEntityBroker *broker = CurrentEntityBroker())
        broker->forgetEntity(this);
}

void TDataEntity::initialize()
{
    if (FInitialized)
        return;
    // One stable component name per class (its preference section), the same for every instance.
    QString name = QString::fromLatin1(entityClass().metaObject()->className());
    if (name.startsWith('T') && name.size() > 1 && name[1].isUpper())
        name.remove(0, 1);
    setObjectName(name);
    Query->setObjectName(name);
    DataModuleCreate();
    const int lookups = entityClass().LookupCount();
    for (int i = 0; i < lookups; ++i)
        FLookups.append(NewLookupData());
    FInitialized = true;
}

void TDataEntity::DataModuleCreate()
{
    SetReadOnly(readOnlyRule());
}

bool TDataEntity::readOnlyRule() const
{
    return ABMObject->insertSql().join('\n').trimmed() == QLatin1String("NOINSERT") &&
           ABMObject->modifySql().join('\n').trimmed() == QLatin1String("NOUPDATE") &&
           ABMObject->deleteSql().join('\n').trimmed() == QLatin1String("NODELETE");
}

void TDataEntity::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    Query->setUpdateObject(Value ? nullptr : ABMObject);
}

void TDataEntity::SetDataBase(db::Database *DataBase, db::Transaction *Transaction)
{
    Query->setDatabase(DataBase, Transaction);
    QLookup->setDatabase(DataBase, Transaction);
}

// ---------------------------------------------------------------- opening

bool TDataEntity::GetActive() const
{
    return Query->isActive();
}

void TDataEntity::Open()
{
    // Reopening runs the statement already prepared again.
    const data::Query::Reopening reopening(Query);
    if (Query->isActive())
        Query->close();
    SetReadOnly(readOnlyRule());
    try {
        Query->open();
        return;
    } catch (const db::DatabaseError &) {
        // Only the database's own errors lead to the table checks; the first error stands when
        // the table is there as it should be. A worker's instance asks for no table: the broker
        // is the GUI thread's, which checked every class's table before any worker ran.
        if (!IsBrokerThread())
            throw;
        if (!TableExists()) {
            EntityBroker()->CreateTable(this);
        } else if (TableDifferent()) {
            EntityBroker()->AlterTable(this);
        } else {
            throw;
        }
    }
    Query->open();
}

void TDataEntity::Close()
{
    Query->close();
}

bool TDataEntity::TableExists()
{
    return true;
}

bool TDataEntity::TableDifferent()
{
    return false;
}

void TDataEntity::CreateTable()
{
    if (OnCreateTable) {
        const TNotifyEvent handler = OnCreateTable;
        handler(this);
    }
}

void TDataEntity::AlterTable()
{
    if (OnAlterTable) {
        const TNotifyEvent handler = OnAlterTable;
        handler(this);
    }
}

// ---------------------------------------------------------------- the cached-update cycle

void TDataEntity::QueryBeforePost(Dataset &DataSet)
{
    for (data::Field *field : DataSet.fields())
        if (!ValidFieldContent(field, true))
            throw data::Abort();
}

namespace {

const QString RS_NO_PUDO_APPLYUPDATES = QStringLiteral("No se pudo realizar el cambio");
const QString RS_REGISTRO_CAMBIADO =
    QStringLiteral("El registro fue modificado o eliminado por otro usuario");
const QString RS_OTRO_USUARIO_MODIFICANDO =
    QStringLiteral("Otro usuario está modificando este elemento; intente nuevamente");

// Why a change could not be written, in the words the user is shown. ByOther tells a cause that
// lies with another user: the row changed or went since it was read, or another transaction
// holds it.
// A worker job never waits on a person: what the GUI thread shows in a message box goes to the
// error log there, and the job learns of the failure through lastChangeFailed.
void avisarFallo(const QString &Clase, const QString &Texto)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        sys::logFailure(Clase, Texto);
        return;
    }
    ShowMessage(Texto);
}

QString changeFailureCause(const std::exception &E, bool &ByOther)
{
    ByOther = false;
    if (const auto *rows = dynamic_cast<const data::RowCountError *>(&E)) {
        ByOther = rows->rows() == 0;
        return rows->message();
    }
    if (const auto *database = dynamic_cast<const db::DatabaseError *>(&E)) {
        if (database->isConflict()) {
            ByOther = true;
            return RS_OTRO_USUARIO_MODIFICANDO;
        }
        return database->message();
    }
    if (const auto *client = dynamic_cast<const db::Error *>(&E))
        return client->message();
    if (const auto *dataError = dynamic_cast<const data::DataError *>(&E))
        return dataError->message();
    if (const auto *entity = dynamic_cast<const EEntityException *>(&E))
        return entity->message();
    return QString::fromUtf8(E.what());
}

} // namespace

bool TDataEntity::applyChange(Dataset &DataSet)
{
    FLastChangeFailed = false;
    FLastChangeError.clear();
    FLastChangeByOther = false;
    auto *query = qobject_cast<data::Query *>(&DataSet);
    if (!safeIs(&DataSet, &data::Query::staticMetaObject) || !query || FReadOnly)
        return true;
    db::Transaction *transaction = query->transaction();
    try {
        if (!transaction)
            throw data::DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
        transaction->ensureActive();
        query->applyUpdates();
        if (FCommUpd)
            transaction->commitRetaining();
        query->commitUpdates();
        return true;
    } catch (const std::exception &e) {
        FLastChangeFailed = true;
        // The update-error handler already told the user why an aborted apply failed; a failure
        // that did not pass through it (the commit's, for one) is told here.
        if (!dynamic_cast<const data::Abort *>(&e)) {
            FLastChangeError = changeFailureCause(e, FLastChangeByOther);
            avisarFallo(clase(), RS_NO_PUDO_APPLYUPDATES + u'\n' + FLastChangeError);
        } else if (FLastChangeError.isEmpty()) {
            FLastChangeError = RS_NO_PUDO_APPLYUPDATES;
        }
        try {
            if (FCommUpd && transaction)
                transaction->rollbackRetaining();
        } catch (const std::exception &rollback) {
            sys::logFailure(clase(), QString::fromUtf8(rollback.what()));
        }
        query->cancelUpdates();
        // What the user was looking at is no longer what is stored: show the stored row (or its
        // absence) before the user tries again.
        if (FLastChangeByOther) {
            try {
                EntityChanged();
            } catch (const std::exception &reload) {
                sys::logFailure(clase(), QString::fromUtf8(reload.what()));
            }
        }
        emit changeFailed(FLastChangeError);
        return false;
    }
}

void TDataEntity::QueryAfterPost(Dataset &DataSet)
{
    const bool stored = applyChange(DataSet) && !FLastChangeFailed && !FReadOnly &&
                        qobject_cast<data::Query *>(&DataSet);
    FInvalids.clear();
    DoEntityChanged();
    if (FShowingLookups && LookupSource->dataset() != &DataSet && LookupSource->dataset()) {
        LookupSource->dataset()->cancelUpdates();
        // The descriptions of the row as it is stored, at once: the lookup row the change began
        // with knew only what was typed (not who entered a new row, for one).
        if (stored && LookupSource->dataset() == QLookup && QLookup->isActive() &&
            DataSet.isActive() && !DataSet.isEmpty()) {
            QLookup->close();
            QLookup->open();
        }
    }
}

void TDataEntity::QueryBeforeDelete(Dataset &DataSet)
{
    const QVariantList asked = DataSet.bookmark().key;
    if (MessageDlg(QStringLiteral("¿Desea eliminar permanentemente el elemento?"), mtWarning,
                   mbYes | mbNo) != mrYes)
        throw data::Abort();
    // While the box was open the list may have been read again (another desk's change heard, a
    // watch's reload): the row asked about is gone or the cursor stands on another one. Nothing
    // goes; the user is told as for a row another user deleted, and sees the stored rows.
    if (DataSet.isActive() && !DataSet.isEmpty() && DataSet.bookmark().key == asked)
        return;
    FLastChangeFailed = true;
    FLastChangeByOther = true;
    FLastChangeError = RS_REGISTRO_CAMBIADO;
    avisarFallo(clase(), RS_NO_PUDO_APPLYUPDATES + u'\n' + FLastChangeError);
    try {
        EntityChanged();
    } catch (const std::exception &reload) {
        sys::logFailure(clase(), QString::fromUtf8(reload.what()));
    }
    emit changeFailed(FLastChangeError);
    throw data::Abort();
}

void TDataEntity::QueryAfterDelete(Dataset &DataSet)
{
    if (applyChange(DataSet) && DataSet.isEmpty() && !FReadOnly) {
        DataSet.close();
        DataSet.open();
    }
    DoEntityChanged();
}

void TDataEntity::QueryAfterCancel(Dataset &DataSet)
{
    if (!FReadOnly)
        DataSet.cancelUpdates();
    FInvalids.clear();
    if (FShowingLookups)
        QLookup->cancelUpdates();
}

void TDataEntity::focusFirstField(Dataset &DataSet)
{
    if (FSegundoPlano || DataSet.fieldCount() == 0)
        return;
    DataSet.field(0)->focusInControl();
}

void TDataEntity::QueryAfterInsert(Dataset &DataSet)
{
    focusFirstField(DataSet);
    // The descriptions of the new row's codes are written as the codes are: the lookup row is
    // new before the filter's values go in.
    if (FShowingLookups && QLookup->isActive())
        QLookup->insert();
    for (const auto &entry : FCurrentFilters) {
        data::Field *field = DataSet.findField(entry.first);
        if (!field)
            continue;
        try {
            field->setValue(entry.second);
        } catch (const data::DataError &e) {
            // A filter value that does not fit the field is no default; the record starts empty
            // there.
            sys::logFailure(clase(), e.message());
        }
    }
}

void TDataEntity::QueryAfterEdit(Dataset &DataSet)
{
    focusFirstField(DataSet);
    if (FShowingLookups && QLookup->isActive())
        QLookup->edit();
}

void TDataEntity::QueryAfterOpen(Dataset &)
{
    if (FShowingLookups && QLookup->hasDatabase())
        QLookup->open();
}

void TDataEntity::QueryBeforeClose(Dataset &)
{
    QLookup->close();
}

void TDataEntity::QueryUpdateRecord(Dataset &, data::UpdateKind UpdateKind,
                                    data::UpdateAction &UpdateAction)
{
    ABMObject->apply(UpdateKind);
    UpdateAction = data::UpdateAction::Applied;
}

void TDataEntity::QueryUpdateError(Dataset &, const std::exception &E, data::UpdateKind,
                                   data::UpdateAction &UpdateAction)
{
    FLastChangeError = changeFailureCause(E, FLastChangeByOther);
    avisarFallo(clase(), RS_NO_PUDO_APPLYUPDATES + u'\n' + FLastChangeError);
    UpdateAction = data::UpdateAction::Abort;
}

void TDataEntity::SourceStateChange()
{
    if (OnDataSetChange) {
        const TNotifyEvent handler = OnDataSetChange;
        handler(this);
    }
}

// ---------------------------------------------------------------- pooled copies

void TDataEntity::EntityChanged()
{
    if (FSegundoPlano)
        return;
    if (Query->isActive() && Query->state() == data::DatasetState::Browse) {
        // Back to the same record after the reload.
        const data::Bookmark position = Query->bookmark();
        data::ControlsDisabled hold(Query);
        Open();
        Query->gotoBookmark(position);
    }
    if (OnEntityChanged) {
        const TNotifyEvent handler = OnEntityChanged;
        handler(this);
    }
}

void TDataEntity::DoEntityChanged()
{
    NotifyEntityChanged(this);
}

void TDataEntity::CleanCalculatedFields()
{
    if (FCalcCleaned)
        return;
    freeLookups();
    auto clean = [](data::Dataset *ds) {
        const auto &fields = ds->fields();
        for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
            data::Field *f = *it;
            if (f->kind() == data::FieldKind::Data)
                continue;
            f->setVisible(false);
            f->setKind(data::FieldKind::Calculated);
            f->onChange = nullptr;
            f->onValidate = nullptr;
        }
        ds->setAutoCalcFields(false);
        ds->onCalcFields = nullptr;
    };
    clean(Query);
    if (LookupSource->dataset() && LookupSource->dataset() != Query)
        clean(LookupSource->dataset());
    FCalcCleaned = true;
}

void TDataEntity::CleanUp() {}

bool TDataEntity::IsSuitableLookup(TDataEntity *)
{
    return true;
}

void TDataEntity::SetPrefSave(IPrefStore *Store)
{
    if (FPrefStore)
        SavePrefs();
    FPrefStore = Store;
    if (FPrefStore)
        LoadPrefs();
}

// ---------------------------------------------------------------- class membership

bool safeIs(const QObject *Obj, const char *ClassName)
{
    if (!Obj)
        return true;
    for (const QMetaObject *m = Obj->metaObject(); m; m = m->superClass())
        if (qstrcmp(m->className(), ClassName) == 0)
            return true;
    return false;
}

bool safeIs(const QObject *Obj, const QMetaObject *AClass)
{
    return safeIs(Obj, AClass ? AClass->className() : "");
}
