#pragma once

#include "visual/window/DEBaseForm.h"

class TDESearchEditFrame;

namespace tolvana::ui {
class DataLabel;
}

// The persons window: the grid by D.N.I. and full name, a field frame per field, the person's
// age beside the birth date, and the searches by D.N.I., name and telephone.
class TPersonaForm : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TPersonaForm(QWidget *parent = nullptr);
    // Unbinds while the window is still whole: its handlers must not outlive it.
    ~TPersonaForm() override;
    static QString ClaseEntidad() { return QStringLiteral("Persona"); }
    QString claseEntidad() const override { return ClaseEntidad(); }
    static int HelpContext() { return 130; }

    void SetDataEntity(TDataEntity *Entity) override;
    void SetUpDBControls() override;

    // The age ("Edad"), shown inside the birth date's frame.
    tolvana::ui::DataLabel *DBText1;
    QList<TDESearchEditFrame *> Buscadores;
};
