/*
 * Builds the dialog's two fixed tabs in code and reacts to what the user does with their controls.
 * The constructor creates the pages first and then installs three replaceable pick functions,
 * through which the colour, the font and the database file are asked for. The values set here are
 * starting values that SetConfigManager later replaces from the store. The highlight colour lives
 * in FHighlight with Panel2 as its sample, while the default font is held by CBFuente itself and
 * its colour by FFontColour.
 */
#include "shell/config/ConfiguracionForm.h"

#include "platform/config/Folders.h"
#include "platform/ui/EditMask.h"
#include "shell/config/ConfigInformeFrame.h"
#include "shell/config/DatabaseField.h"
#include "shell/config/HeaderEditor.h"
#include "shell/config/ShellSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// Digits only, 0 to 65535: what the proxy can be given.
const QRegularExpression kPort(QStringLiteral(
    "^(|[0-9]{1,4}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])$"));

// The port as typed into its mask: the places still blank are no part of the number.
class PortValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Answers Acceptable or Invalid and never Intermediate, so a keystroke that takes the number
    // out of range is refused at once. "6553" with its blanks removed passes; a further 6 makes
    // 65536, which no branch of kPort matches. An empty field passes by the pattern's empty first
    // alternative.
    State validate(QString &input, int &) const override
    {
        QString digits = input;
        digits.remove(u'_');
        digits.remove(u' ');
        return kPort.match(digits).hasMatch() ? Acceptable : Invalid;
    }
};

QCheckBox *checkBox(const QString &caption, const char *name, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

TConfiguracionForm::TConfiguracionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfiguracionForm"));
    setWindowTitle(QStringLiteral("Configuración"));
    // Must come before buildGeneral, whose last step paints the sample with FHighlight.
    FHighlight = ShellSettings::defaultHighlight();
    FFontColour = tolvana::ui::Colour::system(tolvana::ui::Colour::WindowText);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    buildGeneral();
    buildInformes();

    BAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BAceptar->setDefault(true);
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    connect(BAceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
    connect(BCancelar, &QPushButton::clicked, this, [this] { CancelarClick(); });

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BAceptar);
    buttons->addWidget(BCancelar);
    buttons->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // The pick functions return whether the user confirmed and change their argument only in that
    // case. QColorDialog reports a cancel as an invalid colour.
    pickColour = [this](tolvana::ui::Colour &colour) {
        const QColor chosen = QColorDialog::getColor(colour.toQColor(), this);
        if (!chosen.isValid())
            return false;
        colour = tolvana::ui::Colour::fromQColor(chosen);
        return true;
    };
    // QFontDialog hands back the initial font on cancel, so only the flag tells a cancel from an
    // unchanged font.
    pickFont = [this](QFont &font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    // An empty answer means that no file was chosen, and SeleccionarClick then leaves the field as
    // it is.
    pickDatabaseFile = [this](const QString &folder) {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Base de datos Firebird (*.fdb)"),
                               QStringLiteral("Base de datos Interbase (*.gdb)")});
        dialog.setDefaultSuffix(QStringLiteral("fdb"));
        dialog.setDirectory(folder);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    resize(600, 540);
}

TConfiguracionForm::~TConfiguracionForm() = default;

