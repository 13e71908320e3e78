#include "entity/Dialogo.h"

#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_modoSilencioso{false};
std::atomic<int> g_resultadoSilencioso{0};
std::mutex g_respuestaMutex;
TRespuestaSilenciosa g_respuesta;

constexpr QSize kTamMinimo{422, 133};
constexpr int kAltoPanel = 41;
constexpr QPoint kPosImagen{6, 6};
constexpr QSize kTamImagen{64, 64};
constexpr int kTextoX = 80;
constexpr int kTextoY = 10;
// The text starts at kTextoX and keeps a margin on its right.
constexpr int kMargenTexto = kTextoX + 16;
// The frame belongs to the window manager and is unknown before the window shows: room for a
// usual title bar and borders, so a window capped to the screen still fits with its frame.
constexpr QSize kMarcoVentana{16, 48};

const char *const kResultado = "ModalResult";

// Picture index -> kind and caption word.
struct Tipo
{
    TMsgDlgType tipo;
    QStringView palabra;
};
constexpr Tipo kTipos[] = {
    {mtInformation, u"Información"},
    {mtConfirmation, u"Confirmación"},
    {mtWarning, u"Advertencia"},
    {mtError, u"Error"},
};

bool silenciado()
{
    return g_modoSilencioso.load() || qEnvironmentVariableIsSet("TOLVANA_SILENT_MESSAGES");
}

int respuestaSilenciosa(const QString &msg, TMsgDlgType tipo, TMsgDlgButtons botones)
{
    TRespuestaSilenciosa respuesta;
    {
        std::lock_guard lock(g_respuestaMutex);
        respuesta = g_respuesta;
    }
    return respuesta ? respuesta(msg, tipo, botones) : g_resultadoSilencioso.load();
}

// The lines of a text as a string list holds them: a final line break opens no empty line.
QStringList partirLineas(const QString &texto)
{
    static const QRegularExpression salto(QStringLiteral("\r\n|\r|\n"));
    QStringList lineas = texto.split(salto);
    if (lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}

// Lines wider than the room are broken at blanks, or anywhere in a word that alone is too wide.
QStringList envolver(const QStringList &lineas, const QFont &letra, int ancho)
{
    const QFontMetrics medida(letra);
    QStringList salida;
    for (const QString &linea : lineas) {
        if (medida.horizontalAdvance(linea) <= ancho) {
            salida << linea;
            continue;
        }
        QTextLayout disposicion(linea, letra);
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        disposicion.setTextOption(opcion);
        disposicion.beginLayout();
        for (QTextLine trozo = disposicion.createLine(); trozo.isValid();
             trozo = disposicion.createLine()) {
            trozo.setLineWidth(ancho);
            QString texto = linea.mid(trozo.textStart(), trozo.textLength());
            while (texto.endsWith(QLatin1Char(' ')))
                texto.chop(1);
            salida << texto;
        }
        disposicion.endLayout();
    }
    return salida;
}

int mostrar(const QString &msg, TMsgDlgType tipo, TMsgDlgButtons botones)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // A program without windows cannot ask; the message is not lost all the same.
        tolvana::sys::logFailure(QStringLiteral("MessageDlg"), msg);
        return mrCancel;
    }
    const QPointer<QWidget> dueno = QApplication::activeWindow();
    QPointer<TDialogoForm> dialogo = new TDialogoForm(dueno);
    dialogo->SetMensaje(msg);
    dialogo->setTipo(tipo);
    dialogo->setButtons(botones);
    int resultado = dialogo->exec();
    if (dialogo)
        delete dialogo.data();
    else
        resultado = mrCancel; // the owner was closed for good and took the box with it
    if (dueno && dueno->isVisible())
        dueno->activateWindow();
    return resultado;
}

} // namespace

int MessageDlg(const QString &msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    if (silenciado())
        return respuestaSilenciosa(msg, dlgType, buttons);
    // Stays mrCancel when the program is torn down before the GUI thread gets to the box.
    int resultado = mrCancel;
    tolvana::ui::Application::runOnGuiThread([&] { resultado = mostrar(msg, dlgType, buttons); });
    return resultado;
}

void ShowMessage(const QString &msg)
{
    MessageDlg(msg, mtInformation, mbOK);
}

bool ModoSilencioso()
{
    return g_modoSilencioso.load();
}

