/*
 * Builds the about box and fills its two text tabs. The constructor lays out the widgets and
 * writes the credits at once, but the modules tab stays empty until SetModuleVersions is called.
 * That call empties both tabs and writes them again, so it can be repeated. Lines are appended
 * through addLine, which depends on a property kept on each browser and reset by clearLines.
 * Clicks on a credit's address and on the bottom link both end in openWithDesktop.
 */
#include "shell/help/AboutForm.h"

#include "platform/ui/Application.h"
#include "shell/help/DesktopOpener.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tolvana::shell {

namespace {

// Plain UTF-8 literals, so the table can be constexpr; they must be decoded with fromUtf8 when
// shown, since the descriptions hold accented letters.
struct Credit
{
    const char *name;
    const char *description;
    const char *reference;
};

// The products of other makers the program and its modules are built with.
constexpr Credit kCredits[] = {
    {"Qt",
     "Biblioteca de interfaz gráfica y servicios de la aplicación, bajo la licencia GNU LGPL v3.",
     "https://www.qt.io"},
    {"Firebird", "Motor de base de datos relacional, bajo las licencias IPL e IDPL.",
     "https://firebirdsql.org"},
    {"OpenSSL", "Biblioteca criptográfica, bajo la licencia Apache 2.0.",
     "https://www.openssl.org"},
    {"7-Zip", "Compresión de archivos, bajo la licencia GNU LGPL.", "https://www.7-zip.org"},
};

QTextBrowser *readOnlyText(QWidget *parent)
{
    auto *text = new QTextBrowser(parent);
    // With link opening off the browser never replaces its own text with the link's target; a
    // click still emits anchorClicked, which is handled below.
    text->setOpenLinks(false);
    text->setOpenExternalLinks(false);
    QObject::connect(text, &QTextBrowser::anchorClicked,
                     [](const QUrl &url) { openWithDesktop(url); });
    return text;
}

// Adds one line in the format. The text is taken as it is: a module's name is never markup.
void addLine(QTextBrowser *text, const QString &line, const QTextCharFormat &format = {})
{
    QTextCursor cursor(text->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already holds one block, and it still counts as empty after an empty line
    // has been added. The property tells the two cases apart: the first line fills the existing
    // block, and later ones open a new block. Without it, the blank line that starts the first
    // entry would be overwritten by the entry's name.
    if (!text->document()->isEmpty() || text->property("tolvanaHasLines").toBool())
        cursor.insertBlock(QTextBlockFormat(), format);
    text->setProperty("tolvanaHasLines", true);
    // A new block was given the format when inserted, but the reused first block was not, so it is
    // set here for both.
    cursor.setBlockCharFormat(format);
    cursor.insertText(line, format);
}

void clearLines(QTextBrowser *text)
{
    // The property must be reset along with the text, or the next first line would open a second
    // block and leave a stray blank one on top.
    text->clear();
    text->setProperty("tolvanaHasLines", false);
}

QTextCharFormat coloured(Qt::GlobalColor colour, bool bold = false, qreal points = 0)
{
    QTextCharFormat format;
    format.setForeground(QColor(colour));
    if (bold)
        format.setFontWeight(QFont::Bold);
    // Zero leaves the size out of the format, so the browser's own font size applies.
    if (points > 0)
        format.setFontPointSize(points);
    return format;
}

// A bare file name is looked for as modules are loaded: beside the program first.
QString moduleFilePath(const QString &fileName)
{
    // A name that carries a path is taken as given. A bare name not found beside the program is
    // returned unchanged, so the caller gets a name in every case, not a promise that the file
    // exists.
    if (QFileInfo(fileName).isAbsolute() || fileName.contains(u'/'))
        return fileName;
    const QString besideProgram = QCoreApplication::applicationDirPath() + u'/' + fileName;
    return QFileInfo::exists(besideProgram) ? besideProgram : fileName;
}

QLabel *greenNote(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::darkGreen));
    note->setPalette(palette);
    return note;
}

} // namespace

QString versionText(const std::array<quint16, 4> &productVersion)
{
    return QStringLiteral("Versión: %1.%2/%3.%4")
        .arg(productVersion[0])
        .arg(productVersion[1])
        .arg(productVersion[2])
        .arg(productVersion[3]);
}

