#include "modules/usuarios/Ingreso.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/usuarios/Clave.h"
#include "modules/usuarios/EntidadUsuarios.h"
#include "platform/crypto/Pbkdf2.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"
#include "platform/ui/Application.h"
#include "visual/CurrentUser.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>
#include <optional>

using namespace tolvana;

const QString usuarios::RS_DATOS_INCORRECTOS =
    QStringLiteral("Los datos ingresados no corresponden a un usuario registrado");

TFormIngreso::TFormIngreso(QWidget *parent)
    // Above the start-up's status window, which stays on top while the program starts.
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormIngreso"));
    setWindowTitle(QStringLiteral("Identificarse"));
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    LabeledEdit2->setEchoMode(QLineEdit::Password);
    Button1 = new QPushButton(QStringLiteral("&Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter moves on field by field; only the password's Enter accepts.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nombre de Usuario:"), LabeledEdit1);
    form->addRow(QStringLiteral("Clave de Acceso:"), LabeledEdit2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    LabeledEdit1->setMinimumWidth(180);

    // Centred on the screen, placed before it is shown: a placed dialog is not moved again.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(LabeledEdit1, &QLineEdit::returnPressed, LabeledEdit2,
            [this] { LabeledEdit2->setFocus(Qt::TabFocusReason); });
    connect(LabeledEdit2, &QLineEdit::returnPressed, this, [this] {
        Button1->setFocus(Qt::TabFocusReason);
        Button1->click();
    });
}

void TFormIngreso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LabeledEdit1->setFocus(Qt::OtherFocusReason);
}

namespace usuarios {

namespace {

struct Ingreso
{
    QString nombre;
    QString clave;
};

// The dialog, shown modally; nothing when the user cancelled.
std::optional<Ingreso> pedirIngreso()
{
    auto dialog = std::make_unique<TFormIngreso>();
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return Ingreso{dialog->LabeledEdit1->text(), dialog->LabeledEdit2->text()};
}

// The old stored form goes once it has let its user in; the row is replaced only while it still
// holds what was read.
void renovarClave(db::Database &Database, db::Transaction &Transaction, int Persona,
                  const QString &Guardada, const QString &Clave)
{
    try {
        db::Statement st(Database, Transaction);
        st.prepare(QStringLiteral(
            "UPDATE Usuarios SET clave=:nueva WHERE persona=:persona AND clave=:vieja"));
        st.setParameter(QStringLiteral("nueva"), guardarClave(Clave));
        st.setParameter(QStringLiteral("persona"), Persona);
        st.setParameter(QStringLiteral("vieja"), Guardada);
        st.execute();
        Transaction.commitRetaining();
    } catch (const std::exception &e) {
        // The old form keeps working; the next login tries again.
        sys::logFailure(QStringLiteral("Usuario"), QString::fromUtf8(e.what()));
        if (Transaction.isActive())
            Transaction.rollbackRetaining();
    }
}

// A stored text of the new form that no password gives: checked when the name is nobody's, so
// that a wrong name takes as long as a wrong password and the login does not tell who exists.
const QString &claveDeNadie()
{
    static const QString clave = QStringLiteral("pbkdf2-sha256$%1$AAAAAAAAAAAAAAAAAAAAAA==$"
                                                "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")
                                     .arg(kRondasClave);
    return clave;
}

// The persona of the user with that name and password; 0 for none. A refusal costs at least what
// checking one password of ours costs, whatever the name's stored text was (an old digest, a text
// this program did not write) or whether the name is anybody's at all: how long the refusal takes
// does not tell which names exist.
int buscarUsuario(db::Database &Database, db::Transaction &Transaction, const Ingreso &Datos)
{
    const qint64 desde = crypto::pbkdf2RoundsOnThisThread();
    const QString nombre = Datos.nombre.trimmed();
    int persona = 0;
    QString guardada;
    // A name the column cannot hold is nobody's.
    if (text::isCp1252(nombre) && nombre.size() <= TEntidadUsuarios::kLargoNombre) {
        db::Statement st(Database, Transaction);
        st.prepare(QStringLiteral("SELECT persona, clave FROM Usuarios WHERE nombre=:nombre"));
        st.setParameter(QStringLiteral("nombre"), nombre);
        st.execute();
        while (persona == 0 && st.fetch()) {
            const QString clave = st.value(1).toString();
            if (claveCorresponde(clave, Datos.clave)) {
                persona = st.value(0).toInt();
                guardada = clave;
            }
        }
        st.closeCursor();
    }
    if (persona == 0 && crypto::pbkdf2RoundsOnThisThread() - desde < kRondasClave)
        claveCorresponde(claveDeNadie(), Datos.clave);
    if (persona > 0 && esClaveAntigua(guardada))
        renovarClave(Database, Transaction, persona, guardada, Datos.clave);
    return persona;
}

} // namespace

int solicitarIngreso(db::Database &Database, db::Transaction &Transaction)
{
    int persona = 0;
    do {
        const std::optional<Ingreso> datos = pedirIngreso();
        if (!datos)
            return 0;
        persona = buscarUsuario(Database, Transaction, *datos);
        if (persona <= 0)
            MessageDlg(RS_DATOS_INCORRECTOS, mtError, mbOK);
    } while (persona <= 0);
    return persona;
}

void agregarAlTitulo(const QString &Sufijo)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TMainForm"))
            w->setWindowTitle(w->windowTitle() + Sufijo);
    tolvana::ui::Application::setTitle(tolvana::ui::Application::title() + Sufijo);
}

