/*
 * Drives the message box form and the calls that open it, first with real widgets on screen and
 * then with the boxes silenced. MessageDlg blocks until its box is answered, so a test stores an
 * action in the fixture's event filter before the call; the filter notices the box being shown and
 * queues the action for the box's own event loop. Tests of caption, picture and size build the
 * form directly instead. The silencing variable, the silent settings and the application title
 * belong to the whole process, so the fixture saves or resets them around each test.
 */
#include "entity/Dialogo.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Deals with each message box as soon as it is up, as a user would, and counts the boxes.
class Usuario : public QObject
{
public:
    // Runs while MessageDlg is still waiting, so what it captures by reference must outlive that
    // call. When it is empty the box is simply rejected.
    std::function<void(TDialogoForm &)> accion;
    int vistos = 0;

    // The filter sits on the application because MessageDlg makes its own form and returns just a
    // number, which leaves a test no widget to watch.
    Usuario() { qApp->installEventFilter(this); }
    ~Usuario() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        auto *dialogo = qobject_cast<TDialogoForm *>(objeto);
        // The result is false on every path, so the form still receives its show event.
        if (!dialogo || evento->type() != QEvent::Show)
            return false;
        ++vistos;
        // Queued: while the box shows, its own event loop has not started yet.
        QMetaObject::invokeMethod(
            qApp,
            [this, d = QPointer<TDialogoForm>(dialogo)] {
                // The pointer turns null if the form dies before this runs, or while the action
                // runs. That is why it is tested again before the reject.
                if (d && accion)
                    accion(*d);
                // A box left up would hang the test instead of failing it.
                if (d && d->isVisible())
                    d->reject();
            },
            Qt::QueuedConnection);
        return false;
    }
};

// The four buttons, left to right.
QList<QPushButton *> botones(TDialogoForm &dialogo)
{
    // Button4 comes second, so index 1 means Button4 and index 2 means Button2 wherever the tests
    // pick a button by number.
    QList<QPushButton *> lista;
    for (const char *nombre : {"Button1", "Button4", "Button2", "Button3"})
        lista << dialogo.findChild<QPushButton *>(QLatin1String(nombre));
    return lista;
}

// A key goes where the keyboard focus is.
void pulsar(TDialogoForm &dialogo, Qt::Key tecla)
{
    // With no focused child the key goes to the form itself.
    QWidget *foco = dialogo.focusWidget();
    QTest::keyClick(foco ? foco : &dialogo, tecla);
}

QString lineas(const QStringList &texto)
{
    return texto.join(QLatin1Char('\n'));
}

// Each test gets a new fixture, so the box count starts at zero and no action is left over from
// another test.
class DialogoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These tests show the boxes; the suite may have silenced them for everyone else.
        m_silencioEntorno = qEnvironmentVariableIsSet(kVariable);
        // Whether the variable exists is kept apart from its value, because an empty value and a
        // missing variable both read as empty here.
        m_valorEntorno = qgetenv(kVariable);
        qunsetenv(kVariable);
        m_titulo = tolvana::ui::Application::title();
    }

    void TearDown() override
    {
        SetModoSilencioso(false);
        SetResultadoSilencioso(0);
        // The answerer of a silent test captures that test's local variables by reference, so it
        // must not stay installed once the test has ended, even after a failed assertion.
        SetRespuestaSilenciosa({});
        if (m_silencioEntorno)
            qputenv(kVariable, m_valorEntorno);
        else
            qunsetenv(kVariable);
        tolvana::ui::Application::setTitle(m_titulo);
    }

    // Setting this variable silences the boxes without any call to SetModoSilencioso.
    static constexpr const char *kVariable = "TOLVANA_SILENT_MESSAGES";
    Usuario usuario;

private:
    bool m_silencioEntorno = false;
    QByteArray m_valorEntorno;
    QString m_titulo;
};

enum class Gesto { Enter, Esc, EscLuegoEnter, Cerrar, Clic };

struct CasoBotones
{
    const char *nombre;
    TMsgDlgButtons pedidos;
    QStringList textos;  // left to right
    const char *activos; // '1' where the button is enabled, left to right
    Gesto gesto;
    int lugar; // the button clicked, for Gesto::Clic
    int respuesta;
};

