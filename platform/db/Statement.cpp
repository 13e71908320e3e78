/*
 * Runs prepared SQL through Firebird's C API and converts between its raw buffers and QVariant.
 * prepare() turns named parameters into markers, gets a statement handle and lets describe() lay
 * out one buffer per column and per parameter. Values go into the parameter buffers through
 * setSlot(), execute() writes the blobs and runs the statement, and fetch() fills the column
 * buffers that read() decodes. Three flags link these steps: an open cursor, a single row waiting
 * to be fetched, and a current row. Text crosses the boundary as Windows-1252.
 */
#include "platform/db/Statement.h"

#include "platform/db/Statement_p.h"
#include "platform/db/StatusVector_p.h"
#include "platform/db/WallClock.h"
#include "platform/text/Cp1252.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tolvana::db {

namespace {

// In dialect 3 double quotes enclose names, not texts, and DATE holds no time of day. Prepare,
// describe, execute and fetch must all be given the same dialect.
constexpr int kDialect = 3;
constexpr qint64 kJulianDayOfFirebirdEpoch = 2400001; // 17 November 1858

// The lowest bit of sqltype says that the value may be null, and the rest is the type. SQL_LONG is
// 496, so a nullable one arrives as 497 and must be masked before it is compared.
int baseType(const XSQLVAR &v)
{
    return v.sqltype & ~1;
}

// Gives 1 for zero or a negative n. The largest power a qint64 holds is 10^18, which covers the 18
// digits of a scaled 64-bit column.
qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Firebird counts days from its epoch: 17 November 1858 is 0, the next day 1, and earlier dates
// are negative.
ISC_DATE encodeDate(const QDate &date)
{
    return static_cast<ISC_DATE>(date.toJulianDay() - kJulianDayOfFirebirdEpoch);
}

// Firebird counts a time in ten-thousandths of a second, Qt in milliseconds: 00:00:01.500 is 1500
// ms and is sent as 15000.
ISC_TIME encodeTime(const QTime &time)
{
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10;
}

QDate decodeDate(ISC_DATE date)
{
    return QDate::fromJulianDay(static_cast<qint64>(date) + kJulianDayOfFirebirdEpoch);
}

// The division drops what is finer than a millisecond: 15009 becomes 1500 ms.
QTime decodeTime(ISC_TIME time)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10));
}

// A FLOAT column holds a single-precision value: read it as the double nearest to its shortest
// decimal form, so 1.1 reads back as 1.1 and not 1.100000023841858.
double floatToDouble(float f)
{
    char buffer[32];
    // Without a precision, to_chars writes the shortest digits that still identify this float.
    // Neither it nor from_chars looks at the locale, so the decimal separator is a point in both
    // directions.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    double d = f;
    std::from_chars(buffer, result.ptr, d);
    return d;
}

// Scaled numbers travel as plain integers with a negative scale, so the scale must be looked at
// before the type: a SQL_LONG with scale -2 is a Numeric, with scale 0 an Integer. Blobs are text
// only for subtype 1; other subtypes count as binary.
FieldType fieldType(const XSQLVAR &v)
{
    switch (baseType(v)) {
    case SQL_SHORT:
        return v.sqlscale < 0 ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG:
        return v.sqlscale < 0 ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64:
        return v.sqlscale < 0 ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT:
        return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Double;
    case SQL_TEXT:
        return FieldType::Char;
    case SQL_VARYING:
        return FieldType::VarChar;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::Timestamp;
    case SQL_BLOB:
        return v.sqlsubtype == 1 ? FieldType::BlobText : FieldType::BlobBinary;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    default:
        return FieldType::Unknown;
    }
}

// Names in the descriptors carry a length and need not end in a zero byte, so the length has to be
// passed along.
QString latin(const char *s, short len)
{
    return text::fromCp1252(s, len).trimmed();
}

bool isTextValue(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Bool counts as integral, so true bound to an integer column is sent as 1. Floating types are
// left out because setSlot() rounds them on a path of their own.
bool isIntegral(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Being noreturn, it also ends the switch branches of setSlot() that call it last.
[[noreturn]] void badValue(const QString &what)
{
    throw ClientError(QStringLiteral("Valor no válido para el parámetro: %1").arg(what));
}

// A byte array passes through unchanged, so binary data is never re-encoded; other values go
// through their string form to Windows-1252.
QByteArray bytesOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray();
    return text::toCp1252(value.toString());
}

} // namespace

// ---- SqlArea ----

SqlArea::~SqlArea()
{
    std::free(area);
}

