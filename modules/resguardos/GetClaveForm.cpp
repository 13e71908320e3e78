/*
 * Prompts for a password in a small modal dialog with a masked field and hands back the typed
 * text. When respuesta holds a function, pedirClave answers with that and builds no window.
 */
#include "modules/resguardos/GetClaveForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetClaveForm::TGetClaveForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contraseña"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(80);
    Button1 = new QPushButton(QStringLiteral("&Aceptar"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    // The box says what it asks for.
    layout->addWidget(new QLabel(QStringLiteral("Contraseña de la copia:"), this));
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
}

std::function<QString()> &TGetClaveForm::respuesta()
{
    // Made on first use and shared by the whole program: an answer set here holds until another
    // function, or an empty one, is assigned.
    static std::function<QString()> answer;
    return answer;
}

QString TGetClaveForm::pedirClave(QWidget *parent)
{
    if (respuesta())
        return respuesta()();
    TGetClaveForm form(parent);
    // Accepting an empty field gives the same empty string as a cancel.
    return form.exec() == QDialog::Accepted ? form.Edit1->text() : QString();
}
