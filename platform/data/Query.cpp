#include "platform/data/Query.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/db/Statement.h"
#include "platform/db/StatementPrivate.h"
#include "platform/db/Transaction.h"

namespace tolvana::data {

Query::Query(QObject *parent)
    : Dataset(parent)
{
}

Query::~Query()
{
    m_destroying = true;
    disconnect(m_masterConnection);
    try {
        close();
    } catch (...) {
        // Closing runs user handlers; nothing can be done about their failure while going away.
    }
}

void Query::setDatabase(db::Database *database, db::Transaction *transaction)
{
    if (isActive())
        close();
    m_database = database;
    m_transaction = transaction;
}

void Query::setSql(const QStringList &lines)
{
    if (isActive())
        close();
    m_sql = lines;
}

void Query::setSqlText(const QString &text)
{
    setSql(text.split('\n'));
}

void Query::setSqlLine(int index, const QString &line)
{
    QStringList lines = m_sql;
    while (lines.size() <= index)
        lines << QString();
    lines[index] = line;
    setSql(lines);
}

QStringList Query::parameterNames() const
{
    QStringList names;
    for (const QString &n : db::parseNamedParameters(sqlText()).positions)
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    return names;
}

void Query::setParameter(const QString &name, const QVariant &value)
{
    m_parameters.insert(name.toUpper(), value);
}

QVariant Query::parameter(const QString &name) const
{
    return m_parameters.value(name.toUpper());
}

void Query::clearParameters()
{
    m_parameters.clear();
}

DataSource *Query::masterSource() const
{
    return m_master.data();
}

void Query::setMasterSource(DataSource *source)
{
    disconnect(m_masterConnection);
    m_master = source;
    if (source)
        m_masterConnection = connect(source, &DataSource::dataChanged, this, [this](Field *field) {
            if (!field)
                masterMoved();
        });
}

void Query::masterMoved()
{
    if (!isActive() || isEditing() || !m_master || !m_master->dataset())
        return;
    // The detail follows the master's row: read again from its first row.
    fetchRows();
    rowsReloaded(Bookmark());
    first();
}

void Query::openData()
{
    if (!m_database || !m_transaction)
        throw DataError(QStringLiteral("%1 no tiene base de datos").arg(objectName()));
    fetchRows();
}

void Query::closeData()
{
    m_origins.clear();
}

void Query::reload()
{
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    const Bookmark position = bookmark();
    fetchRows();
    rowsReloaded(position);
}

Query::ColumnOrigin Query::columnOrigin(const Field *field) const
{
    return m_origins.value(field);
}

void Query::fetchRows()
{
    m_transaction->ensureActive();
    db::Statement st(*m_database, *m_transaction);
    st.prepare(sqlText());
    Dataset *master = m_master ? m_master->dataset() : nullptr;
    for (const QString &name : st.parameterNames()) {
        Field *mf = master && master->isActive() ? master->findField(name) : nullptr;
        st.setParameter(name, mf ? mf->value() : m_parameters.value(name));
    }
    st.execute();

    const int columns = st.columnCount();
    if (fields().empty() || !hasDeclaredFields()) {
        if (fields().empty())
            for (int c = 0; c < columns; ++c) {
                const db::ColumnInfo &info = st.column(c);
                makeFieldForColumn(info.name, info.type,
                                   info.type == db::FieldType::Char || info.type == db::FieldType::VarChar
                                       ? info.size
                                       : 0,
                                   info.scale, false);
            }
    }
    bindSlots();
    // Each column goes to the slot of the field of its name.
    std::vector<int> slotForColumn(static_cast<size_t>(columns), -1);
    m_origins.clear();
    for (int c = 0; c < columns; ++c) {
        const db::ColumnInfo &info = st.column(c);
        Field *f = findField(info.name);
        if (f && f->kind() == FieldKind::Data) {
            slotForColumn[static_cast<size_t>(c)] = slotOf(f);
            // An expression has no table; the engine names the function or operation instead.
            if (!info.relation.isEmpty())
                m_origins.insert(f, {info.relation, info.field});
        }
    }
    for (Field *f : fields())
        if (f->kind() == FieldKind::Data && st.columnIndex(f->fieldName()) < 0)
            throw DataError(QStringLiteral("El campo «%1» no está en la consulta de %2").arg(f->fieldName(), objectName()));

    clearRows();
    // One vector for every row: each row is packed from it, and the slots no column fills (the
    // calculated ones) stay NULL throughout.
    std::vector<QVariant> values(static_cast<size_t>(slotCount()));
    while (st.fetch()) {
        for (int c = 0; c < columns; ++c) {
            const int slot = slotForColumn[static_cast<size_t>(c)];
            if (slot >= 0)
                values[static_cast<size_t>(slot)] = st.value(c);
        }
        appendFetchedRow(values);
    }
}

} // namespace tolvana::data
