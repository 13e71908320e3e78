#pragma once

#include "entity/quorel_global.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

// The dialog that asks for the database, the user, the password (masked) and whether to remember
// them. Shown modally it asks for the user and the password only and is confirmed by OK alone;
// GetBaseDatos shows the database field as well. A character that Windows-1252 cannot carry is
// refused when OK is pressed, with a message, and the dialog stays open.
class QUOREL_EXPORT TBDDataForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBDDataForm(QWidget *Parent = nullptr);
    ~TBDDataForm() override;

    // Shows the dialog with its database field; answers whether it was confirmed.
    bool GetBaseDatos();
    // Empties every field and unchecks "remember".
    void Clear();
    // Whether the database field is being shown.
    bool pideBaseDatos() const { return FConBase; }

    QString baseDatos() const;
    void setBaseDatos(const QString &Value);
    QString usuario() const;
    void setUsuario(const QString &Value);
    QString contrasena() const;
    void setContrasena(const QString &Value);
    bool recordar() const;
    void setRecordar(bool Value);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void mostrarBase(bool Mostrar);
    void actualizarAceptar();

    QLabel *LBaseDatos;
    QLineEdit *EBaseDatos;
    QLineEdit *EUsuario;
    QLineEdit *EContrasena;
    QCheckBox *CRecordar;
    QPushButton *BAceptar;
    QPushButton *BCancelar;
    bool FConBase = false;
};

// The process-wide dialog: the shell makes it at start; the connection module makes it when it is
// still missing. Null once the dialog is freed.
QUOREL_EXPORT TBDDataForm *BDDataForm();
QUOREL_EXPORT void SetBDDataForm(TBDDataForm *Form);
