#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// The login dialog "Identificarse": the name, the password and the two buttons. Enter in the
// name goes on to the password; Enter in the password presses "&Aceptar".
class TFormIngreso : public QDialog
{
    Q_OBJECT
public:
    explicit TFormIngreso(QWidget *parent = nullptr);

    QLineEdit *LabeledEdit1; // "Nombre de Usuario:"
    QLineEdit *LabeledEdit2; // "Clave de Acceso:"
    QPushButton *Button1;    // "&Aceptar"
    QPushButton *Button2;    // "&Cancelar"

protected:
    void showEvent(QShowEvent *event) override;
};

namespace usuarios {

extern const QString RS_DATOS_INCORRECTOS;

// Asks for a name and password until they are those of a user, or until the user cancels:
// answers the user's persona, or 0 when cancelled. A password of the old stored form is replaced
// by the new one at the login it lets in.
int solicitarIngreso(tolvana::db::Database &Database, tolvana::db::Transaction &Transaction);

// The check of the users, once in the process: without users nobody is asked and every rule is
// off; with users, the login. The identified user's administrator flag and his name in the main
// window's title and the application's follow. A cancelled login, or any failure (written to the
// error log), ends the program. Done already: nothing happens.
void identificarUsuario(tolvana::db::Database *Database, tolvana::db::Transaction *Transaction);

// The check as the module attaches, on the program's database, when its users table is there:
// the user is known before anything else of the database is looked at or changed. Without the
// table there are no users yet; the first open of the users makes it and checks then.
void identificarAlIniciar();

// " [apellido, nombre]" after the main window's title and the application's.
void agregarAlTitulo(const QString &Sufijo);

} // namespace usuarios
