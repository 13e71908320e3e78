#include "platform/data/UpdateSql.h"

#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QScopeGuard>

namespace tolvana::data {

UpdateSql::UpdateSql(QObject *parent) : QObject(parent) {}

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
    m_statements.clear();
}

namespace {

// Blob values up to this size travel inside the statement's own message, as text; a longer one
// goes as a blob of its own, which costs the server more round trips.
constexpr qsizetype kInlineBlob = 32765;
// More texts than a dataset's kinds and blob forms ever need: the statements were changed.
constexpr qsizetype kMaxPrepared = 16;

bool isParameterName(const QString &name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$') || c.unicode() > 0x7F)
            return false;
    return true;
}

qsizetype blobSize(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray().size();
    return value.toString().size(); // one byte a character in Windows-1252
}

} // namespace

// The conditions of one run of the row check, and the fields whose read values they take.
struct UpdateSql::Check
{
    QStringList conditions;
    QHash<QString, Field *> parameters;
};

UpdateSql::Check UpdateSql::rowCheckFor(UpdateKind kind, const QString &text)
{
    Check check;
    auto *query = qobject_cast<Query *>(m_dataset.data());
    if (!m_rowCheck || kind == UpdateKind::Insert || !query)
        return check;
    Parsed &parsed = m_parsed[static_cast<int>(kind)];
    if (parsed.text != text) {
        parsed.text = text;
        parsed.statement = WriteStatement::parse(text);
    }
    const WriteStatement &statement = parsed.statement;
    if (!statement.isUnderstood() || statement.isDelete() != (kind == UpdateKind::Delete))
        return check;
    const QStringList setColumns = statement.setColumns();
    for (Field *field : query->fields()) {
        if (field->kind() != FieldKind::Data)
            continue;
        // Only a value read from that very column says what the row held: never an expression,
        // another table's column of the same name, or a field the query did not read.
        const Query::ColumnOrigin origin = query->columnOrigin(field);
        if (origin.relation != statement.table() || origin.column.isEmpty())
            continue;
        if (!statement.isDelete() && !setColumns.contains(origin.column))
            continue;
        const QString parameter = QStringLiteral("OLD_") + field->fieldName().toUpper();
        if (!isParameterName(parameter) || check.parameters.contains(parameter))
            continue;
        QString value = u':' + parameter;
        const db::FieldType type = field->dataType();
        if (type == db::FieldType::BlobText || type == db::FieldType::BlobBinary) {
            // A text blob compared with text or with another text blob ignores trailing blanks;
            // against octets or a binary blob every byte counts.
            value =
                blobSize(field->oldValue()) <= kInlineBlob
                    ? QStringLiteral("CAST(%1 AS VARCHAR(32765) CHARACTER SET OCTETS)").arg(value)
                    : QStringLiteral("CAST(%1 AS BLOB SUB_TYPE BINARY)").arg(value);
        }
        check.conditions << sqlIdentifier(origin.column) + QLatin1String(" IS NOT DISTINCT FROM ") +
                                value;
        check.parameters.insert(parameter, field);
    }
    return check;
}

db::Statement &UpdateSql::statementFor(const QString &text, db::Database &database,
                                       db::Transaction &transaction)
{
    std::shared_ptr<db::Statement> &p = m_statements[text];
    if (!p || p->database() != &database || p->transaction() != &transaction || !p->isPrepared()) {
        if (m_statements.size() > kMaxPrepared) {
            m_statements.clear();
            return statementFor(text, database, transaction);
        }
        p = std::make_shared<db::Statement>(database, transaction);
        auto forget = qScopeGuard([&] { m_statements.remove(text); });
        p->prepare(text);
        forget.dismiss();
    }
    return *p;
}

void UpdateSql::apply(UpdateKind kind)
{
    if (!m_dataset)
        throw DataError(
            QStringLiteral("Las sentencias de actualización no tienen conjunto de datos"));
    const QString text = sql(kind).join('\n').trimmed();
    const QString marker = text.toUpper();
    // An entity that must not write a kind of change says so instead of giving a statement.
    if (marker == QLatin1String("NOINSERT") || marker == QLatin1String("NOUPDATE") ||
        marker == QLatin1String("NODELETE"))
        return;
    if (text.isEmpty())
        throw DataError(QStringLiteral("No hay sentencia para aplicar el cambio en %1")
                            .arg(m_dataset->objectName()));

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

    const Check check = rowCheckFor(kind, text);
    const QString run =
        check.conditions.isEmpty()
            ? text
            : m_parsed[static_cast<int>(kind)].statement.withConditions(text, check.conditions);
    transaction->ensureActive();
    db::Statement &st = statementFor(run, *database, *transaction);
    for (const QString &name : st.parameterNames()) {
        if (Field *f = check.parameters.value(name)) {
            st.setParameter(name, f->oldValue());
            continue;
        }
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
                rows == 0
                    ? QStringLiteral("El registro fue modificado o eliminado por otro usuario")
                    : QStringLiteral("La sentencia cambió %1 registros en lugar de uno").arg(rows),
                rows);
    }
}

} // namespace tolvana::data
