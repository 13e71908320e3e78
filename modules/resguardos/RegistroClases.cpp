/*
 * Adds the register's entity and window classes to their brokers or takes them out, and decides
 * whether the program may close while a backup or restore is under way.
 */
#include "modules/resguardos/RegistroClases.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/resguardos/BackupThreads.h"
#include "modules/resguardos/CopiaSeguridadForm.h"
#include "modules/resguardos/EntidadCopiaSeguridad.h"
#include "visual/window/FormBroker.h"

namespace tolvana::resguardos {

void registerClasses(bool Register)
{
    TEntityBroker *broker = EntityBroker();
    if (Register)
        broker->addClass(TEntidadCopiaSeguridad::classRef());
    else
        broker->removeClass(TEntidadCopiaSeguridad::classRef());
    // One static object serves each call, so removeClass is given the same object that addClass
    // received.
    static const TDEFormClassOf<TCopiaSeguridadForm> form;
    if (TDEFormBroker *forms = FormBroker()) {
        if (Register)
            forms->addClass(form);
        else
            forms->removeClass(form);
    }
}

bool mayClose()
{
    // RestoreInHand covers the time ValidateRestore spends copying and checking a file.
    if (runningBackups() == 0 && runningRestores() == 0 && !RestoreInHand::any())
        return true;
    if (besideProgress(QStringLiteral("Hay una copia de seguridad o restauración en curso. ¿Desea "
                                      "cancelarla y salir?"),
                       mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    stopAllAndWait();
    return true;
}

} // namespace tolvana::resguardos