// The descriptors sit in the same block as the XSQLDA header, so another count needs a new block.
// The old value buffers go with it, and the caller has to set sqldata and sqlind again before the
// area is used. Even a count of 0 gets one descriptor, since describing needs an area to report
// into. Indicators start at -1, which means null.
void SqlArea::allocate(int count)
{
    const int n = qMax(count, 1);
    std::free(area);
    area = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    area->version = SQLDA_VERSION1;
    area->sqln = static_cast<ISC_SHORT>(n);
    buffers.clear();
    indicators.assign(n, -1);
}

// ---- Statement::Private ----

isc_db_handle *Statement::Private::dbHandle() const
{
    if (!db || !db->handle)
        throw ClientError(QStringLiteral("La base de datos no está abierta"));
    return &db->handle;
}

// The two errors differ on purpose: the first means that no transaction is attached, the second
// that the attached one has no handle at the moment.
isc_tr_handle *Statement::Private::trHandle() const
{
    if (!tr)
        throw ClientError(QStringLiteral("La sentencia no tiene transacción"));
    if (!tr->handle)
        throw ClientError(QStringLiteral("La transacción no está activa"));
    return &tr->handle;
}

// Dropping needs a live connection. If the database is already closed, the handle is only
// forgotten, because the API can no longer be asked to free it. The flags are reset in both cases,
// so fetch() cannot run on a statement that is gone.
void Statement::Private::releaseHandle()
{
    if (handle) {
        ISC_STATUS_ARRAY status;
        if (db && db->handle)
            isc_dsql_free_statement(status, &handle, DSQL_drop);
        handle = 0;
    }
    prepared = false;
    cursorOpen = false;
    singletonRow = false;
    onRow = false;
}

// Resets the row state without a call to the API. The handle and `prepared` stay as they are, so
// the statement can be executed again without a new prepare.
void Statement::Private::cursorClosedByServer()
{
    cursorOpen = false;
    singletonRow = false;
    onRow = false;
}

// Fills the column and parameter areas and the statement type for the handle that prepare() has
// just prepared. Each area is first tried with a single descriptor and enlarged only when that is
// too small. On failure it throws and leaves the cleanup to the guard in prepare().
void Statement::Private::describe(bool mayHaveParameters)
{
    ISC_STATUS_ARRAY status;
    // Output columns.
    out.allocate(1);
    isc_dsql_describe(status, &handle, kDialect, out.area);
    internal::check(status);
    // sqld reports how many columns there are even when they do not fit in the sqln descriptors.
    // With 12 columns the first call gives 12 > 1, and only the second call, into 12 descriptors,
    // describes them all.
    if (out.area->sqld > out.area->sqln) {
        const int n = out.area->sqld;
        out.allocate(n);
        isc_dsql_describe(status, &handle, kDialect, out.area);
        internal::check(status);
    }
    const int columnCount = out.area->sqld;
    out.buffers.resize(columnCount);
    // Sized before the loop takes addresses from it. Resizing the indicators or the buffers later
    // would leave sqlind and sqldata pointing at freed memory.
    out.indicators.assign(qMax(columnCount, 1), 0);
    columns.clear();
    columns.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i) {
        XSQLVAR &v = out.var(i);
        int size = v.sqllen;
        // sqllen leaves out the two-byte length in front of a VARYING value: with sqllen 20 the
        // size is 22, and the buffer, with its 8 spare bytes, 30.
        if (baseType(v) == SQL_VARYING)
            size += 2;
        out.buffers[i].assign(static_cast<size_t>(size) + 8, 0);
        v.sqldata = out.buffers[i].data();
        v.sqlind = &out.indicators[i];
        ColumnInfo c;
        c.name = latin(v.aliasname, v.aliasname_length);
        c.field = latin(v.sqlname, v.sqlname_length);
        c.relation = latin(v.relname, v.relname_length);
        if (c.name.isEmpty())
            c.name = c.field;
        c.type = fieldType(v);
        c.size = v.sqllen;
        // Firebird's scale is a negative exponent, ColumnInfo's a number of decimals: -2 becomes
        // 2.
        c.scale = -v.sqlscale;
        c.nullable = (v.sqltype & 1) != 0;
        columns.push_back(c);
    }

    // Input parameters. A text without a marker has none, and the engine is not asked: describing
    // them costs more than describing the columns.
    in.allocate(1);
    if (mayHaveParameters) {
        isc_dsql_describe_bind(status, &handle, kDialect, in.area);
        internal::check(status);
    }
    if (in.area->sqld > in.area->sqln) {
        const int n = in.area->sqld;
        in.allocate(n);
        isc_dsql_describe_bind(status, &handle, kDialect, in.area);
        internal::check(status);
    }
    const int paramCount = in.area->sqld;
    in.buffers.resize(paramCount);
    in.indicators.assign(qMax(paramCount, 1), -1);
    params.assign(paramCount, ParameterSlot());
    for (int i = 0; i < paramCount; ++i) {
        XSQLVAR &v = in.var(i);
        ParameterSlot &s = params[i];
        // Setting the nullable bit makes the indicator count for each parameter, so a null can be
        // bound even where the server described the value as not null. The slot keeps this
        // described type so that setSlot() can go back to it.
        s.sqltype = static_cast<short>(v.sqltype | 1);
        s.sqlscale = v.sqlscale;
        s.sqlsubtype = v.sqlsubtype;
        s.sqllen = v.sqllen;
        // Room for the widest value we write natively (a timestamp or a 64-bit integer).
        in.buffers[i].assign(static_cast<size_t>(qMax<int>(v.sqllen + 2, 16)), 0);
        v.sqltype = s.sqltype;
        v.sqldata = in.buffers[i].data();
        v.sqlind = &in.indicators[i];
    }

    // Statement type.
    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16] = {};
    isc_dsql_sql_info(status, &handle, sizeof items, items, sizeof buffer, buffer);
    internal::check(status);
    type = Type::Other;
    if (buffer[0] == isc_info_sql_stmt_type) {
        // The answer is an item byte, a two-byte length with the low byte first, then the value in
        // that many bytes. The value therefore starts at offset 3, and isc_vax_integer reads both
        // numbers whatever the byte order of the machine.
        const short len = static_cast<short>(isc_vax_integer(buffer + 1, 2));
        switch (isc_vax_integer(buffer + 3, len)) {
        case isc_info_sql_stmt_select:
            type = Type::Select;
            break;
        case isc_info_sql_stmt_select_for_upd:
            type = Type::SelectForUpdate;
            break;
        case isc_info_sql_stmt_insert:
            type = Type::Insert;
            break;
        case isc_info_sql_stmt_update:
            type = Type::Update;
            break;
        case isc_info_sql_stmt_delete:
            type = Type::Delete;
            break;
        case isc_info_sql_stmt_ddl:
            type = Type::Ddl;
            break;
        case isc_info_sql_stmt_exec_procedure:
            type = Type::ExecProcedure;
            break;
        default:
            type = Type::Other;
            break;
        }
    }
}

