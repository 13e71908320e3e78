#include "shell/config/QDatabase.h"

#include "entity/DataEntity.h"
#include "entity/DataEntityClass.h"
#include "entity/Dialogo.h"
#include "entity/EntityTypes.h"
#include "modules/resguardos/engine/RestoreSwap.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/Query.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/WindowRegistry.h"
#include "visual/window/DEBaseForm.h"

#include <QPointer>
#include <QWidget>
#include <exception>

namespace {

const QString RS_INVALID_USER =
    QStringLiteral("El usuario especificado no es válido para acceder a la base de datos");
const QString RS_DB_CREATE_ERROR = QStringLiteral("Error al crear la base de datos: %1");
const QString kContext = QStringLiteral("TDataBase");

// The user tables, views left out. In name order, so that the table tested is the same at every
// connection.
const QString kDBTables = QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS \n"
                                         "WHERE RDB$SYSTEM_FLAG=0 \n"
                                         "AND RDB$VIEW_BLR IS NULL\n"
                                         "ORDER BY RDB$RELATION_NAME");

QPointer<TDataBase> &current()
{
    static QPointer<TDataBase> module;
    return module;
}

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

TDataBase *DataBase()
{
    return current().data();
}

TDataBase::TDataBase(QObject *Owner) : TEntityDataBase(Owner)
{
    setObjectName(QStringLiteral("DataBase"));
    current() = this;
}

TDataBase::~TDataBase() = default;

void TDataBase::DataBaseNotFound() {}

void TDataBase::openConnection()
{
    const QString text = tolvana::resguardos::recoveryMessage(
        tolvana::resguardos::recoverInterruptedRestore(MainDatabase()->name()));
    if (!text.isEmpty())
        MessageDlg(text, mtWarning, mbOK);
    TEntityDataBase::openConnection();
}

QString TDataBase::accessStatement(const QString &RelationName)
{
    // The system table pads the name with blanks; quoted, a name in mixed case or with blanks
    // inside is the table's own. One row proves the privilege without reading the whole table;
    // the count around it makes the engine check the privilege, which a bare "SELECT FIRST 1 1"
    // does not.
    return QStringLiteral("SELECT COUNT(*) FROM \n(SELECT FIRST 1 1 AS X FROM ") +
           quotedIdentifier(RelationName.trimmed()) + u')';
}

bool TDataBase::CheckUserAccess()
{
    if (MainDatabase()->parameters().user.isEmpty())
        return false;
    try {
        MainTransaction()->ensureActive();
        QString table;
        {
            tolvana::db::Statement tables(*MainDatabase(), *MainTransaction());
            tables.prepare(kDBTables);
            tables.execute();
            if (tables.fetch())
                table = tables.value(0).toString();
        }
        if (!table.isEmpty()) {
            tolvana::db::Statement access(*MainDatabase(), *MainTransaction());
            access.prepare(accessStatement(table));
            access.execute();
            access.fetch();
        }
        return true;
    } catch (const std::exception &) {
        tolvana::sys::logFailure(kContext, tolvana::data::currentRefusal().message);
        ShowMessage(RS_INVALID_USER);
        MainDatabase()->close();
        if (!GetDBData(false))
            throw;
        return false;
    }
}

void TDataBase::ChangeDataBase(const QString &NewDB)
{
    TEntityDataBase::ChangeDataBase(NewDB);
    if (!MainDatabase()->isOpen())
        return;
    for (QWidget *window : tolvana::ui::windowsInheriting("TDEBaseForm")) {
        if (!window->isVisible())
            continue;
        try {
            TDataEntity *entity = static_cast<TDEBaseForm *>(window)->DataEntity();
            if (!entity || !entity->Source)
                continue;
            tolvana::data::Dataset *dataset = entity->Source->dataset();
            if (dataset && !dataset->isActive())
                dataset->open();
        } catch (const std::exception &) {
            // The window shows its data closed; the others are still opened.
            tolvana::sys::logFailure(kContext, tolvana::data::currentRefusal().message);
        }
    }
}

QList<QStringList> TDataBase::creationBatches(const QStringList &Lines)
{
    QList<QStringList> batches(2);
    QString text;
    qsizetype line = 0;
    for (int batch = 0; batch < 2; ++batch) {
        for (; line < Lines.size() && !Lines.at(line).isEmpty(); ++line) {
            text += text.isEmpty() ? Lines.at(line) : u'\n' + Lines.at(line);
            if (Lines.at(line).contains(u';')) {
                batches[batch] << text;
                text.clear();
            }
        }
        ++line; // the empty line that ended the batch
    }
    return batches;
}

void TDataBase::CreateTable(QObject *Sender)
{
    try {
        if (!Sender || !safeIs(Sender, "TDataEntity"))
            throw EEntityException(QStringLiteral("No es TDataEntity"));
        // The statements kept prepared for the start-up's second look must not stand in the way
        // of the new table's references.
        tolvana::data::Query::KeepingPrepared::release();
        MainTransaction()->ensureActive();
        QStringList lines;
        static_cast<TDataEntity *>(Sender)->entityClass().getCreateSQL(lines);
        if (lines.isEmpty())
            return;
        for (const QStringList &batch : creationBatches(lines)) {
            try {
                for (const QString &statement : batch)
                    tolvana::db::Statement::executeImmediate(*MainDatabase(), *MainTransaction(),
                                                             statement);
                MainTransaction()->commitRetaining();
            } catch (...) {
                // Half a batch must not be committed later by someone else's commit.
                if (MainTransaction()->isActive())
                    MainTransaction()->rollbackRetaining();
                throw;
            }
        }
    } catch (const std::exception &) {
        MessageDlg(RS_DB_CREATE_ERROR.arg(tolvana::data::currentRefusal().message), mtError, mbOK);
    }
}
