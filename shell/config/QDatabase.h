#pragma once

#include "entity/EntityDataBase.h"

#include <QStringList>

// The program's database module: the connection module with the test that the connected user may
// read the data, the creation of a missing entity table, and the visible entity windows opened
// again after the database changes. The process-wide one is DataBase().
//
// GUI thread only.
class TDataBase : public TEntityDataBase
{
    Q_OBJECT

public:
    explicit TDataBase(QObject *Owner = nullptr);
    ~TDataBase() override;

    void DataBaseNotFound() override;
    // False without a user. Otherwise reads one row of the first user table (none: nothing to
    // read) and answers True. When that read fails the user is told, the connection closed and
    // the user and password asked for again: answered False, or the failure thrown again when
    // the user cancels.
    bool CheckUserAccess() override;
    // The inherited switch; once connected, the data of every visible entity window is opened
    // again where it was closed. A window whose data fails to open is left as it is.
    void ChangeDataBase(const QString &NewDB) override;
    // The entity's definition in two batches, each committed (retaining) when it ends: the lines
    // up to the first empty line, then up to the next; a line holding ";" ends a statement, and
    // what the first batch leaves without one begins the second's first statement. A failure is
    // told as "Error al crear la base de datos: %s", what ran of its batch undone, and the handler
    // returns normally.
    void CreateTable(QObject *Sender) override;

    // The statements of a definition, by batch, as CreateTable runs them.
    static QList<QStringList> creationBatches(const QStringList &Lines);
    // The statement that tests access to a user table, reading one row of it at most.
    static QString accessStatement(const QString &RelationName);

protected:
    // What a restore cut short (a crash, a kill) left beside a local database is put right
    // first, and the user told, so the database is never taken for missing.
    void openConnection() override;
};

// The process-wide module: the one made last and still alive, or nil.
TDataBase *DataBase();
