#pragma once

#include "modkit/ModuleProtocol.h"

#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QLabel;
class QStatusBar;

// The status window shown while the program starts: a picture and one line of text. It stays at
// least five seconds (a close asked for earlier waits for the timer) and frees itself once closed.
// It stays on top, except that it steps out of the way of any modal dialog shown meanwhile (the
// login, the table questions, the connection dialog) and comes back when the last one goes.
class TEstatus : public QWidget, public IStatusText
{
    Q_OBJECT
public:
    explicit TEstatus(QWidget *parent = nullptr);
    ~TEstatus() override;

    QString Estatus() const { return GetEstatus(); }
    void SetEstatus(const QString &Text);
    QString GetEstatus() const;
    void setEstatus(const QString &Text) override { SetEstatus(Text); }
    // A picture file, read within bounds (ui::readPictureFile); one that cannot be read, or that
    // breaks a bound, is ignored and the picture shown stays.
    void setImagen(const QString &File);
    QString Imagen() const { return FArch; }

    // The end of the start-up: the window goes at once when its time is up, else when its timer
    // runs out, and frees itself. Unlike close(), this does not depend on the window the platform
    // made for it, which may be gone while it stepped back for a dialog; a close lost there would
    // leave it to come back after every later dialog.
    void closeWhenDone();

    // Whether it is hidden now for a modal dialog.
    bool steppedBack() const { return !m_modals.isEmpty(); }
    // The picture shown above the text; null when there is none.
    QPixmap picture() const;

signals:
    // Each text written, as it is written.
    void estatusChanged(const QString &Text);

protected:
    // Shows the picture and sizes the window to it.
    void setPicture(const QPixmap &Picture);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToPicture();
    void Timer1Timer();
    void finish();

    QStatusBar *StatusBar1;
    QLabel *Image1;
    QTimer Timer1;
    QString FArch;
    bool FClosed = false;
    bool m_timerDone = false;
    QSet<QObject *> m_modals;
};

// The program's status window: its caption and its picture, drawn to the window's size.
class TTolvanaEstatus : public TEstatus
{
    Q_OBJECT
public:
    explicit TTolvanaEstatus(QWidget *parent = nullptr);
};