TAboutForm::TAboutForm(QWidget *parent, const QString &linkText)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pages(new QTabWidget(this)), Label2(new QLabel(this)), Label3(new QLabel(this)),
      RichEdit1(readOnlyText(this)), RichEdit2(readOnlyText(this)), m_link(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Acerca del Programa"));
    auto *layout = new QVBoxLayout(this);

    auto *picture = new QLabel(this);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        picture->setPixmap(icon.pixmap(48, 48));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    m_pages->setDocumentMode(true);
    auto *programa = new QWidget(m_pages);
    auto *programaLayout = new QVBoxLayout(programa);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setText(tolvana::ui::Application::title());
    QFont titleFont = Label2->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    Label2->setFont(titleFont);
    Label2->setAlignment(Qt::AlignCenter);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setAlignment(Qt::AlignCenter);
    // When the program's own metadata cannot be read the label is hidden, so no empty or made-up
    // version is shown.
    if (const auto metadata = net::programMetadata())
        Label3->setText(versionText(metadata->productVersion));
    else
        Label3->hide();
    programaLayout->addWidget(Label2);
    programaLayout->addWidget(Label3);
    programaLayout->addStretch();
    programaLayout->addWidget(greenNote(
        QStringLiteral("Vea la pestaña \"Programas Libres\" para conocer los productos de terceros "
                       "utilizados en el programa y/o los módulos."),
        programa));
    programaLayout->addWidget(greenNote(
        QStringLiteral("Vea la pestaña \"Módulos\" para conocer la información de los módulos "
                       "actualmente cargados por el programa."),
        programa));
    m_pages->addTab(programa, QStringLiteral("Programa"));
    // Both browsers were created as children of the dialog; addTab moves them into the tab widget,
    // which then owns them.
    m_pages->addTab(RichEdit1, QStringLiteral("Módulos"));
    m_pages->addTab(RichEdit2, QStringLiteral("Programas Libres"));
    layout->addWidget(m_pages, 1);

    auto *bottom = new QHBoxLayout;
    m_link->setTextFormat(Qt::PlainText);
    m_link->setText(linkText);
    m_link->setVisible(!linkText.isEmpty());
    m_link->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = m_link->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(Qt::blue));
    m_link->setPalette(linkPalette);
    // A plain-text label has no links of its own to activate, so the pointer and colour above only
    // give it the look of one, and the click is caught in eventFilter.
    m_link->installEventFilter(this);
    bottom->addWidget(m_link);
    bottom->addStretch();
    auto *close = new QPushButton(QStringLiteral("&Cerrar"), this);
    // As the default button it answers Enter, and clicking it takes the same reject() path as
    // Escape.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    resize(460, 360);
    AddCreditsLines();
}

TAboutForm::~TAboutForm() = default;

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease &&
        !m_link->text().isEmpty())
        openWithDesktop(QUrl::fromUserInput(m_link->text()));
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const int margin = Label2->geometry().left();
    // Counts the title's left offset on both sides: a title 500 wide that starts at 11 asks for
    // 522, more than the initial 460. The dialog is only ever widened here, so a larger size is
    // kept.
    const int wanted = Label2->sizeHint().width() + 2 * qMax(margin, 0);
    if (width() < wanted)
        resize(wanted, height());
}

void TAboutForm::SetModuleVersions(const QList<LoadedModule> &modulos)
{
    // Cleared first so that a second call replaces the list instead of adding to it. Modules that
    // gave no name are passed over.
    clearLines(RichEdit1);
    for (const LoadedModule &modulo : modulos)
        if (!modulo.moduleName.isEmpty())
            AddModuleVersionLine(modulo.fileName, modulo.moduleName);
    // The constructor has already written the credits and AddCreditsLines only appends, so without
    // this they would appear twice.
    clearLines(RichEdit2);
    AddCreditsLines();
}

void TAboutForm::AddModuleVersionLine(const QString &fileName, const QString &moduleName)
{
    const auto metadata = net::readModuleMetadata(moduleFilePath(fileName));
    // Checked before any line is added, so a module whose metadata cannot be read leaves neither a
    // blank line nor a name without a version.
    if (!metadata)
        return;
    // The product name stored in the file wins; the name the module gave stands in only when that
    // is empty.
    const QString name = metadata->productName.isEmpty() ? moduleName : metadata->productName;
    addLine(RichEdit1, QString());
    addLine(RichEdit1, name, coloured(Qt::blue, true));
    addLine(RichEdit1, versionText(metadata->productVersion), coloured(Qt::darkGreen));
}

void TAboutForm::AddCreditsLines()
{
    for (const Credit &credit : kCredits) {
        // The empty line sets each entry apart from the one before and leaves a gap above the
        // first.
        addLine(RichEdit2, QString());
        addLine(RichEdit2, QString::fromUtf8(credit.name), coloured(Qt::red, true, 9));
        addLine(RichEdit2, QString::fromUtf8(credit.description),
                coloured(Qt::darkGreen, false, 8));
        QTextCharFormat link = coloured(Qt::blue, false, 8);
        // The anchor and its address are what make the text clickable; they bring no styling, so
        // the blue and the underline are set separately.
        link.setAnchor(true);
        link.setAnchorHref(QString::fromUtf8(credit.reference));
        link.setFontUnderline(true);
        addLine(RichEdit2, QString::fromUtf8(credit.reference), link);
    }
}

} // namespace tolvana::shell