// Places are fixed: yes or OK, then yes to all or ignore, then no to all or abort, then no or
// cancel. A button that was not asked for stays visible but disabled, with its usual text.
TEST_F(DialogoTest, TheFourButtonsFollowTheSetAskedForAndAnswerTheirResults)
{
    const QStringList normales = {u"&Sí"_s, u"Sí a &Todo"_s, u"N&o a Todo"_s, u"&No"_s};
    const QStringList aceptar = {u"&Aceptar"_s, normales[1], normales[2], normales[3]};
    const QStringList aceptarCancelar = {aceptar[0], normales[1], normales[2], u"&Cancelar"_s};
    const QStringList abortarIgnorar = {normales[0], u"&Ignorar"_s, u"A&bortar"_s, normales[3]};
    const TMsgDlgButtons cuatro = mbYes | mbNo | mbNoToAll | mbYesToAll;

    // For yes and no the pattern is 1001: places 0 and 3 are enabled. Esc then answers mrNo, yet
    // closing the window answers mrCancel although no cancel button exists. When two buttons want
    // one place, yes wins over OK and no wins over cancel. Retry, help, close and all have no
    // place, so a set made of just these behaves like OK alone.
    const CasoBotones casos[] = {
        {"yes/no: Esc is no", mbYes | mbNo, normales, "1001", Gesto::Esc, 0, mrNo},
        {"yes/no: Enter is yes", mbYes | mbNo, normales, "1001", Gesto::Enter, 0, mrYes},
        {"yes/no: closing the window", mbYes | mbNo, normales, "1001", Gesto::Cerrar, 0, mrCancel},
        {"OK: Enter", mbOK, aceptar, "1000", Gesto::Enter, 0, mrOk},
        {"OK: Esc does nothing", mbOK, aceptar, "1000", Gesto::EscLuegoEnter, 0, mrOk},
        {"four: yes to all", cuatro, normales, "1111", Gesto::Clic, 1, mrYesToAll},
        {"four: no to all", cuatro, normales, "1111", Gesto::Clic, 2, mrNoToAll},
        {"OK/cancel: Esc is cancel", mbOK | mbCancel, aceptarCancelar, "1001", Gesto::Esc, 0,
         mrCancel},
        {"OK/cancel: click cancel", mbOK | mbCancel, aceptarCancelar, "1001", Gesto::Clic, 3,
         mrCancel},
        {"abort/retry/ignore: Enter is the first enabled", mbAbort | mbRetry | mbIgnore,
         abortarIgnorar, "0110", Gesto::Enter, 0, mrIgnore},
        {"abort/retry/ignore: abort", mbAbort | mbRetry | mbIgnore, abortarIgnorar, "0110",
         Gesto::Clic, 2, mrAbort},
        {"no alone: Enter is no", mbNo, normales, "0001", Gesto::Enter, 0, mrNo},
        {"yes keeps its place before OK", mbYes | mbOK, normales, "1000", Gesto::Enter, 0, mrYes},
        {"no keeps its place before cancel", mbNo | mbCancel, normales, "0001", Gesto::Esc, 0,
         mrNo},
        {"only buttons without a place still offer OK", mbRetry | mbHelp | mbClose | mbAll, aceptar,
         "1000", Gesto::Enter, 0, mrOk},
        {"no buttons at all still offer OK", {}, aceptar, "1000", Gesto::Enter, 0, mrOk},
    };

    for (const CasoBotones &caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Set again for every row, because the lambda refers to the current row. It has finished
        // by the time MessageDlg returns.
        usuario.accion = [&](TDialogoForm &dialogo) {
            const QList<QPushButton *> lista = botones(dialogo);
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(lista[i]->isVisible()) << i;
                EXPECT_EQ(lista[i]->text(), caso.textos[i]) << i;
                EXPECT_EQ(lista[i]->isEnabled(), caso.activos[i] == '1') << i;
                if (i > 0) {
                    // Checks that the order used by the helper is also the order on screen.
                    EXPECT_LT(lista[i - 1]->x(), lista[i]->x()) << i;
                }
            }
            switch (caso.gesto) {
            case Gesto::Enter:
                pulsar(dialogo, Qt::Key_Return);
                break;
            case Gesto::Esc:
                pulsar(dialogo, Qt::Key_Escape);
                break;
            case Gesto::EscLuegoEnter:
                pulsar(dialogo, Qt::Key_Escape);
                // A failed assertion leaves just this lambda. The filter then rejects the box, so
                // MessageDlg still returns.
                ASSERT_TRUE(dialogo.isVisible());
                pulsar(dialogo, Qt::Key_Return);
                break;
            case Gesto::Cerrar:
                dialogo.close();
                break;
            case Gesto::Clic:
                QTest::mouseClick(lista[caso.lugar], Qt::LeftButton);
                break;
            }
        };
        EXPECT_EQ(MessageDlg(u"¿Continuar?"_s, mtConfirmation, caso.pedidos), caso.respuesta);
    }
    EXPECT_EQ(usuario.vistos, int(std::size(casos)));
}