void SetModoSilencioso(bool silencioso)
{
    g_modoSilencioso.store(silencioso);
}

int ResultadoSilencioso()
{
    return g_resultadoSilencioso.load();
}

void SetResultadoSilencioso(int resultado)
{
    g_resultadoSilencioso.store(resultado);
}

void SetRespuestaSilenciosa(TRespuestaSilenciosa respuesta)
{
    std::lock_guard lock(g_respuestaMutex);
    g_respuesta = std::move(respuesta);
}

// The area the picture and the text are painted on; it scrolls when the text is taller than the
// screen.
class TDialogoForm::Lienzo : public QWidget
{
public:
    explicit Lienzo(const TDialogoForm *dialogo) : m_dialogo(dialogo) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_dialogo->FormPaint(painter);
    }

private:
    const TDialogoForm *m_dialogo;
};

TDialogoForm::TDialogoForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("DialogoForm"));
    QFont letra = font();
    letra.setBold(true);
    setFont(letra);

    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_lienzo = new Lienzo(this);
    m_area->setWidget(m_lienzo);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kAltoPanel);
    QFont letraBotones = letra;
    letraBotones.setBold(false);
    Panel1->setFont(letraBotones);

    auto crearBoton = [this](const char *nombre) {
        auto *boton = new QPushButton(Panel1);
        boton->setObjectName(QLatin1String(nombre));
        boton->setMinimumWidth(75);
        boton->setFixedHeight(25);
        connect(boton, &QPushButton::clicked, this,
                [this, boton] { done(boton->property(kResultado).toInt()); });
        return boton;
    };
    Button1 = crearBoton("Button1");
    Button2 = crearBoton("Button2");
    Button3 = crearBoton("Button3");
    Button4 = crearBoton("Button4");
    Button1->setDefault(true);

    // Anchored to the right: a wider window grows on the left of the buttons.
    auto *filaBotones = new QHBoxLayout(Panel1);
    filaBotones->setContentsMargins(7, 8, 7, 8);
    filaBotones->setSpacing(13);
    filaBotones->addStretch();
    for (QPushButton *boton : {Button1, Button4, Button2, Button3})
        filaBotones->addWidget(boton);
    setTabOrder(Button1, Button4);
    setTabOrder(Button4, Button2);
    setTabOrder(Button2, Button3);

    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(m_area, 1);
    columna->addWidget(Panel1);

    FormCreate();
    setButtons(mbYes | mbNo);
    CalcularTam();
}

TDialogoForm::~TDialogoForm() = default;

void TDialogoForm::FormCreate()
{
    DeterminarAplicacion();
    for (QStyle::StandardPixmap imagen :
         {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
          QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical})
        ImageList1 << style()->standardIcon(imagen, nullptr, this).pixmap(kTamImagen);
}

void TDialogoForm::DeterminarAplicacion()
{
    // "Tolvana 1.0" shows as "Tolvana ": the version does not belong in every caption.
    const QString titulo = tolvana::ui::Application::title();
    const auto deVersion = [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); };
    qsizetype fin = titulo.size();
    while (fin > 0 && deVersion(titulo[fin - 1]))
        --fin;
    FAplicacion = titulo.left(fin);
}

void TDialogoForm::SetMensaje(const QString &mensaje)
{
    FMensaje = partirLineas(mensaje);
    CalcularTam();
}

QString TDialogoForm::getMensaje() const
{
    return FMensaje.join(QLatin1Char('\n'));
}

void TDialogoForm::CalcularTam()
{
    // Measuring and painting share one step, so an empty line takes its place like any other.
    const QFontMetrics medida(font());
    const int paso = medida.height();

    // A long server error must not push the buttons off the screen: the window is capped to the
    // screen, long lines are wrapped and a text still too tall scrolls.
    QSize tope(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen *pantalla = screen())
        tope = pantalla->availableGeometry().size() - kMarcoVentana;
    const int anchoTexto = qMax(1, tope.width() - kMargenTexto);
    m_lineas = envolver(FMensaje, font(), anchoTexto);
    int alto = kTextoY + int(m_lineas.size()) * paso;
    int barra = 0;
    if (kAltoPanel + alto > tope.height()) {
        barra = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
        m_lineas = envolver(FMensaje, font(), qMax(1, anchoTexto - barra));
        alto = kTextoY + int(m_lineas.size()) * paso;
    }
    int ancho = 0;
    for (const QString &linea : std::as_const(m_lineas))
        ancho = qMax(ancho, medida.horizontalAdvance(linea));

    m_lienzo->setMinimumHeight(alto);
    m_lienzo->update();
    const QSize minimo = kTamMinimo.expandedTo(QSize(Panel1->minimumSizeHint().width(), 0));
    setFixedSize(
        QSize(ancho + kMargenTexto + barra, kAltoPanel + alto).expandedTo(minimo).boundedTo(tope));
}

