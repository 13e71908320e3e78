#pragma once

// Internal to the database layer: the state behind Database, Transaction and Statement, and how
// they find one another. Each side removes itself from the other when it goes, so the three can be
// freed in any order.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QByteArray>
#include <ibase.h>
#include <vector>

namespace tolvana::db {

struct Database::Private
{
    Database *owner = nullptr;
    QString name;
    ConnectionParameters parameters;
    isc_db_handle handle = 0;
    std::vector<Transaction::Private *> transactions;
    std::vector<Statement::Private *> statements;

    // Releases server-side state that depends on the attachment, before it goes.
    void releaseDependents();
};

struct Transaction::Private
{
    Transaction *owner = nullptr;
    Database::Private *db = nullptr;
    isc_tr_handle handle = 0;
    Isolation isolation = Isolation::ReadCommitted;
    LockWait lockWait = LockWait::Wait;
    int lockTimeout = 0;
    bool readOnly = false;
    std::vector<Statement::Private *> statements;

    QByteArray parameterBlock() const;
    void ending(); // a hard commit or rollback is about to close every cursor of the transaction
    void ended();  // a hard commit or rollback closed every cursor of the transaction
    void rollbackQuietly();
};

// Builds the DPB for attaching or creating.
QByteArray buildDpb(const ConnectionParameters &parameters, bool forCreate);
QByteArray encodeDatabaseName(const QString &name);

template <typename T> void removeOne(std::vector<T *> &list, T *item)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == item) {
            list.erase(it);
            return;
        }
}

} // namespace tolvana::db