// Digits and dots are dropped from the very end of the title and nowhere else. "Gym 2.1" leaves
// "Gym " with its blank, "v2.0." leaves "v", and a title ending in a bracket keeps its number. A
// custom box has no caption at all.
TEST_F(DialogoTest, TheCaptionIsTheKindAndTheTitleWithoutItsVersion)
{
    const struct
    {
        QString titulo;
        TMsgDlgType tipo;
        QString caption;
    } casos[] = {
        {u"Gym 2.1"_s, mtInformation, u"Información - Gym "_s},
        {u"Tolvana 1.0"_s, mtWarning, u"Advertencia - Tolvana "_s},
        {u"Tolvana"_s, mtConfirmation, u"Confirmación - Tolvana"_s},
        {u"Tolvana 1.0 [Pérez, Juan]"_s, mtError, u"Error - Tolvana 1.0 [Pérez, Juan]"_s},
        {u"v2.0."_s, mtError, u"Error - v"_s},
        {u"Tolvana 1.0"_s, mtCustom, QString()},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.titulo.toStdString());
        tolvana::ui::Application::setTitle(caso.titulo);
        TDialogoForm dialogo;
        dialogo.setTipo(caso.tipo);
        EXPECT_EQ(dialogo.windowTitle(), caso.caption);
        EXPECT_EQ(dialogo.getTipo(), caso.tipo);
    }
}

TEST_F(DialogoTest, OnlyTheFourKindsHaveAPicture)
{
    for (TMsgDlgType tipo : {mtInformation, mtConfirmation, mtWarning, mtError, mtCustom}) {
        SCOPED_TRACE(int(tipo));
        TDialogoForm dialogo;
        dialogo.setTipo(tipo);
        const QImage imagen = dialogo.grab(QRect(6, 6, 64, 64)).toImage();
        // Stays true while each pixel equals the top left one; both loops stop at the first
        // difference. A flat square means that no picture was drawn.
        bool liso = true;
        for (int y = 0; y < imagen.height() && liso; ++y)
            for (int x = 0; x < imagen.width() && liso; ++x)
                liso = imagen.pixel(x, y) == imagen.pixel(0, 0);
        EXPECT_EQ(liso, tipo == mtCustom);
    }
}

TEST_F(DialogoTest, EveryLineAddsOneLineHeightAboveTheMinimumSize)
{
    TDialogoForm corto;
    corto.SetMensaje(u"Hola"_s);
    EXPECT_EQ(corto.size(), QSize(422, 133));

    // Twelve lines already exceed the minimum height, as checked below. With fewer, the minimum
    // could hide the height that extra lines add.
    const QStringList doce(12, u"Línea"_s);
    QStringList conBlancas = doce; // two empty lines in between count like any other
    conBlancas.insert(6, QString());
    conBlancas.insert(6, QString());

    TDialogoForm base, masDos, saltoFinal;
    base.SetMensaje(lineas(doce));
    masDos.SetMensaje(lineas(conBlancas));
    // One newline at the end is dropped from the message, so neither the height nor the stored
    // text changes.
    saltoFinal.SetMensaje(lineas(doce) + u"\n"_s);
    const int paso = QFontMetrics(base.font()).height();
    EXPECT_GT(base.height(), 133);
    // Fourteen lines against twelve, so the difference is two font heights.
    EXPECT_EQ(masDos.height() - base.height(), 2 * paso);
    EXPECT_EQ(saltoFinal.height(), base.height());
    EXPECT_EQ(saltoFinal.getMensaje(), lineas(doce));
}