// Puts a value into the parameter's buffer, in a form chosen from both the described type and the
// type held by the QVariant. Where the two do not match natively, the descriptor is changed to
// text, a 64-bit integer or a double, and the server converts. The index must be in range; the
// public setters check that.
void Statement::Private::setSlot(int index, const QVariant &value)
{
    XSQLVAR &v = in.var(index);
    ParameterSlot &s = params[index];
    // Start from the described type each time: an earlier value may have overridden it.
    v.sqltype = s.sqltype;
    v.sqlscale = s.sqlscale;
    v.sqlsubtype = s.sqlsubtype;
    v.sqllen = s.sqllen;
    v.sqldata = in.buffers[index].data();
    s.blob = false;
    s.blobPending = false;
    s.text.clear();

    // A null needs only the indicator. The descriptor has already been put back to the described
    // type above, so nothing of an earlier value remains.
    if (!value.isValid() || value.isNull()) {
        in.indicators[index] = -1;
        return;
    }
    in.indicators[index] = 0;
    char *data = in.buffers[index].data();

    // Points the descriptor at the slot's own copy of the bytes instead of the fixed buffer, so
    // the text may be longer than the described length. That copy must stay untouched until
    // execute() has run. The length field is a signed 16-bit number, hence the limit of 32767
    // bytes.
    auto sendAsText = [&](const QByteArray &bytes) {
        s.text = bytes;
        v.sqltype = SQL_TEXT | 1;
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        v.sqllen = static_cast<ISC_SHORT>(qMin<qsizetype>(bytes.size(), 32767));
        if (bytes.size() > 32767)
            badValue(QStringLiteral("texto demasiado largo"));
        v.sqldata = s.text.data();
    };
    // Sent as 64 bits even for a smaller column; the server converts it and checks the range. The
    // 8 bytes fit because describe() gives each parameter at least 16.
    auto sendInt64 = [&](qint64 n, short scale) {
        v.sqltype = SQL_INT64 | 1;
        v.sqlscale = scale;
        v.sqllen = sizeof(ISC_INT64);
        std::memcpy(data, &n, sizeof n);
    };
    auto sendDouble = [&](double d) {
        v.sqltype = SQL_DOUBLE | 1;
        v.sqlscale = 0;
        v.sqllen = sizeof(double);
        std::memcpy(data, &d, sizeof d);
    };

    const int id = value.metaType().id();
    switch (s.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        // 17 significant digits are enough to get the same double back, at the price of a longer
        // text: 0.1 is sent as 0.10000000000000001.
        if (id == QMetaType::Double || id == QMetaType::Float)
            sendAsText(QByteArray::number(value.toDouble(), 'g', 17));
        else if (id == QMetaType::QDate)
            sendAsText(value.toDate().toString(Qt::ISODate).toLatin1());
        else if (id == QMetaType::QDateTime)
            sendAsText(
                wallClockOf(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
        else
            sendAsText(bytesOf(value));
        return;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Text goes to the server as it is, which parses it, so decimals typed by a user do not
        // pass through a double. Blanks around it are removed first.
        if (isTextValue(value)) {
            sendAsText(bytesOf(value).trimmed());
            return;
        }
        if (isIntegral(value)) {
            bool ok = false;
            // An unsigned value above the qint64 range cannot be trusted to convert, so `ok` is
            // checked before the number is used.
            const qint64 n = value.toLongLong(&ok);
            if (!ok)
                badValue(value.toString());
            if (s.sqlscale == 0) {
                sendInt64(n, 0);
            } else {
                // With scale -2 the factor is 100, so 15 is sent as 1500 with scale -2. Comparing
                // with the limits divided by the factor finds an overflow before the
                // multiplication, where it would be undefined behaviour.
                const qint64 factor = pow10(-s.sqlscale);
                if (n > std::numeric_limits<qint64>::max() / factor ||
                    n < std::numeric_limits<qint64>::min() / factor)
                    badValue(value.toString());
                sendInt64(n * factor, s.sqlscale);
            }
            return;
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                badValue(value.toString());
            // Rounding removes the binary noise of the product: 1.1 * 100 is 110.00000000000001
            // and is sent as 110 with scale -2. With scale 0 the factor is 1, so 2.5 becomes 3.
            const double scaled = std::round(d * static_cast<double>(pow10(-s.sqlscale)));
            // Kept a little below 2^63 (about 9.22e18), because casting a larger double to qint64
            // is undefined.
            if (std::fabs(scaled) >= 9.2e18)
                badValue(value.toString());
            sendInt64(static_cast<qint64>(scaled), s.sqlscale);
            return;
        }
        badValue(value.toString());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        if (isTextValue(value)) {
            sendAsText(bytesOf(value).trimmed());
            return;
        } else {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                badValue(value.toString());
            sendDouble(d);
        }
        return;
    case SQL_TYPE_DATE:
        if (id == QMetaType::QDate || id == QMetaType::QDateTime) {
            // A date and time bound to a DATE gives its date part; the time is dropped.
            const QDate date = id == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            if (!date.isValid())
                badValue(QStringLiteral("fecha"));
            const ISC_DATE encoded = encodeDate(date);
            std::memcpy(data, &encoded, sizeof encoded);
            return;
        }
        sendAsText(bytesOf(value).trimmed());
        return;
    case SQL_TYPE_TIME:
        if (id == QMetaType::QTime || id == QMetaType::QDateTime) {
            // The counterpart for TIME: of a date and time only the time of day is sent.
            const QTime time = id == QMetaType::QTime ? value.toTime() : value.toDateTime().time();
            if (!time.isValid())
                badValue(QStringLiteral("hora"));
            const ISC_TIME encoded = encodeTime(time);
            std::memcpy(data, &encoded, sizeof encoded);
            return;
        }
        sendAsText(bytesOf(value).trimmed());
        return;
    case SQL_TIMESTAMP:
        if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
            // The reading itself, never a moment: a date is midnight even where the zone skips it.
            const QDateTime dt = wallClockOf(value);
            if (!dt.isValid())
                badValue(QStringLiteral("fecha y hora"));
            ISC_TIMESTAMP ts;
            // A timestamp is the two encodings side by side: days since the epoch, then
            // ten-thousandths of a second since midnight.
            ts.timestamp_date = encodeDate(dt.date());
            ts.timestamp_time = encodeTime(dt.time());
            std::memcpy(data, &ts, sizeof ts);
            return;
        }
        sendAsText(bytesOf(value).trimmed());
        return;
    case SQL_BOOLEAN:
        if (isTextValue(value)) {
            sendAsText(bytesOf(value).trimmed());
            return;
        }
        data[0] = value.toBool() ? 1 : 0;
        return;
    case SQL_BLOB:
        // Only the bytes are kept here. The blob itself can be created only inside a transaction,
        // so writeBlobs() does that when the statement is executed.
        s.text = bytesOf(value);
        s.blob = true;
        s.blobPending = true;
        return;
    default:
        // A parameter whose type the server could not tell ("? IS NULL"): send it as text.
        sendAsText(bytesOf(value));
        return;
    }
}

// Creates a server blob for each blob parameter that is not null and puts its id where the
// parameter's value is expected. It runs on every execute(), so a parameter left unchanged between
// two executions gets a new blob each time. Empty content creates an empty blob, which is not the
// same as null.
void Statement::Private::writeBlobs()
{
    for (size_t i = 0; i < params.size(); ++i) {
        ParameterSlot &s = params[i];
        if (!s.blob || in.indicators[i] < 0)
            continue;
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        ISC_QUAD id;
        isc_create_blob2(status, dbHandle(), trHandle(), &blob, &id, 0, nullptr);
        internal::check(status);
        const char *p = s.text.constData();
        qsizetype left = s.text.size();
        while (left > 0) {
            // A segment's length is an unsigned 16-bit number, so larger content is cut up: 70000
            // bytes go as 32768, 32768 and 4464.
            const unsigned short chunk = static_cast<unsigned short>(qMin<qsizetype>(left, 32768));
            isc_put_segment(status, &blob, chunk, p);
            if (internal::failed(status)) {
                // The error is built before the cleanup, and the cancel call has its own status
                // array, so the cause of the failure is not overwritten. Cancelling discards the
                // unfinished blob.
                const DatabaseError error = internal::makeError(status);
                ISC_STATUS_ARRAY ignored;
                isc_cancel_blob(ignored, &blob);
                throw error;
            }
            p += chunk;
            left -= chunk;
        }
        isc_close_blob(status, &blob);
        internal::check(status);
        // The id is bound only after the blob has been closed without error. It takes 8 bytes of
        // the parameter's buffer.
        std::memcpy(in.buffers[i].data(), &id, sizeof id);
        in.var(static_cast<int>(i)).sqldata = in.buffers[i].data();
    }
}

// Opens the blob in the statement's current transaction and reads it whole into memory, so that
// transaction must be active.
QByteArray Statement::Private::readBlob(ISC_QUAD id) const
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, dbHandle(), trHandle(), &blob, &id, 0, nullptr);
    internal::check(status);
    QByteArray result;
    char buffer[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
        if (rc == isc_segstr_eof)
            break;
        // isc_segment is no failure: the segment was longer than the buffer, and the next call
        // brings the rest. Both that case and a complete segment append the `got` bytes received.
        if (rc != 0 && rc != isc_segment) {
            const DatabaseError error = internal::makeError(status);
            ISC_STATUS_ARRAY ignored;
            isc_close_blob(ignored, &blob);
            throw error;
        }
        result.append(buffer, got);
    }
    isc_close_blob(status, &blob);
    return result;
}

