/*
 * Wraps Firebird's transaction calls around one handle, where zero means no transaction is active.
 * The settings are turned into a parameter block when start() runs, and that handle then serves
 * until a commit or rollback clears it. Full endings first let the registered statements run their
 * handlers through ending(), then make the server call, then mark cursors closed through ended();
 * the retaining variants skip both steps because the handle lives on.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Internal_p.h"
#include "platform/db/Statement_p.h"
#include "platform/db/StatusVector_p.h"

#include <algorithm>

namespace tolvana::db {

QByteArray Transaction::Private::parameterBlock() const
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(readOnly ? isc_tpb_read : isc_tpb_write));
    switch (isolation) {
    case Isolation::ReadCommitted:
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(isc_tpb_rec_version));
        break;
    case Isolation::ReadCommittedNoRecordVersion:
        tpb.append(char(isc_tpb_read_committed));
        tpb.append(char(isc_tpb_no_rec_version));
        break;
    case Isolation::Snapshot:
        tpb.append(char(isc_tpb_concurrency));
        break;
    }
    switch (lockWait) {
    case LockWait::Wait:
        tpb.append(char(isc_tpb_wait));
        break;
    case LockWait::NoWait:
        tpb.append(char(isc_tpb_nowait));
        break;
    case LockWait::Timeout: {
        tpb.append(char(isc_tpb_wait));
        tpb.append(char(isc_tpb_lock_timeout));
        tpb.append(char(4));
        // The timeout goes out as four bytes, lowest first, matching the length byte before it:
        // 300 is 0x12C, so it is sent as 2C 01 00 00.
        const quint32 t = static_cast<quint32>(lockTimeout);
        for (int i = 0; i < 4; ++i)
            tpb.append(static_cast<char>((t >> (8 * i)) & 0xFF));
        break;
    }
    }
    return tpb;
}

void Transaction::Private::ending()
{
    // A handler may read on and so make or free statements of its own: the list may change.
    const std::vector<Statement::Private *> before = statements;
    for (Statement::Private *st : before) {
        // The copy may hold pointers to statements freed by an earlier handler, so each is looked
        // up in the live list before it is dereferenced.
        if (std::find(statements.begin(), statements.end(), st) == statements.end() ||
            !st->beforeTransactionEnds)
            continue;
        // Runs a copy, so the callable outlives its statement if the handler frees it or sets
        // another handler.
        const std::function<void()> handler = st->beforeTransactionEnds;
        handler();
    }
}

void Transaction::Private::ended()
{
    for (Statement::Private *st : statements)
        st->cursorClosedByServer();
}

// Used by the destructor, which must not throw: the status is ignored and the handle is cleared
// whatever the server answers. The statements' handlers are not run on this path, but their
// cursors are still marked closed.
void Transaction::Private::rollbackQuietly()
{
    if (!handle)
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &handle);
    handle = 0;
    ended();
}

Transaction::Transaction(Database &database) : d(std::make_unique<Private>())
{
    d->owner = this;
    d->db = database.d_func();
    d->db->transactions.push_back(d.get());
}

Transaction::~Transaction()
{
    if (d->db && d->db->handle)
        d->rollbackQuietly();
    // Statements may outlive the transaction, so their pointers back to it are cleared before the
    // private state goes.
    for (Statement::Private *st : d->statements)
        st->tr = nullptr;
    if (d->db)
        removeOne(d->db->transactions, d.get());
}

Database *Transaction::database() const
{
    return d->db ? d->db->owner : nullptr;
}

void Transaction::setIsolation(Isolation isolation)
{
    // Only start() reads this, so a change made while a transaction is active waits for the next
    // one.
    d->isolation = isolation;
}

Transaction::Isolation Transaction::isolation() const
{
    return d->isolation;
}

void Transaction::setLockWait(LockWait wait, int timeoutSeconds)
{
    d->lockWait = wait;
    d->lockTimeout = timeoutSeconds;
}

Transaction::LockWait Transaction::lockWait() const
{
    return d->lockWait;
}

void Transaction::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

void Transaction::start()
{
    if (d->handle)
        return;
    if (!d->db || !d->db->handle)
        throw ClientError(QStringLiteral("La base de datos no está abierta"));
    const QByteArray tpb = d->parameterBlock();
    ISC_STATUS_ARRAY status;
    isc_start_transaction(status, &d->handle, 1, &d->db->handle,
                          static_cast<unsigned short>(tpb.size()), tpb.constData());
    internal::check(status);
}

bool Transaction::isActive() const
{
    return d->handle != 0;
}

void Transaction::ensureActive()
{
    start();
}

void Transaction::commit()
{
    if (!d->handle)
        return;
    d->ending();
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &d->handle);
    // A failed commit throws here with the handle kept and the cursors untouched, so the
    // transaction still counts as active and the caller can roll it back. The handlers have
    // already run by then and run again on that rollback.
    internal::check(status);
    d->handle = 0;
    d->ended();
}

void Transaction::commitRetaining()
{
    if (!d->handle)
        return;
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &d->handle);
    internal::check(status);
}

void Transaction::rollback()
{
    if (!d->handle)
        return;
    d->ending();
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &d->handle);
    if (internal::failed(status)) {
        const DatabaseError error = internal::makeError(status);
        // A rollback that fails leaves nothing to keep: the handle is gone either way.
        d->handle = 0;
        d->ended();
        throw error;
    }
    d->handle = 0;
    d->ended();
}

void Transaction::rollbackRetaining()
{
    if (!d->handle)
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &d->handle);
    internal::check(status);
}

} // namespace tolvana::db
