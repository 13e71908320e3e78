#pragma once

#include "visual/window/DEBaseForm.h"

#include <functional>

class TDECheckBoxFrame;
class TDEDBEditFrame;
class TEntidadCopiaSeguridad;

// The register's window: the backups made, a new one made by adding a row, and the actions that
// copy a backup's file out and restore a backup into the database.
class TCopiaSeguridadForm : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TCopiaSeguridadForm(QWidget *parent = nullptr);
    ~TCopiaSeguridadForm() override;
    static QString ClaseEntidad() { return QStringLiteral("CopiaSeguridad"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    void SetDataEntity(TDataEntity *Entity) override;

    TDEDBEditFrame *FrameClave;
    TDECheckBoxFrame *comprimir;
    tolvana::ui::Action *ARestaurar;
    tolvana::ui::Action *ACopiar;

    // The initial folder of the open dialog.
    QString carpetaInicial() const { return m_carpetaInicial; }

    // Where the user's choices come from; dialogs by default, answered by tests.
    std::function<QString()> elegirCopia;   // the backup to restore, "" when cancelled
    std::function<QString()> elegirDestino; // the folder to copy to, "" when cancelled

    void ARestaurarExecute();
    void ACopiarExecute();

private:
    TEntidadCopiaSeguridad *registro() const;
    QString m_carpetaInicial;
};
