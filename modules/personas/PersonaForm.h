#pragma once

#include "visual/window/DEBaseForm.h"

#include <QPointer>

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

    void SetDataEntity(TDataEntity *Entity) override;
    void SetUpDBControls() override;

    // The age ("Edad"), shown inside the birth date's frame.
    tolvana::ui::DataLabel *DBText1;
    QList<TDESearchEditFrame *> Buscadores;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Puts the age just right of the whole date and has the frame ask for room for both, so the
    // editing panel is wide enough for them at any size of the window.
    void placeAge();

    QPointer<QWidget> FAgeEditor;
};