// Decodes a column of the current row from the buffer that the last fetch filled. Null gives an
// invalid QVariant. Values are copied out with memcpy because the buffers are plain bytes with no
// type of their own.
QVariant Statement::Private::read(int index) const
{
    if (index < 0 || index >= out.count())
        throw ClientError(QStringLiteral("Columna inexistente: %1").arg(index));
    if (!onRow)
        throw ClientError(QStringLiteral("No hay una fila actual"));
    const XSQLVAR &v = out.var(index);
    if ((v.sqltype & 1) && *v.sqlind < 0)
        return QVariant();
    const char *data = v.sqldata;
    switch (baseType(v)) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 n = 0;
        if (baseType(v) == SQL_SHORT) {
            ISC_SHORT x;
            std::memcpy(&x, data, sizeof x);
            n = x;
        } else if (baseType(v) == SQL_LONG) {
            ISC_LONG x;
            std::memcpy(&x, data, sizeof x);
            n = x;
        } else {
            std::memcpy(&n, data, sizeof n);
        }
        // A stored 1234 with scale -2 reads as 12.34. Scaled columns of all three widths come back
        // as double; unscaled ones as qint64 for BIGINT and int for the smaller two.
        if (v.sqlscale < 0)
            return static_cast<double>(n) / static_cast<double>(pow10(-v.sqlscale));
        if (baseType(v) == SQL_INT64)
            return n;
        return static_cast<int>(n);
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        return floatToDouble(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, data, sizeof d);
        return d;
    }
    case SQL_TEXT:
        // A CHAR is always as long as its column, so the blanks that pad it are part of the
        // result.
        return text::fromCp1252(data, v.sqllen);
    case SQL_VARYING: {
        unsigned short len;
        // The first two bytes hold the actual length, and the text follows them; the rest of the
        // buffer may still hold bytes of a longer earlier row.
        std::memcpy(&len, data, sizeof len);
        return text::fromCp1252(data + 2, len);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, data, sizeof d);
        return decodeDate(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, data, sizeof t);
        return decodeTime(t);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        return wallClock(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return data[0] != 0;
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        // The row holds only the blob's id. The content is fetched from the server at this point,
        // and again on each further read of the column.
        const QByteArray bytes = readBlob(id);
        if (v.sqlsubtype == 1)
            return text::fromCp1252(bytes);
        return bytes;
    }
    default:
        throw ClientError(QStringLiteral("Tipo de columna no soportado: %1").arg(baseType(v)));
    }
}

