#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Confirmar Clave": the password typed a second time.
class TFormConfirmarClave : public QDialog
{
    Q_OBJECT
public:
    explicit TFormConfirmarClave(QWidget *Owner = nullptr);

    // Shows the dialog modally: the text typed when accepted; Aceptada says whether it was.
    QString obtenerClave(bool *Aceptada = nullptr);

    QLineEdit *Edit1;
    QPushButton *Button1; // "&Aceptar"

protected:
    void showEvent(QShowEvent *event) override;
};