TEST_F(DialogoTest, TheWindowIsAsWideAsTheWidestLineNeeds)
{
    TDialogoForm dialogo;
    const QFontMetrics medida(dialogo.font());
    QString larga = u"Sin conexión"_s;
    // The text grows until it measures 500 pixels, so the test does not depend on the width of the
    // installed font.
    while (medida.horizontalAdvance(larga) < 500)
        larga += u" con el servidor"_s;
    dialogo.SetMensaje(u"corta\n"_s + larga + u"\ncorta"_s);
    // The text starts 80 from the left.
    EXPECT_GE(dialogo.width(), 80 + medida.horizontalAdvance(larga));
    // Three lines fit into the minimum height, so a taller window would mean that the long line
    // had been wrapped.
    EXPECT_EQ(dialogo.height(), 133);
}

TEST_F(DialogoTest, AMessageLargerThanTheScreenKeepsTheButtonsOnIt)
{
    const QSize pantalla = QGuiApplication::primaryScreen()->availableGeometry().size();
    const struct
    {
        // The three messages overflow in different ways: a line that can break at blanks, a word
        // with no blank to break at, and too many lines.
        const char *nombre;
        QString mensaje;
    } casos[] = {
        {"long line of words", QStringList(400, u"palabra"_s).join(QLatin1Char(' '))},
        {"one endless word", QString(3000, QLatin1Char('x'))},
        {"many lines", lineas(QStringList(500, u"Error en la fila"_s))},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nombre);
        TDialogoForm dialogo;
        dialogo.SetMensaje(caso.mensaje);
        dialogo.show();
        EXPECT_LE(dialogo.width(), pantalla.width());
        EXPECT_LE(dialogo.height(), pantalla.height());
        EXPECT_GT(dialogo.height(), 133); // wrapped, not cut off on the right
        for (QPushButton *boton : botones(dialogo)) {
            // A button's own position is relative to its parent, so it is mapped to the form
            // before the comparison.
            const QRect lugar(boton->mapTo(&dialogo, QPoint()), boton->size());
            EXPECT_TRUE(dialogo.rect().contains(lugar)) << boton->objectName().toStdString();
        }
        // Whatever does not fit can be scrolled to.
        const QScrollArea *area = dialogo.findChild<QScrollArea *>();
        ASSERT_NE(area, nullptr);
        // Viewport height plus the largest scroll offset is the height that can be reached. With a
        // viewport of 400 and contents of 1000, the scroll bar must go to at least 600.
        EXPECT_GE(area->viewport()->height() + area->verticalScrollBar()->maximum(),
                  area->widget()->minimumHeight());
        dialogo.hide();
    }
}

TEST_F(DialogoTest, TheOwnerGetsTheFocusBack)
{
    QWidget dueno;
    auto *primero = new QLineEdit(&dueno);
    auto *segundo = new QLineEdit(&dueno);
    auto *columna = new QVBoxLayout(&dueno);
    columna->addWidget(primero);
    columna->addWidget(segundo);
    dueno.show();
    dueno.activateWindow();
    // The second field takes the focus, so a return to the first one would be noticed.
    segundo->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &dueno);

    // MessageDlg is given no parent. The box is expected to pick the active window as its owner,
    // which is why that window is asserted first.
    QWidget *padre = nullptr;
    usuario.accion = [&](TDialogoForm &dialogo) {
        padre = dialogo.parentWidget();
        pulsar(dialogo, Qt::Key_Return);
    };
    EXPECT_EQ(MessageDlg(u"Guardado"_s, mtInformation, mbOK), mrOk);
    QCoreApplication::processEvents();
    EXPECT_EQ(padre, &dueno);
    EXPECT_EQ(QApplication::activeWindow(), &dueno);
    EXPECT_EQ(QApplication::focusWidget(), segundo);
}

