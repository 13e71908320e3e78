#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace tolvana::test {

// A person at the keyboard: answers the program's modal dialogs in turn as they open, one step
// each, and keeps their captions. A dialog with no step left is cancelled, so a test never hangs.
class Teclado
{
public:
    using Paso = std::function<void(QWidget &Dialog)>;

    Teclado()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mirar(); });
        m_timer.start();
    }

    Teclado &paso(Paso P)
    {
        m_pasos << std::move(P);
        return *this;
    }
    // The login: the name, the password, then Enter in the password.
    Teclado &ingresar(const QString &Nombre, const QString &Clave)
    {
        return paso([Nombre, Clave](QWidget &D) {
            D.findChild<QLineEdit *>("LabeledEdit1")->setText(Nombre);
            auto *clave = D.findChild<QLineEdit *>("LabeledEdit2");
            clave->setText(Clave);
            QTest::keyClick(clave, Qt::Key_Return);
        });
    }
    Teclado &cancelar()
    {
        return paso([](QWidget &D) {
            if (auto *b = D.findChild<QPushButton *>("Button2"))
                b->click();
            else if (auto *d = qobject_cast<QDialog *>(&D))
                d->reject();
        });
    }
    // The password's confirmation.
    Teclado &confirmar(const QString &Clave)
    {
        return paso([Clave](QWidget &D) {
            D.findChild<QLineEdit *>("Edit1")->setText(Clave);
            D.findChild<QPushButton *>("Button1")->click();
        });
    }

    QStringList vistos; // the captions of the dialogs, in order
    bool sobrantes() const { return !m_pasos.isEmpty(); }

private:
    void mirar()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_ultimo || !modal->isVisible())
            return;
        m_ultimo = modal;
        vistos << modal->windowTitle();
        if (m_pasos.isEmpty()) {
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        m_pasos.takeFirst()(*modal);
    }

    QTimer m_timer;
    QList<Paso> m_pasos;
    QPointer<QWidget> m_ultimo;
};

} // namespace tolvana::test