// ---- Statement ----

Statement::Statement(Database &database, Transaction &transaction) : d(std::make_unique<Private>())
{
    d->db = database.d_func();
    d->db->statements.push_back(d.get());
    d->tr = transaction.d_func();
    d->tr->statements.push_back(d.get());
}

Statement::~Statement()
{
    // The handle is freed while `db` can still be reached. Both pointers are tested, since either
    // may have been cleared by then.
    d->releaseHandle();
    if (d->db)
        removeOne(d->db->statements, d.get());
    if (d->tr)
        removeOne(d->tr->statements, d.get());
}

Database *Statement::database() const
{
    return d->db ? d->db->owner : nullptr;
}

Transaction *Statement::transaction() const
{
    return d->tr ? d->tr->owner : nullptr;
}

void Statement::setTransaction(Transaction &transaction)
{
    if (d->tr == transaction.d_func())
        return;
    // An open cursor belongs to the transaction it was opened in, so it is closed before the
    // change. The statement stays prepared. Setting the same transaction again returns earlier and
    // leaves the cursor open.
    closeCursor();
    if (d->tr)
        removeOne(d->tr->statements, d.get());
    d->tr = transaction.d_func();
    d->tr->statements.push_back(d.get());
}

// Starts by dropping the previous statement, so a failure at any later step leaves this one
// unprepared and not still holding the old SQL's handle.
void Statement::prepare(const QString &sql)
{
    d->releaseHandle();
    d->sql = sql;
    d->columns.clear();
    d->params.clear();
    d->parameterPositions.clear();
    d->parameterOrder.clear();

    const ParsedSql parsed = parseNamedParameters(sql);
    // Each marker has an entry, empty for a plain "?". For ":A, :B, :A" the map holds A at 0 and 2
    // and B at 1, while the order list names A and B once each, as first seen.
    for (int i = 0; i < parsed.positions.size(); ++i) {
        const QString &name = parsed.positions[i];
        if (name.isEmpty())
            continue;
        auto it = d->parameterPositions.find(name);
        if (it == d->parameterPositions.end()) {
            d->parameterPositions.insert(name, {i});
            d->parameterOrder << name;
        } else {
            it->append(i);
        }
    }
    const QByteArray bytes = text::toCp1252(parsed.sql);

    ISC_STATUS_ARRAY status;
    isc_db_handle *db = d->dbHandle();
    if (d->tr)
        d->tr->owner->ensureActive();
    isc_dsql_allocate_statement(status, db, &d->handle);
    internal::check(status);
    // From here on any exception drops the handle just allocated, also one thrown by trHandle() or
    // describe(). It is dismissed only when everything is in place.
    auto release = qScopeGuard([this] { d->releaseHandle(); });
    // A length of 0 tells the API that the text ends at its zero byte, which keeps longer texts
    // clear of the 16-bit length argument.
    isc_dsql_prepare(status, d->trHandle(), &d->handle, static_cast<unsigned short>(0),
                     bytes.constData(), kDialect, nullptr);
    internal::check(status);
    // A "?" inside a quoted text or a comment also counts here. That only costs one needless
    // question to the engine, which then reports no parameters.
    d->describe(bytes.contains('?'));
    release.dismiss();
    d->prepared = true;
}

