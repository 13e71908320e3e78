#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <memory>

namespace tolvana::db {

class Transaction;
class Statement;

// What a connection says to the server when it attaches. Kept as fields, never as text lines.
struct TOLVANA_PLATFORM_EXPORT ConnectionParameters
{
    QString user;
    QString password;
    QString role;
    // Every connection of the system says ISO8859_1: columns carry no character set, so the bytes
    // travel unchanged and we read them as Windows-1252.
    QString charset = QStringLiteral("ISO8859_1");
};

// One attachment to a Firebird database: a local file through the embedded engine, or a database
// on a server ("host:path", "host/port:path"). Used by one thread at a time.
//
// Transactions and statements made on it may be freed before or after it: closing the database
// rolls back its active transactions and releases its statements, and freeing it detaches them.
class TOLVANA_PLATFORM_EXPORT Database
{
public:
    Database();
    explicit Database(const QString &name, const ConnectionParameters &parameters = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString name() const;
    void setName(const QString &name);
    const ConnectionParameters &parameters() const;
    void setParameters(const ConnectionParameters &parameters);

    // Attaches; does nothing when already open. Throws DatabaseError.
    void open();
    // Rolls back active transactions, releases statements, detaches. Never throws: a failure to
    // detach cleanly is written to the log hook and the handle is dropped.
    void close();
    bool isOpen() const;

    // Creates the database file named by name() with the parameters (user, password, connection
    // character set; no default character set for the database) and leaves it open.
    void create();
    // Drops the open database and closes this object.
    void drop();

    // The attachment's handle and its registrations, kept in the layer's private header.
    struct Private;

private:
    friend class Statement;
    friend class Transaction;
    Private *d_func() const { return d.get(); }
    std::unique_ptr<Private> d;
};

} // namespace tolvana::db
