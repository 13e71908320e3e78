/*
 * Registers two callbacks with the restore: stop() notes in m_closed and m_disabled just what it
 * changed, and start() puts back only that. Both lists hold QPointers, so an object destroyed in
 * between is skipped.
 */
#include "shell/RestoreSeam.h"

#include "entity/DataEntity.h"
#include "entity/EntityDataBase.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "visual/program/RestorePause.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>

// The callbacks capture this, so the destructor has to remove them. m_id is declared last, so the
// other members are ready before anything is registered.
TRestoreSeam::TRestoreSeam(TEntityDataBase *DataBase, QWidget *MainWindow)
    : m_database(DataBase), m_main(MainWindow),
      m_id(tolvana::restorepause::add([this] { stop(); }, [this](bool) { start(); }))
{}

TRestoreSeam::~TRestoreSeam()
{
    tolvana::restorepause::remove(m_id);
}

void TRestoreSeam::stop()
{
    m_disabled.clear();
    m_closed.clear();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<TDEBaseForm *>(w);
        if (!form)
            continue;
        if (TDataEntity *entity = form->DataEntity();
            entity && form->isVisible() && entity->GetActive()) {
            entity->Close();
            m_closed << entity;
        }
        // A window that was already disabled is not listed, so start() leaves it disabled.
        if (form->isEnabled()) {
            form->setEnabled(false);
            m_disabled << form;
        }
    }
    if (m_main && m_main->isEnabled()) {
        m_main->setEnabled(false);
        m_disabled << m_main;
    }
    if (m_database && m_database->MainDatabase())
        m_database->MainDatabase()->close();
}

// Whether or not the database was replaced, the program goes on with it as it now is.
void TRestoreSeam::start()
{
    // A connection that fails to reopen is logged and the work goes on, since the windows must be
    // enabled again in either case.
    try {
        if (m_database && m_database->MainDatabase()) {
            m_database->MainDatabase()->open();
            if (m_database->MainTransaction())
                m_database->MainTransaction()->ensureActive();
        }
    } catch (const std::exception &e) {
        tolvana::sys::logFailure(QStringLiteral("restore"), QString::fromLocal8Bit(e.what()));
    }
    for (const QPointer<QWidget> &w : std::exchange(m_disabled, {}))
        if (w)
            w->setEnabled(true);
    for (const QPointer<TDataEntity> &entity : std::exchange(m_closed, {})) {
        // Caught per entity, so that one failing to open does not keep the rest closed.
        try {
            if (entity && !entity->GetActive())
                entity->Open();
        } catch (const std::exception &e) {
            tolvana::sys::logFailure(QStringLiteral("restore"), QString::fromLocal8Bit(e.what()));
        }
    }
}