bool Statement::isPrepared() const
{
    return d->prepared;
}

QString Statement::sql() const
{
    return d->sql;
}

Statement::Type Statement::type() const
{
    return d->type;
}

void Statement::unprepare()
{
    // The SQL text, the column descriptions and the parameter names can still be read afterwards;
    // the next prepare() replaces them.
    d->releaseHandle();
}

QStringList Statement::parameterNames() const
{
    return d->parameterOrder;
}

bool Statement::hasParameter(const QString &name) const
{
    return d->parameterPositions.contains(name.toUpper());
}

int Statement::parameterCount() const
{
    return d->in.count();
}

void Statement::setParameter(const QString &name, const QVariant &value)
{
    const auto it = d->parameterPositions.constFind(name.toUpper());
    if (it == d->parameterPositions.constEnd())
        throw ClientError(QStringLiteral("La sentencia no tiene el parámetro %1").arg(name));
    // A name used several times in the text has several markers, and each needs its own copy of
    // the value.
    for (int position : *it)
        d->setSlot(position, value);
}

void Statement::setParameter(int index, const QVariant &value)
{
    // The index counts markers from 0, while the message counts from 1.
    if (!d->prepared || index < 0 || index >= d->in.count())
        throw ClientError(QStringLiteral("La sentencia no tiene el parámetro %1").arg(index + 1));
    d->setSlot(index, value);
}

