#pragma once

// Internal: the state behind a Statement.
#include "platform/db/Internal_p.h"
#include "platform/db/NamedParameters.h"

#include <QHash>
#include <functional>
#include <vector>

namespace tolvana::db {

// An XSQLDA with its buffers.
struct SqlArea
{
    XSQLDA *area = nullptr;
    std::vector<std::vector<char>> buffers;
    std::vector<short> indicators;

    SqlArea() = default;
    SqlArea(const SqlArea &) = delete;
    SqlArea &operator=(const SqlArea &) = delete;
    ~SqlArea();
    void allocate(int count);
    int count() const { return area ? area->sqld : 0; }
    XSQLVAR &var(int i) { return area->sqlvar[i]; }
    const XSQLVAR &var(int i) const { return area->sqlvar[i]; }
};

// The type an input parameter was described with, before a value overrides it.
struct ParameterSlot
{
    short sqltype = 0;
    short sqlscale = 0;
    short sqlsubtype = 0;
    short sqllen = 0;
    QByteArray text;   // an override sent as text, or a blob's content
    bool blob = false; // the content goes into a new blob at execution
    bool blobPending = false;
};

struct Statement::Private
{
    Database::Private *db = nullptr;
    Transaction::Private *tr = nullptr;
    isc_stmt_handle handle = 0;
    QString sql;
    Type type = Type::Unknown;
    bool prepared = false;
    bool cursorOpen = false;
    bool singletonRow = false; // an executed procedure's output waits to be fetched once
    bool onRow = false;

    SqlArea in;
    SqlArea out;
    std::vector<ParameterSlot> params;
    QHash<QString, QVector<int>> parameterPositions;
    QStringList parameterOrder;
    std::vector<ColumnInfo> columns;
    std::function<void()> beforeTransactionEnds;

    void releaseHandle();
    void cursorClosedByServer();
    // The columns, the parameters (only asked for when the text may hold a marker) and the type.
    void describe(bool mayHaveParameters);
    void setSlot(int index, const QVariant &value);
    void writeBlobs();
    QVariant read(int index) const;
    QByteArray readBlob(ISC_QUAD id) const;
    isc_db_handle *dbHandle() const;
    isc_tr_handle *trHandle() const;
};

} // namespace tolvana::db
