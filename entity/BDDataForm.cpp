/*
 * Asks for a user name and password, and for the database too when run through GetBaseDatos, in a
 * modal dialog whose fields callers fill beforehand and read afterwards. FConBase records whether
 * the database field is in play, and the state of the accept button, the initial focus and the
 * checks on accepting all follow it. Accepting closes the dialog only once the fields in play pass
 * those checks. A form can also be registered for the whole process, without passing its
 * ownership.
 */
#include "entity/BDDataForm.h"

#include "entity/Dialogo.h"
#include "platform/text/Cp1252.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A QPointer turns null when the form is deleted, so BDDataForm() then returns null instead of a
// dangling pointer.
QPointer<TBDDataForm> g_form;
} // namespace

TBDDataForm *BDDataForm()
{
    return g_form.data();
}

void SetBDDataForm(TBDDataForm *Form)
{
    g_form = Form;
}

TBDDataForm::TBDDataForm(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Conexión a la base de datos"));
    setModal(true);

    LBaseDatos = new QLabel(QStringLiteral("&Base de datos:"), this);
    EBaseDatos = new QLineEdit(this);
    EBaseDatos->setObjectName(QStringLiteral("BaseDatos"));
    LBaseDatos->setBuddy(EBaseDatos);

    auto *lUsuario = new QLabel(QStringLiteral("&Usuario:"), this);
    EUsuario = new QLineEdit(this);
    EUsuario->setObjectName(QStringLiteral("Usuario"));
    lUsuario->setBuddy(EUsuario);

    auto *lContrasena = new QLabel(QStringLiteral("&Contraseña:"), this);
    EContrasena = new QLineEdit(this);
    EContrasena->setObjectName(QStringLiteral("Contrasena"));
    EContrasena->setEchoMode(QLineEdit::Password);
    lContrasena->setBuddy(EContrasena);

    CRecordar = new QCheckBox(QStringLiteral("&Recordar el usuario y la contraseña"), this);
    CRecordar->setObjectName(QStringLiteral("Recordar"));

    auto *form = new QFormLayout;
    form->addRow(LBaseDatos, EBaseDatos);
    form->addRow(lUsuario, EUsuario);
    form->addRow(lContrasena, EContrasena);
    form->addRow(QString(), CRecordar);

    auto *buttons = new QDialogButtonBox(this);
    BAceptar = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    BAceptar->setObjectName(QStringLiteral("Aceptar"));
    BAceptar->setDefault(true);
    BCancelar = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    BCancelar->setObjectName(QStringLiteral("Cancelar"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TBDDataForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TBDDataForm::reject);
    // Also fires when code sets or clears the text, so setBaseDatos and Clear keep the button in
    // step without calling actualizarAceptar.
    connect(EBaseDatos, &QLineEdit::textChanged, this, &TBDDataForm::actualizarAceptar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Comes last because it touches the labels, fields and accept button made above, and sizes the
    // dialog by its finished layout.
    mostrarBase(false);
}

TBDDataForm::~TBDDataForm() = default;

// Blocks until the dialog closes, then hides the database field again whether accepted or
// cancelled. The text stays in the field, where baseDatos() reads it.
bool TBDDataForm::GetBaseDatos()
{
    mostrarBase(true);
    const int result = exec();
    mostrarBase(false);
    return result == QDialog::Accepted;
}

void TBDDataForm::Clear()
{
    EBaseDatos->clear();
    EUsuario->clear();
    EContrasena->clear();
    CRecordar->setChecked(false);
}

QString TBDDataForm::baseDatos() const
{
    return EBaseDatos->text();
}

void TBDDataForm::setBaseDatos(const QString &Value)
{
    EBaseDatos->setText(Value);
}

QString TBDDataForm::usuario() const
{
    return EUsuario->text();
}

void TBDDataForm::setUsuario(const QString &Value)
{
    EUsuario->setText(Value);
}

QString TBDDataForm::contrasena() const
{
    return EContrasena->text();
}

void TBDDataForm::setContrasena(const QString &Value)
{
    EContrasena->setText(Value);
}

bool TBDDataForm::recordar() const
{
    return CRecordar->isChecked();
}

void TBDDataForm::setRecordar(bool Value)
{
    CRecordar->setChecked(Value);
}

// The flag is set before actualizarAceptar, which reads it; the size is adjusted last, once the
// row's visibility has changed.
void TBDDataForm::mostrarBase(bool Mostrar)
{
    FConBase = Mostrar;
    LBaseDatos->setVisible(Mostrar);
    EBaseDatos->setVisible(Mostrar);
    actualizarAceptar();
    adjustSize();
}

// A database of blanks alone counts as empty and disables the button. With the field hidden, the
// button stays enabled whatever text it holds.
void TBDDataForm::actualizarAceptar()
{
    BAceptar->setEnabled(!FConBase || !EBaseDatos->text().trimmed().isEmpty());
}

void TBDDataForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    (FConBase ? EBaseDatos : EUsuario)->setFocus();
}

void TBDDataForm::accept()
{
    // Repeats the button's condition because accept() can also be called without the button.
    if (FConBase && EBaseDatos->text().trimmed().isEmpty())
        return;
    // Every text the system stores or sends is Windows-1252: what it cannot carry is refused here,
    // where it was typed.
    for (QLineEdit *edit : {EBaseDatos, EUsuario, EContrasena}) {
        // A hidden field must not stop the user over text that cannot be seen or corrected.
        if (edit == EBaseDatos && !FConBase)
            continue;
        const QString text = edit->text();
        // Gives a negative value when the whole text fits: "€" exists in Windows-1252, "₽" does
        // not.
        const qsizetype position = tolvana::text::firstInvalidCp1252(text);
        if (position < 0)
            continue;
        // Only the first offending field is reported; it takes the focus and the dialog stays open
        // with everything typed intact.
        MessageDlg(tolvana::text::EncodingError(text, position).message(), mtError, mbOK);
        edit->setFocus();
        return;
    }
    QDialog::accept();
}
