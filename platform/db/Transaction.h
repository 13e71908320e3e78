#pragma once

#include "platform/platform_global.h"

#include <memory>

namespace tolvana::db {

class Database;

// A transaction on one database. Read committed with record versions by default; waits for locks
// unless told otherwise. Freed before or after its database and statements, in any order; a
// transaction still active when freed is rolled back.
class TOLVANA_PLATFORM_EXPORT Transaction
{
public:
    enum class Isolation { ReadCommitted, ReadCommittedNoRecordVersion, Snapshot };
    enum class LockWait { Wait, NoWait, Timeout };

    explicit Transaction(Database &database);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Database *database() const;

    void setIsolation(Isolation isolation);
    Isolation isolation() const;
    void setLockWait(LockWait wait, int timeoutSeconds = 0);
    LockWait lockWait() const;
    void setReadOnly(bool readOnly);

    void start(); // does nothing when already active
    bool isActive() const;
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    // Starts the transaction when it is not active.
    void ensureActive();

    struct Private;

private:
    friend class Statement;
    Private *d_func() const { return d.get(); }
    std::unique_ptr<Private> d;
};

} // namespace tolvana::db