void TConfiguracionForm::buildGeneral()
{
    TabGeneral = new QWidget;
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    // This page has to stay at index 0: AceptarClick selects that index to show the database
    // field, and ShowModulePage falls back on it.
    PageControl1->addTab(TabGeneral, QStringLiteral("&General"));
    auto *page = new QVBoxLayout(TabGeneral);

    auto *database = new QGroupBox(QStringLiteral("Base de datos"), TabGeneral);
    Edit1 = new QLineEdit(database);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // QLineEdit has no signal for a double click, so eventFilter watches for it.
    Edit1->installEventFilter(this);
    BSeleccionar = new QPushButton(QStringLiteral("&Seleccionar.."), database);
    connect(BSeleccionar, &QPushButton::clicked, this, [this] { SeleccionarClick(); });
    CBConservar =
        checkBox(QStringLiteral("Conservar usuario y contraseña"), "CBConservar", database);
    // Accepted before it is ever shown, the dialog keeps the credentials as well.
    CBConservar->setChecked(true);
    auto *databaseLayout = new QGridLayout(database);
    databaseLayout->addWidget(Edit1, 0, 0);
    databaseLayout->addWidget(BSeleccionar, 0, 1);
    databaseLayout->addWidget(CBConservar, 1, 0, 1, 2);
    page->addWidget(database);

    auto *windows = new QGroupBox(QStringLiteral("Formas de operar las pantallas"), TabGeneral);
    CBMenu = checkBox(QStringLiteral("Menú"), "CBMenu", windows);
    CBBotones = checkBox(QStringLiteral("Botones"), "CBBotones", windows);
    CBBarra = checkBox(QStringLiteral("Barra de botones"), "CBBarra", windows);
    auto *windowsLayout = new QHBoxLayout(windows);
    for (QCheckBox *box : {CBMenu, CBBotones, CBBarra}) {
        windowsLayout->addWidget(box);
        // With the menu and the tool bar both off, unticking CBBotones ticks it again at once. The
        // correction uses setChecked, which emits no clicked signal, so the handler does not call
        // itself.
        connect(box, &QCheckBox::clicked, this, [this] { keepButtonsReachable(); });
    }
    page->addWidget(windows);

    auto *internet = new QGroupBox(QStringLiteral("Internet"), TabGeneral);
    auto *proxy = new QGroupBox(QStringLiteral("Proxy"), internet);
    Edit2 = new QLineEdit(proxy);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    MaskEdit1 = new QLineEdit(proxy);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // Eight places for digits, none of them required; the range is the validator's to keep.
    MaskEdit1->setInputMask(tolvana::ui::editMask(QStringLiteral("99999999;0;_")).inputMask);
    MaskEdit1->setValidator(new PortValidator(MaskEdit1));
    MaskEdit1->setMaximumWidth(80);
    auto *proxyLayout = new QHBoxLayout(proxy);
    proxyLayout->addWidget(Edit2, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Puerto:"), proxy));
    proxyLayout->addWidget(MaskEdit1);
    auto *access = new QGroupBox(QStringLiteral("Acceso"), internet);
    // Sharing a parent makes the two radio buttons exclusive, which lets acceso look at RBProxy
    // alone.
    RBDirecto = new QRadioButton(QStringLiteral("Directo"), access);
    RBProxy = new QRadioButton(QStringLiteral("Utilizar proxy"), access);
    RBDirecto->setChecked(true);
    auto *accessLayout = new QHBoxLayout(access);
    accessLayout->addWidget(RBDirecto);
    accessLayout->addWidget(RBProxy);
    auto *internetLayout = new QVBoxLayout(internet);
    internetLayout->addWidget(proxy);
    internetLayout->addWidget(access);
    page->addWidget(internet);

    auto *fields = new QGroupBox(QStringLiteral("Campos de datos"), TabGeneral);
    CBBarraTexto = checkBox(QStringLiteral("Mostrar barra de edición en áreas de texto"),
                            "CBBarraTexto", fields);
    CBResaltar = checkBox(QStringLiteral("Resaltar el campo activo"), "CBResaltar", fields);
    CBResaltar->installEventFilter(this);
    Panel2 = new QWidget(fields);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedSize(40, 18);
    // A plain child widget does not paint its background by itself; without this the colour put in
    // the palette would not show.
    Panel2->setAutoFillBackground(true);
    CBFuente =
        checkBox(QStringLiteral("Utilizar este tipo de carácter por omisión"), "CBFuente", fields);
    CBFuente->installEventFilter(this);
    // Ticking the box asks for a colour at once; a cancel there leaves the box ticked with the
    // earlier colour. The isVisible test keeps a click made from code on a hidden dialog from
    // opening a modal window. CBFuente below follows the same pattern.
    connect(CBResaltar, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked && isVisible())
            chooseColour();
    });
    connect(CBFuente, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked && isVisible())
            chooseFont();
    });
    auto *fieldsLayout = new QGridLayout(fields);
    fieldsLayout->addWidget(CBBarraTexto, 0, 0, 1, 2);
    fieldsLayout->addWidget(CBResaltar, 1, 0);
    fieldsLayout->addWidget(Panel2, 1, 1);
    fieldsLayout->addWidget(CBFuente, 2, 0, 1, 2);
    page->addWidget(fields);
    page->addStretch(1);
    setHighlightColour(FHighlight);
}