void TDialogoForm::setTipo(TMsgDlgType tipo)
{
    FTipo = -1;
    for (int i = 0; i < int(std::size(kTipos)); ++i) {
        if (kTipos[i].tipo == tipo) {
            FTipo = i;
            setWindowTitle(
                QStringLiteral("%1 - %2").arg(kTipos[i].palabra.toString(), FAplicacion));
        }
    }
    m_lienzo->update();
}

TMsgDlgType TDialogoForm::getTipo() const
{
    return FTipo >= 0 && FTipo < int(std::size(kTipos)) ? kTipos[FTipo].tipo : mtCustom;
}

namespace {

// A place among the four buttons: what it answers by itself, and what takes its place when only
// the substitute is asked for.
struct Lugar
{
    QPushButton *boton;
    TMsgDlgBtn propio;
    int resultado;
    QStringView texto;
    TMsgDlgBtn sustituto;
    int resultadoSustituto;
    QStringView textoSustituto;
};

void ponerBoton(QPushButton *boton, QStringView texto, int resultado, bool activo)
{
    boton->setText(texto.toString());
    boton->setProperty(kResultado, resultado);
    boton->setEnabled(activo);
}

} // namespace

void TDialogoForm::setButtons(TMsgDlgButtons buttons)
{
    const Lugar lugares[] = {
        {Button1, mbYes, mrYes, u"&Sí", mbOK, mrOk, u"&Aceptar"},
        {Button4, mbYesToAll, mrYesToAll, u"Sí a &Todo", mbIgnore, mrIgnore, u"&Ignorar"},
        {Button2, mbNoToAll, mrNoToAll, u"N&o a Todo", mbAbort, mrAbort, u"A&bortar"},
        {Button3, mbNo, mrNo, u"&No", mbCancel, mrCancel, u"&Cancelar"},
    };
    bool alguno = false;
    for (const Lugar &lugar : lugares) {
        const bool propio = buttons.testFlag(lugar.propio);
        const bool sustituto = buttons.testFlag(lugar.sustituto);
        if (sustituto && !propio)
            ponerBoton(lugar.boton, lugar.textoSustituto, lugar.resultadoSustituto, true);
        else
            ponerBoton(lugar.boton, lugar.texto, lugar.resultado, propio);
        alguno = alguno || propio || sustituto;
    }
    // Asked only for buttons that have no place (retry, help...), the box would have no way out
    // but the window manager's close: it offers OK instead.
    if (!alguno)
        ponerBoton(Button1, u"&Aceptar", mrOk, true);
}

TMsgDlgButtons TDialogoForm::getButtons() const
{
    TMsgDlgButtons botones;
    botones.setFlag(mbYes, Button1->isEnabled());
    botones.setFlag(mbYesToAll, Button4->isEnabled());
    botones.setFlag(mbNoToAll, Button2->isEnabled());
    botones.setFlag(mbNo, Button3->isEnabled());
    return botones;
}

void TDialogoForm::reject()
{
    done(mrCancel);
}

void TDialogoForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc is the last button's key, and a disabled button answers nothing.
        if (Button3->isEnabled())
            Button3->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDialogoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first enabled button in tab order has the focus, so Enter answers it even when "&Sí"
    // is disabled.
    for (QPushButton *boton : {Button1, Button4, Button2, Button3}) {
        if (boton->isEnabled()) {
            boton->setFocus(Qt::ActiveWindowFocusReason);
            break;
        }
    }
}

void TDialogoForm::FormPaint(QPainter &painter) const
{
    if (FTipo >= 0 && FTipo < ImageList1.size())
        painter.drawPixmap(QRect(kPosImagen, kTamImagen), ImageList1[FTipo]);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics medida(font());
    int y = kTextoY;
    for (const QString &linea : m_lineas) {
        painter.drawText(kTextoX, y + medida.ascent(), linea);
        y += medida.height();
    }
}
