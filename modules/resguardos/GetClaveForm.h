#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for a backup's password, masked.
class TGetClaveForm : public QDialog
{
    Q_OBJECT

public:
    explicit TGetClaveForm(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QPushButton *Button1; // "&Aceptar"
    QPushButton *Button2; // "&Cancelar"

    // Shows the prompt; answers the password, "" when cancelled. A test may answer instead.
    static QString pedirClave(QWidget *parent);
    static std::function<QString()> &respuesta();
};
