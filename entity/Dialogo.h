#pragma once

// Every message box of the system: a question or notice with buttons (MessageDlg), a plain notice
// (ShowMessage), the window both show (TDialogoForm) and the silent mode that answers without
// showing anything.

#include "entity/quorel_global.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QPainter;
class QPushButton;
class QScrollArea;
class QShowEvent;

// The kind of a message: it picks the picture and the first word of the caption.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons a caller may ask for. Only yes, no, OK, cancel, abort, ignore, no to all and yes to
// all have a place in the window; the others are accepted and ignored.
enum TMsgDlgBtn {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// What MessageDlg answers: the result of the button pressed. Closing the window any other way
// answers mrCancel.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

// Shows the message in a TDialogoForm owned by the active window and answers the result of the
// button pressed; the owner gets the focus back afterwards. Callable from any thread: from a
// worker the GUI thread shows the box while the worker waits for the answer. Answers mrCancel
// when no box can be shown (no GUI application, or the program is being torn down).
QUOREL_EXPORT int MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons);

// A notice with the information picture and a single "&Aceptar".
QUOREL_EXPORT void ShowMessage(const QString &msg);

// The silent mode: while it is on, or while the environment variable TOLVANA_SILENT_MESSAGES is
// set, no box is shown and MessageDlg answers ResultadoSilencioso() (or what the silent answerer
// says, when one is installed). Off and 0 at start. Process-wide, any thread.
QUOREL_EXPORT bool ModoSilencioso();
QUOREL_EXPORT void SetModoSilencioso(bool silencioso);
QUOREL_EXPORT int ResultadoSilencioso();
QUOREL_EXPORT void SetResultadoSilencioso(int resultado);

// Lets a test see each message it silences and answer each one on its own (a different answer
// per question, or a queue of them). It runs on the thread that asked; an empty function removes
// it.
using TRespuestaSilenciosa =
    std::function<int(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)>;
QUOREL_EXPORT void SetRespuestaSilenciosa(TRespuestaSilenciosa respuesta);

// The message window: the picture of its kind, the lines of the message, and four buttons that
// are always there, left to right "&Sí", "Sí a &Todo", "N&o a Todo", "&No"; the ones asked for
// are enabled, and OK, ignore, abort and cancel take the places of yes, yes to all, no to all and
// no. Enter presses the focused button, Esc the last one while it is enabled.
class QUOREL_EXPORT TDialogoForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDialogoForm(QWidget *owner = nullptr);
    ~TDialogoForm() override;

    // Sizes the window to the text.
    void SetMensaje(const QString &mensaje);
    QString getMensaje() const;

    // Sets the picture and the caption; the custom kind has neither.
    void setTipo(TMsgDlgType tipo);
    TMsgDlgType getTipo() const;

    void setButtons(TMsgDlgButtons buttons);
    // The places that are enabled, each read as yes, yes to all, no to all or no.
    TMsgDlgButtons getButtons() const;

public slots:
    // Any close that is not a button answers mrCancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Lienzo;

    void FormCreate();
    void DeterminarAplicacion();
    void CalcularTam();
    void FormPaint(QPainter &painter) const;

    QWidget *Panel1;
    QPushButton *Button1;
    QList<QPixmap> ImageList1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button4;
    QScrollArea *m_area;
    Lienzo *m_lienzo;

    QStringList FMensaje;
    QString FAplicacion;
    int FTipo = -1;
    // The lines as painted: those of the message, with any too wide for the screen wrapped.
    QStringList m_lineas;
};
