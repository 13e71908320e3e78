#pragma once

#include <QList>
#include <QPointer>

class QWidget;
class TDataEntity;
class TEntityDataBase;

// The program's part in a restore: before the database file is replaced, the entity windows let
// go of their data and the program's connection closes; afterwards the connection comes back and
// so does the windows' data. Meanwhile the windows are disabled, so nobody reaches the closed
// connection. Joins the restore's participants while it lives. GUI thread only.
class TRestoreSeam
{
public:
    TRestoreSeam(TEntityDataBase *DataBase, QWidget *MainWindow);
    ~TRestoreSeam();
    TRestoreSeam(const TRestoreSeam &) = delete;
    TRestoreSeam &operator=(const TRestoreSeam &) = delete;

private:
    void stop();
    void start();

    TEntityDataBase *m_database;
    QPointer<QWidget> m_main;
    QList<QPointer<QWidget>> m_disabled;
    QList<QPointer<TDataEntity>> m_closed;
    int m_id;
};
