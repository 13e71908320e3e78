/*
 * Asks for the password again in a small modal dialog and hands back what was typed. It compares
 * nothing itself: the caller gets the text from obtenerClave, which runs the dialog built by the
 * constructor.
 */
#include "modules/usuarios/ConfirmarClave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormConfirmarClave::TFormConfirmarClave(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FormConfirmarClave"));
    setWindowTitle(QStringLiteral("Confirmar Clave"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMinimumWidth(180);
    Button1 = new QPushButton(QStringLiteral("&Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    // The box says what it asks for.
    auto *caption = new QLabel(QStringLiteral("&Repita la clave:"), this);
    // The buddy makes the caption's Alt+R shortcut move the focus to the edit.
    caption->setBuddy(Edit1);
    layout->addWidget(caption);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormConfirmarClave::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the owner's top-level window, as the owner may be a small widget inside it;
    // without an owner the position is left to Qt.
    if (const QWidget *owner = parentWidget()) {
        const QWidget *window = owner->window();
        QRect frame = frameGeometry();
        frame.moveCenter(window->frameGeometry().center());
        move(frame.topLeft());
    }
    Edit1->setFocus(Qt::OtherFocusReason);
}

QString TFormConfirmarClave::obtenerClave(bool *Aceptada)
{
    // The same dialog can be run again, and must not show the text of the time before.
    Edit1->clear();
    const bool ok = exec() == QDialog::Accepted;
    if (Aceptada)
        *Aceptada = ok;
    // A cancelled dialog and an accepted empty text both give an empty string; Aceptada tells them
    // apart.
    return ok ? Edit1->text() : QString();
}
