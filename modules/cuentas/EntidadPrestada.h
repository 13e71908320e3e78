#pragma once

#include <QPointer>
#include <QString>
#include <memory>

class TDataEntity;

// An entity one entity keeps for its work, borrowed on first need; whoever uses it opens it,
// filtered first where the table is large. On the GUI thread it
// comes from the broker's pool and goes back to it; on a worker it is an unpooled instance over the
// keeper's own attachment, never a pooled one.
class TEntidadPrestada
{
public:
    explicit TEntidadPrestada(QString Clase) : FClase(std::move(Clase)) {}
    ~TEntidadPrestada();
    TEntidadPrestada(const TEntidadPrestada &) = delete;
    TEntidadPrestada &operator=(const TEntidadPrestada &) = delete;

    // The kept entity, borrowed for Keeper when there is none yet. Throws when the class is
    // unknown.
    TDataEntity *get(TDataEntity *Keeper);
    void soltar();

private:
    QString FClase;
    QPointer<TDataEntity> FPrestada;
    std::unique_ptr<TDataEntity> FPropia;
};