void Statement::setNull(const QString &name)
{
    setParameter(name, QVariant());
}

void Statement::clearParameters()
{
    // Sets each parameter to null, which also takes back any type that an earlier value had put in
    // the descriptor.
    for (int i = 0; i < d->in.count(); ++i)
        d->setSlot(i, QVariant());
}

void Statement::execute()
{
    if (!d->prepared)
        throw ClientError(QStringLiteral("La sentencia no está preparada"));
    // The server refuses to execute a statement whose cursor is still open, so rows left unread
    // from the last run are given up here.
    closeCursor();
    ISC_STATUS_ARRAY status;
    // Must come before the execute call, which reads the blob ids from the parameter buffers.
    d->writeBlobs();
    XSQLDA *in = d->in.count() ? d->in.area : nullptr;
    // A procedure with output returns its one row with the call itself and opens no cursor. The
    // row is already in the column buffers, and singletonRow makes the next fetch() hand it over.
    if (d->type == Type::ExecProcedure && d->out.count() > 0) {
        isc_dsql_execute2(status, d->trHandle(), &d->handle, kDialect, in, d->out.area);
        internal::check(status);
        d->singletonRow = true;
        return;
    }
    isc_dsql_execute(status, d->trHandle(), &d->handle, kDialect, in);
    internal::check(status);
    if (d->type == Type::Select || d->type == Type::SelectForUpdate)
        d->cursorOpen = true;
}

// Moves to the next row and returns false when there is none. A procedure's single row is
// delivered once without asking the server; the call after it finds no open cursor and returns
// false.
bool Statement::fetch()
{
    if (d->singletonRow) {
        d->singletonRow = false;
        d->onRow = true;
        return true;
    }
    if (!d->cursorOpen) {
        d->onRow = false;
        return false;
    }
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = isc_dsql_fetch(status, &d->handle, kDialect, d->out.area);
    // 100 is the API's code for the end of the rows. Closing the cursor here lets the statement be
    // executed again at once.
    if (rc == 100) {
        closeCursor();
        return false;
    }
    if (rc != 0) {
        // The error is taken from the status array before the cursor is closed, then thrown with
        // the statement back in a state without rows.
        const DatabaseError error = internal::makeError(status);
        closeCursor();
        throw error;
    }
    d->onRow = true;
    return true;
}

void Statement::closeCursor()
{
    if (d->cursorOpen && d->handle && d->db && d->db->handle) {
        ISC_STATUS_ARRAY status;
        // DSQL_close ends only the cursor and keeps the statement prepared, unlike the DSQL_drop
        // used by releaseHandle().
        isc_dsql_free_statement(status, &d->handle, DSQL_close);
    }
    d->cursorOpen = false;
    d->singletonRow = false;
    d->onRow = false;
}

bool Statement::isCursorOpen() const
{
    return d->cursorOpen;
}

qint64 Statement::rowsAffected() const
{
    if (!d->prepared)
        return 0;
    const char items[] = {isc_info_sql_records};
    char buffer[64] = {};
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &d->handle, sizeof items, items, sizeof buffer, buffer);
    internal::check(status);
    if (buffer[0] != isc_info_sql_records)
        return 0;
    qint64 inserted = 0, updated = 0, deleted = 0;
    // Skips the outer item byte and its two-byte length. What follows is a series of entries, each
    // an item byte, a two-byte length and a count: with a length of 4, an entry takes 7 bytes. The
    // list ends at isc_info_end.
    const char *p = buffer + 3;
    const char *end = buffer + sizeof buffer;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const qint64 count = isc_vax_integer(p, len);
        p += len;
        if (item == isc_info_req_insert_count)
            inserted = count;
        else if (item == isc_info_req_update_count)
            updated = count;
        else if (item == isc_info_req_delete_count)
            deleted = count;
    }
    switch (d->type) {
    case Type::Insert:
        return inserted;
    case Type::Update:
        return updated;
    case Type::Delete:
        return deleted;
    // Other kinds of statement, such as a procedure call, may change rows in several ways, so
    // their counts are added up.
    default:
        return inserted + updated + deleted;
    }
}

