#include "platform/data/UpdateSql.h"
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace tolvana::data {

UpdateSql::UpdateSql(QObject *parent)
    : QObject(parent)
{
}

UpdateSql::~UpdateSql()
{
    if (m_dataset && m_dataset->updateObject() == this)
        m_dataset->setUpdateObject(nullptr);
}

QStringList UpdateSql::sql(UpdateKind kind) const
{
    switch (kind) {
    case UpdateKind::Insert:
        return m_insert;
    case UpdateKind::Modify:
        return m_modify;
    case UpdateKind::Delete:
        return m_delete;
    }
    return {};
}

void UpdateSql::setSql(UpdateKind kind, const QStringList &lines)
{
    switch (kind) {
    case UpdateKind::Insert:
        m_insert = lines;
        break;
    case UpdateKind::Modify:
        m_modify = lines;
        break;
    case UpdateKind::Delete:
        m_delete = lines;
        break;
    }
}

void UpdateSql::setDataset(Dataset *dataset)
{
    m_dataset = dataset;
}

void UpdateSql::setDatabase(db::Database *database, db::Transaction *transaction)
{
    m_database = database;
    m_transaction = transaction;
    for (Prepared &p : m_statements)
        p.statement.reset();
}

void UpdateSql::apply(UpdateKind kind)
{
    if (!m_dataset)
        throw DataError(QStringLiteral("Las sentencias de actualización no tienen conjunto de datos"));
    const QString text = sql(kind).join('\n').trimmed();
    const QString marker = text.toUpper();
    // An entity that must not write a kind of change says so instead of giving a statement.
    if (marker == QLatin1String("NOINSERT") || marker == QLatin1String("NOUPDATE") ||
        marker == QLatin1String("NODELETE"))
        return;
    if (text.isEmpty())
        throw DataError(QStringLiteral("No hay sentencia para aplicar el cambio en %1").arg(m_dataset->objectName()));

    db::Database *database = m_database;
    db::Transaction *transaction = m_transaction;
    if (!database) {
        if (auto *query = qobject_cast<Query *>(m_dataset.data())) {
            database = query->database();
            transaction = query->transaction();
        }
    }
    if (!database || !transaction)
        throw DataError(QStringLiteral("%1 no tiene base de datos").arg(m_dataset->objectName()));

    // Statements are prepared once and kept while their text, database and transaction stay.
    Prepared &p = m_statements[static_cast<int>(kind)];
    if (!p.statement || p.text != text || p.statement->database() != database ||
        p.statement->transaction() != transaction) {
        p.statement = std::make_unique<db::Statement>(*database, *transaction);
        p.text = text;
        p.statement->prepare(text);
    }
    db::Statement &st = *p.statement;
    transaction->ensureActive();
    if (!st.isPrepared())
        st.prepare(text);
    for (const QString &name : st.parameterNames()) {
        Field *f = m_dataset->findField(name);
        if (f) {
            st.setParameter(name, f->value());
            continue;
        }
        if (name.startsWith(QLatin1String("OLD_"))) {
            f = m_dataset->findField(name.mid(4));
            if (f) {
                st.setParameter(name, f->oldValue());
                continue;
            }
        }
        throw DataError(QStringLiteral("El parámetro %1 no corresponde a ningún campo de %2")
                            .arg(name, m_dataset->objectName()));
    }
    st.execute();
    const db::Statement::Type type = st.type();
    if (type == db::Statement::Type::Insert || type == db::Statement::Type::Update ||
        type == db::Statement::Type::Delete) {
        const qint64 rows = st.rowsAffected();
        if (rows != 1)
            throw RowCountError(
                rows == 0 ? QStringLiteral("El registro fue modificado o eliminado por otro usuario")
                          : QStringLiteral("La sentencia cambió %1 registros en lugar de uno").arg(rows),
                rows);
    }
}

} // namespace tolvana::data