void TConfiguracionForm::buildInformes()
{
    TabInformes = new QWidget;
    TabInformes->setObjectName(QStringLiteral("TabInformes"));
    PageControl1->addTab(TabInformes, QStringLiteral("&Informes"));
    // BuildReportFrames adds its frames to this layout and casts it to QVBoxLayout without a
    // check, so its type must not change.
    auto *page = new QVBoxLayout(TabInformes);
    GBCabecera = new QGroupBox(QStringLiteral("Cabecera Personalizada"), TabInformes);
    Cabecera = new HeaderEditor(GBCabecera);
    auto *headerLayout = new QVBoxLayout(GBCabecera);
    headerLayout->addWidget(Cabecera);
    page->addWidget(GBCabecera, 1);
}

// Keeps the value and its sample in step, so changes go through here once Panel2 exists.
// FHighlight holds the colour as given; only the sample is converted, using the application's
// palette.
void TConfiguracionForm::setHighlightColour(tolvana::ui::Colour Colour)
{
    FHighlight = Colour;
    QPalette palette = Panel2->palette();
    palette.setColor(QPalette::Window, Colour.toQColor(QApplication::palette()));
    Panel2->setPalette(palette);
}

// The check box is both the store and the sample of the default font: its caption is drawn in the
// font the user picked.
QFont TConfiguracionForm::fieldFont() const
{
    return CBFuente->font();
}

// The colour is only remembered. The caption of the check box shows the font but not the colour.
void TConfiguracionForm::setFieldFont(const QFont &Font, tolvana::ui::Colour Colour)
{
    CBFuente->setFont(Font);
    FFontColour = Colour;
}

int TConfiguracionForm::acceso() const
{
    return RBProxy->isChecked() ? 1 : 0;
}

// Called after a click on one of the three boxes and after loading. If either the menu or the tool
// bar is on, the state of CBBotones is left alone.
void TConfiguracionForm::keepButtonsReachable()
{
    // A window with neither menu nor tool bar must still offer its commands somewhere.
    if (!CBMenu->isChecked() && !CBBarra->isChecked())
        CBBotones->setChecked(true);
}

// Works on a copy, so a cancelled choice leaves both FHighlight and the sample untouched. The pick
// function is a public member and may be empty, in which case nothing happens.
void TConfiguracionForm::chooseColour()
{
    tolvana::ui::Colour colour = FHighlight;
    if (pickColour && pickColour(colour))
        setHighlightColour(colour);
}

// A QFont carries no colour, so the present FFontColour is handed on unchanged with the new font.
void TConfiguracionForm::chooseFont()
{
    QFont font = fieldFont();
    if (pickFont && pickFont(font))
        setFieldFont(font, FFontColour);
}

// The folder where the search starts is also the one storedDatabaseName works with. AceptarClick
// makes the same conversion again, which covers names typed by hand.
void TConfiguracionForm::SeleccionarClick()
{
    const QString file = pickDatabaseFile ? pickDatabaseFile(databasesFolder()) : QString();
    if (!file.isEmpty())
        Edit1->setText(storedDatabaseName(file, databasesFolder()));
}

// Returning true ends the event here: the line edit does not also select a word on the double
// click, and the check boxes do not see Ctrl+Enter. That key opens the picker without changing the
// tick, so a colour or font can be changed while its box stays as it is.
bool TConfiguracionForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
        SeleccionarClick();
        return true;
    }
    if ((watched == CBResaltar || watched == CBFuente) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // testFlag lets other modifiers accompany Ctrl. The Enter key of the numeric pad needs
        // this, since Qt adds a keypad modifier to it.
        if (key->modifiers().testFlag(Qt::ControlModifier) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (watched == CBResaltar)
                chooseColour();
            else
                chooseFont();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
