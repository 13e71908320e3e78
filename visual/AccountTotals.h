#pragma once

#include "entity/DataEntity.h"
#include "visual/tarsine_global.h"

#include <QDateTime>
#include <QObject>
#include <cstdint>

namespace tolvana::data {
class MemoryDataset;
}

// What the account movements offer to windows and reports, whichever module's class serves the
// entity name "MovimientoCuenta". Several module files carry their own copy of the movements
// class, and a copy may differ from the one a window or report was built with; this interface is
// declared once, here, so they reach the totals only through it:
//
//     if (auto *totals = qobject_cast<IAccountTotals *>(Entity)) ...
//
// qobject_cast answers through the entity's own class, so it finds the interface in any module's
// copy, and never takes an entity for something it is not.
class TARSINE_EXPORT IAccountTotals
{
public:
    virtual ~IAccountTotals();

    // The totals of the rows the entity shows, in cents. Indexes 1 to 5: Cobrado, ACobrar,
    // Debitado, Acreditado, Saldo; 0 for any other.
    virtual std::int64_t GetByIndex(int Index) = 0;
    // The entity shows the movements of one person only.
    virtual bool UnaPersona() const = 0;
    // Run after every reset of the totals; an empty handler runs nothing.
    virtual void setOnAccumsChange(TNotifyEvent Handler) = 0;
    // Fills CDSDeudores: one row per owner whose account is in debt, within the limits (in cents;
    // 0: no limit) and, with Desde valid, whose last movement is not before it.
    virtual void calcularDeudores(std::int64_t Minimo, std::int64_t Maximo,
                                  const QDateTime &Desde) = 0;
    virtual tolvana::data::MemoryDataset *CDSDeudores() const = 0;
};

#define IAccountTotals_iid "tolvana.tarsine.IAccountTotals/1.0"
Q_DECLARE_INTERFACE(IAccountTotals, IAccountTotals_iid)