int Statement::columnCount() const
{
    return static_cast<int>(d->columns.size());
}

const ColumnInfo &Statement::column(int index) const
{
    if (index < 0 || index >= columnCount())
        throw ClientError(QStringLiteral("Columna inexistente: %1").arg(index));
    return d->columns[static_cast<size_t>(index)];
}

// Names are compared without regard to case. If several columns share a name, the first one is
// found; -1 means none.
int Statement::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i)
        if (d->columns[static_cast<size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reads the indicator left by the last fetch, so it describes a row only after fetch() has
// returned true.
bool Statement::isNull(int index) const
{
    if (index < 0 || index >= d->out.count())
        throw ClientError(QStringLiteral("Columna inexistente: %1").arg(index));
    const XSQLVAR &v = d->out.var(index);
    return (v.sqltype & 1) && *v.sqlind < 0;
}

QVariant Statement::value(int index) const
{
    return d->read(index);
}

QVariant Statement::value(const QString &name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw ClientError(QStringLiteral("Columna inexistente: %1").arg(name));
    return d->read(index);
}

// Gives the blob's id as a plain number without reading its content, and 0 for null. The eight
// bytes are copied as they stand, so the number is only of use to readBlob(), which copies them
// back.
quint64 Statement::blobId(int index) const
{
    if (index < 0 || index >= d->out.count() || baseType(d->out.var(index)) != SQL_BLOB)
        throw ClientError(QStringLiteral("La columna %1 no es un blob").arg(index));
    if (!d->onRow)
        throw ClientError(QStringLiteral("No hay una fila actual"));
    if (isNull(index))
        return 0;
    quint64 id;
    static_assert(sizeof id == sizeof(ISC_QUAD));
    std::memcpy(&id, d->out.var(index).sqldata, sizeof id);
    return id;
}

// Takes only the subtype from the column and the blob from the id, so no current row is needed: an
// id noted earlier can be read after fetch() has moved on.
QVariant Statement::readBlob(int index, quint64 id) const
{
    if (index < 0 || index >= d->out.count() || baseType(d->out.var(index)) != SQL_BLOB)
        throw ClientError(QStringLiteral("La columna %1 no es un blob").arg(index));
    ISC_QUAD quad;
    std::memcpy(&quad, &id, sizeof quad);
    const QByteArray bytes = d->readBlob(quad);
    if (d->out.var(index).sqlsubtype == 1)
        return text::fromCp1252(bytes);
    return bytes;
}

void Statement::setBeforeTransactionEnds(std::function<void()> handler)
{
    d->beforeTransactionEnds = std::move(handler);
}

void Statement::executeImmediate(Database &database, Transaction &transaction, const QString &sql)
{
    QString text = sql.trimmed();
    // Semicolons separate statements in a script and are not part of the SQL the server takes. The
    // loop also removes several with blanks between them: "X ; ;" becomes "X".
    while (text.endsWith(';'))
        text = text.chopped(1).trimmed();
    transaction.ensureActive();
    Statement statement(database, transaction);
    statement.prepare(text);
    statement.execute();
}

qint64 Statement::generatorValue(Database &database, Transaction &transaction,
                                 const QString &generator, qint64 increment)
{
    // A generator's name cannot be bound as a parameter and is pasted into the SQL, so only a
    // plain identifier is accepted: a letter and up to 62 further characters.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!plainName.match(generator).hasMatch())
        throw ClientError(QStringLiteral("Nombre de generador no válido: %1").arg(generator));
    transaction.ensureActive();
    Statement statement(database, transaction);
    // RDB$DATABASE has exactly one row, so GEN_ID runs once. An increment of 0 reads the current
    // value without changing it.
    statement.prepare(
        QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(increment));
    statement.execute();
    if (!statement.fetch())
        throw ClientError(QStringLiteral("El generador %1 no devolvió un valor").arg(generator));
    return statement.value(0).toLongLong();
}

} // namespace tolvana::db