void identificarUsuario(db::Database *Database, db::Transaction *Transaction)
{
    if (usuarioActual() > -128)
        return;
    try {
        db::Database *database = Database;
        db::Transaction *transaction = Transaction;
        if (!database || !transaction)
            throw sys::Error(QStringLiteral("Usuarios no tiene base de datos"));
        db::Statement st(*database, *transaction);
        st.prepare(QStringLiteral("SELECT COUNT(*) FROM Usuarios"));
        st.execute();
        const qint64 cuantos = st.fetch() ? st.value(0).toLongLong() : 0;
        st.closeCursor();
        if (cuantos == 0) {
            setUsuarioActual(kSinUsuarios);
            return;
        }
        const int persona = solicitarIngreso(*database, *transaction);
        setUsuarioActual(persona);
        if (persona <= 0) {
            ui::Application::requestTerminate();
            return;
        }
        st.prepare(QStringLiteral("SELECT tipo FROM Usuarios WHERE persona=:persona"));
        st.setParameter(QStringLiteral("persona"), persona);
        st.execute();
        const qint64 tipo = st.fetch() && !st.isNull(0) ? st.value(0).toLongLong() : 0;
        st.closeCursor();
        setEsAdministrador((tipo & TEntidadUsuarios::kAdministrador) != 0);
        st.prepare(QStringLiteral("SELECT apellido,nombre FROM Persona WHERE numero=:persona"));
        st.setParameter(QStringLiteral("persona"), persona);
        st.execute();
        QString apellido, nombre;
        if (st.fetch()) {
            apellido = st.value(0).toString();
            nombre = st.value(1).toString();
        }
        st.closeCursor();
        agregarAlTitulo(QStringLiteral(" [%1, %2]").arg(apellido, nombre));
    } catch (const std::exception &e) {
        // Nobody may go on without a check of who he is.
        setUsuarioActual(kFalloUsuarios);
        setEsAdministrador(false);
        sys::logFailure(QStringLiteral("Usuario"), QString::fromUtf8(e.what()));
        ui::Application::requestTerminate();
    }
}

} // namespace usuarios

namespace usuarios {

void identificarAlIniciar()
{
    TEntityBroker *broker = CurrentEntityBroker();
    if (!broker || !broker->DataBase() || !broker->Transaction() || usuarioActual() > -128)
        return;
    bool tabla = false;
    try {
        db::Statement st(*broker->DataBase(), *broker->Transaction());
        st.prepare(
            QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'USUARIOS'"));
        st.execute();
        tabla = st.fetch();
        st.closeCursor();
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("Usuario"), QString::fromUtf8(e.what()));
    }
    if (tabla)
        identificarUsuario(broker->DataBase(), broker->Transaction());
}

} // namespace usuarios
