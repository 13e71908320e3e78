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
    connect(EBaseDatos, &QLineEdit::textChanged, this, &TBDDataForm::ActualizarAceptar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    MostrarBase(false);
}

TBDDataForm::~TBDDataForm() = default;

bool TBDDataForm::GetBaseDatos()
{
    MostrarBase(true);
    const int result = exec();
    MostrarBase(false);
    return result == QDialog::Accepted;
}

void TBDDataForm::Clear()
{
    EBaseDatos->clear();
    EUsuario->clear();
    EContrasena->clear();
    CRecordar->setChecked(false);
}

QString TBDDataForm::BaseDatos() const
{
    return EBaseDatos->text();
}

void TBDDataForm::SetBaseDatos(const QString &Value)
{
    EBaseDatos->setText(Value);
}

QString TBDDataForm::Usuario() const
{
    return EUsuario->text();
}

void TBDDataForm::SetUsuario(const QString &Value)
{
    EUsuario->setText(Value);
}

QString TBDDataForm::Contrasena() const
{
    return EContrasena->text();
}

void TBDDataForm::SetContrasena(const QString &Value)
{
    EContrasena->setText(Value);
}

bool TBDDataForm::Recordar() const
{
    return CRecordar->isChecked();
}

void TBDDataForm::SetRecordar(bool Value)
{
    CRecordar->setChecked(Value);
}

void TBDDataForm::MostrarBase(bool Mostrar)
{
    FConBase = Mostrar;
    LBaseDatos->setVisible(Mostrar);
    EBaseDatos->setVisible(Mostrar);
    ActualizarAceptar();
    adjustSize();
}

void TBDDataForm::ActualizarAceptar()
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
    if (FConBase && EBaseDatos->text().trimmed().isEmpty())
        return;
    // Every text the system stores or sends is Windows-1252: what it cannot carry is refused here,
    // where it was typed.
    for (QLineEdit *edit : {EBaseDatos, EUsuario, EContrasena}) {
        if (edit == EBaseDatos && !FConBase)
            continue;
        const QString text = edit->text();
        const qsizetype position = tolvana::text::firstInvalidCp1252(text);
        if (position < 0)
            continue;
        MessageDlg(tolvana::text::EncodingError(text, position).message(), mtError, mbOK);
        edit->setFocus();
        return;
    }
    QDialog::accept();
}
