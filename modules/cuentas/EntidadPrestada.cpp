/*
 * Borrows an entity by class name on first need and gives it up on release. The thread decides the
 * source: a pooled instance on the GUI thread, an owned one over the keeper's database and
 * transaction elsewhere. At most one of the two pointers is set at a time.
 */
#include "modules/cuentas/EntidadPrestada.h"

#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "entity/WorkerEntities.h"
#include "platform/sys/Error.h"
#include "platform/ui/Application.h"

TEntidadPrestada::~TEntidadPrestada()
{
    soltar();
}

TDataEntity *TEntidadPrestada::get(TDataEntity *Keeper)
{
    // A pooled entity destroyed elsewhere leaves the QPointer null, so the next call borrows again
    // instead of returning a dangling pointer.
    if (TDataEntity *kept = FPropia ? FPropia.get() : FPrestada.data())
        return kept;
    TEntityBroker *broker = CurrentEntityBroker();
    if (!broker)
        throw tolvana::sys::Error(QStringLiteral("No hay un registro de entidades"));
    if (IsBrokerThread()) {
        FPrestada = broker->getEntity(FClase, etMain);
    } else {
        FPropia = broker->newUnpooledEntity(FClase, Keeper->Query->database(),
                                            Keeper->Query->transaction());
    }
    TDataEntity *kept = FPropia ? FPropia.get() : FPrestada.data();
    if (!kept)
        throw tolvana::sys::Error(QStringLiteral("No hay una clase \"%1\"").arg(FClase));
    return kept;
}

void TEntidadPrestada::soltar()
{
    FPropia.reset();
    TDataEntity *pooled = FPrestada.data();
    FPrestada = nullptr;
    if (!pooled || tolvana::ui::Application::isBeingDestroyed())
        return;
    if (TEntityBroker *broker = CurrentEntityBroker(); broker && IsBrokerThread())
        broker->releaseEntity(pooled);
}