TEST_F(DialogoTest, AnOwnerClosedForGoodWhileTheBoxIsUpAnswersCancel)
{
    auto *dueno = new QWidget;
    dueno->show();
    dueno->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), dueno);

    // Deleting the owner also destroys the box, its child, while MessageDlg is still waiting. The
    // call must notice this and answer mrCancel.
    usuario.accion = [&](TDialogoForm &) { delete dueno; };
    EXPECT_EQ(MessageDlg(u"¿Salir?"_s, mtConfirmation, mbYes | mbNo), mrCancel);
}

TEST_F(DialogoTest, ABoxAskedForByAWorkerIsShownByTheGuiThread)
{
    QThread *hiloDelDialogo = nullptr;
    usuario.accion = [&](TDialogoForm &dialogo) {
        hiloDelDialogo = QThread::currentThread();
        QTest::mouseClick(botones(dialogo)[1], Qt::LeftButton);
    };
    QEventLoop bucle;
    std::atomic<int> respuesta{-1};
    std::thread trabajador([&] {
        respuesta =
            MessageDlg(u"¿Borrar todas?"_s, mtConfirmation, mbYes | mbNo | mbYesToAll | mbNoToAll);
        // Queued, so that the quit runs in the thread of the loop and not in the worker.
        QMetaObject::invokeMethod(&bucle, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // This thread must process events before it joins: the worker waits for a box that is shown
    // here, so joining first would block both.
    bucle.exec();
    trabajador.join();
    EXPECT_EQ(respuesta.load(), mrYesToAll);
    EXPECT_EQ(hiloDelDialogo, qApp->thread());
}

TEST_F(DialogoTest, SilencedBoxesShowNothingAndAnswerThePresetResult)
{
    const struct
    {
        const char *nombre;
        bool variable;
        bool modo;
    } casos[] = {{"environment", true, false}, {"ModoSilencioso", false, true}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Each row turns on one of the two ways to silence and undoes it at the end, so each is
        // proved to work alone.
        if (caso.variable)
            qputenv(kVariable, "1");
        SetModoSilencioso(caso.modo);
        SetResultadoSilencioso(mrYes);
        EXPECT_EQ(MessageDlg(u"¿Continuar?"_s, mtConfirmation, mbYes | mbNo), mrYes);
        ShowMessage(u"Hecho"_s);
        qunsetenv(kVariable);
        SetModoSilencioso(false);
    }
    EXPECT_EQ(usuario.vistos, 0);
}

TEST_F(DialogoTest, ASilentAnswererSeesEachMessageAndAnswersIt)
{
    struct Visto
    {
        QString msg;
        TMsgDlgType tipo;
        TMsgDlgButtons botones;
    };
    QList<Visto> vistos;
    // One answer for MessageDlg and one for ShowMessage, which uses up mrNo although it returns
    // nothing. The third call comes after the answerer is removed and falls back to the preset
    // mrCancel.
    QList<int> respuestas = {mrYesToAll, mrNo};
    SetModoSilencioso(true);
    SetResultadoSilencioso(mrCancel);
    SetRespuestaSilenciosa([&](const QString &msg, TMsgDlgType tipo, TMsgDlgButtons b) {
        vistos.append({msg, tipo, b});
        return respuestas.takeFirst();
    });

    const TMsgDlgButtons cuatro = mbYes | mbNo | mbYesToAll | mbNoToAll;
    EXPECT_EQ(MessageDlg(u"¿Borrar?"_s, mtConfirmation, cuatro), mrYesToAll);
    ShowMessage(u"Hecho"_s);
    SetRespuestaSilenciosa({});
    EXPECT_EQ(MessageDlg(u"¿Otra vez?"_s, mtConfirmation, mbYes | mbNo), mrCancel);

    ASSERT_EQ(vistos.size(), 2);
    EXPECT_EQ(vistos[0].msg, u"¿Borrar?"_s);
    EXPECT_EQ(vistos[0].tipo, mtConfirmation);
    EXPECT_EQ(vistos[0].botones, cuatro);
    EXPECT_EQ(vistos[1].msg, u"Hecho"_s);
    EXPECT_EQ(vistos[1].tipo, mtInformation);
    EXPECT_EQ(vistos[1].botones, TMsgDlgButtons(mbOK));
    EXPECT_EQ(usuario.vistos, 0);
}

} // namespace
