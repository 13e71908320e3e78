/*
 * Opens, creates, closes and drops one Firebird attachment, whose handle in the private state is
 * nonzero while the object counts as open. Opening and creating both turn the stored parameters
 * into a parameter block and store the handle only after the status check. Closing and dropping
 * first release the statements and transactions registered here, because those depend on the
 * attachment. Name and parameters are read at the moment of attaching, so changing them later
 * leaves an open attachment as it is.
 */
#include "platform/db/Database.h"

#include "platform/db/Internal_p.h"
#include "platform/db/Statement_p.h"
#include "platform/db/StatusVector_p.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"

namespace tolvana::db {

namespace {

// Writes one entry as code, length, bytes: the user "ana" becomes the code, 3 and the three
// letters. The length has a single byte, so a value over 255 bytes is refused; the limit counts
// encoded bytes, and an accented letter in UTF-8 takes two.
void appendItem(QByteArray &dpb, char code, const QByteArray &value)
{
    if (value.size() > 255)
        throw ClientError(QStringLiteral("Parámetro de conexión demasiado largo"));
    dpb.append(code);
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

} // namespace

QByteArray buildDpb(const ConnectionParameters &parameters, bool forCreate)
{
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    // The client reads the names and the password in the locale's character set unless told they
    // are UTF-8; so they travel as UTF-8, and an accented password works whatever the locale.
    dpb.append(static_cast<char>(isc_dpb_utf8_filename));
    dpb.append(char(0));
    if (!parameters.user.isEmpty())
        appendItem(dpb, isc_dpb_user_name, parameters.user.toUtf8());
    if (!parameters.password.isEmpty())
        appendItem(dpb, isc_dpb_password, parameters.password.toUtf8());
    if (!parameters.role.isEmpty())
        appendItem(dpb, isc_dpb_sql_role_name, parameters.role.toUtf8());
    if (!parameters.charset.isEmpty())
        appendItem(dpb, isc_dpb_lc_ctype, parameters.charset.toLatin1());
    if (forCreate) {
        dpb.append(static_cast<char>(isc_dpb_sql_dialect));
        dpb.append(char(4));
        // A four-byte integer, lowest byte first: 3, 0, 0, 0 is dialect 3.
        const char dialect[4] = {3, 0, 0, 0};
        dpb.append(dialect, 4);
    }
    return dpb;
}

QByteArray encodeDatabaseName(const QString &name)
{
    // Said to be UTF-8 in the parameter block.
    return name.toUtf8();
}

// Statements go first, while the transactions and the attachment they were made on still exist.
// Each transaction handle is zeroed before ended() is called, even if the rollback failed, since
// its status is not checked.
void Database::Private::releaseDependents()
{
    ISC_STATUS_ARRAY status;
    for (Statement::Private *st : statements)
        st->releaseHandle();
    for (Transaction::Private *tr : transactions)
        if (tr->handle) {
            isc_rollback_transaction(status, &tr->handle);
            tr->handle = 0;
            tr->ended();
        }
}

Database::Database() : d(std::make_unique<Private>())
{
    d->owner = this;
}

Database::Database(const QString &name, const ConnectionParameters &parameters) : Database()
{
    d->name = name;
    d->parameters = parameters;
}

// Statements and transactions may outlive this object, so after closing, their back pointers are
// cleared; otherwise they could later reach into freed state.
Database::~Database()
{
    close();
    for (Transaction::Private *tr : d->transactions)
        tr->db = nullptr;
    for (Statement::Private *st : d->statements)
        st->db = nullptr;
}

QString Database::name() const
{
    return d->name;
}

void Database::setName(const QString &name)
{
    d->name = name;
}

const ConnectionParameters &Database::parameters() const
{
    return d->parameters;
}

void Database::setParameters(const ConnectionParameters &parameters)
{
    d->parameters = parameters;
}

void Database::open()
{
    if (d->handle)
        return;
    if (d->name.isEmpty())
        throw ClientError(QStringLiteral("No se ha indicado la base de datos"));
    const QByteArray dpb = buildDpb(d->parameters, false);
    const QByteArray name = encodeDatabaseName(d->name);
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_attach_database(status, static_cast<short>(name.size()), name.constData(), &handle,
                        static_cast<short>(dpb.size()), dpb.constData());
    internal::check(status);
    d->handle = handle;
}

void Database::close()
{
    if (!d->handle)
        return;
    d->releaseDependents();
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &d->handle);
    if (internal::failed(status)) {
        // The attachment is unusable either way; record why it did not go cleanly.
        sys::logFailure(QStringLiteral("Database::close"), internal::makeError(status).message());
    }
    // Zeroed even after a failed detach, so isOpen() turns false and open() can attach again.
    d->handle = 0;
}

bool Database::isOpen() const
{
    return d->handle != 0;
}

void Database::create()
{
    if (d->handle)
        throw ClientError(QStringLiteral("La base de datos ya está abierta"));
    if (d->name.isEmpty())
        throw ClientError(QStringLiteral("No se ha indicado la base de datos"));
    // The name and the credentials travel as parameters, never inside a statement's text, so
    // quotes in them need no escaping and cannot change what is run.
    const QByteArray dpb = buildDpb(d->parameters, true);
    const QByteArray name = encodeDatabaseName(d->name);
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_create_database(status, static_cast<unsigned short>(name.size()), name.constData(), &handle,
                        static_cast<short>(dpb.size()), dpb.constData(), 0);
    internal::check(status);
    d->handle = handle;
}

void Database::drop()
{
    if (!d->handle)
        throw ClientError(QStringLiteral("La base de datos no está abierta"));
    d->releaseDependents();
    ISC_STATUS_ARRAY status;
    isc_drop_database(status, &d->handle);
    // A failed drop throws here, before the handle is cleared below, but by then the dependents
    // are already released.
    internal::check(status);
    d->handle = 0;
}

} // namespace tolvana::db
