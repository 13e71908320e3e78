#include "shell/help/DescargaAyuda.h"

#include "entity/Dialogo.h"
#include "shell/help/CompiledHelp.h"
#include "shell/help/DesktopOpener.h"
#include "shell/help/InternetAccess.h"
#include "shell/help/TransferRate.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace tolvana::shell {

namespace {

QString queryPart(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "/"));
}

} // namespace

TFormDescargAyuda::TFormDescargAyuda(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ProgressBar1(new QProgressBar(this)), Label1(new QLabel(this)), Label2(new QLabel(this)),
      Button1(new QPushButton(QStringLiteral("&Cancelar"), this)),
      IdHTTP1(std::make_shared<net::HttpClient>()), Timer1(new QTimer(this)),
      Timer2(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Descargando ayuda.."));
    setModal(false);
    auto *fileCaption = new QLabel(QStringLiteral("Archivo a descargar"), this);
    auto *rateCaption = new QLabel(QStringLiteral("Velocidad de descarga"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileCaption);
    fileRow->addWidget(Label1, 1);
    layout->addLayout(fileRow);
    auto *rateRow = new QHBoxLayout;
    rateRow->addWidget(rateCaption);
    rateRow->addWidget(Label2, 1);
    layout->addLayout(rateRow);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(Button1);
    layout->addLayout(buttonRow);
    setMinimumWidth(420);

    IdHTTP1->setMaxBytes(kMaxHelpFileBytes);
    Timer1->setInterval(850);
    Timer2->setInterval(500);
    Timer2->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFormDescargAyuda::updateRate);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    connect(IdHTTP1.get(), &net::HttpClient::responseStarted, this,
            &TFormDescargAyuda::responseStarted);
    connect(IdHTTP1.get(), &net::HttpClient::progress, this, [this](qint64 bytesSoFar, qint64) {
        ProgressBar1->setValue(int(qMin<qint64>(bytesSoFar, ProgressBar1->maximum())));
    });
}

TFormDescargAyuda::~TFormDescargAyuda()
{
    IdHTTP1->cancel();
    // A request under way still writes to the file until it returns; it closes it then.
    if (!m_transferring)
        closeFile();
}

void TFormDescargAyuda::setService(const QString &address, const net::Proxy &proxy)
{
    m_serviceAddress = address;
    IdHTTP1->setProxy(proxy);
}

QString TFormDescargAyuda::partialFileName(const QString &archivo)
{
    return archivo + QStringLiteral(".temporal");
}

bool TFormDescargAyuda::isDownloading() const
{
    return !FClosed;
}

void TFormDescargAyuda::Descargar(const QString &producto, const QString &archivo)
{
    if (isDownloading()) {
        raise();
        return;
    }
    PrepareDownload(producto, archivo);
    show();
}

void TFormDescargAyuda::PrepareDownload(const QString &producto, const QString &archivo)
{
    FClosed = false;
    FProducto = producto;
    FArchivo = archivo;
    Label1->setText(QFileInfo(archivo).fileName());
    Label2->clear();
    FStTime = QDateTime::currentDateTimeUtc();
    setWindowTitle(QStringLiteral("Descargando ayuda.."));
    Button1->setText(QStringLiteral("&Cancelar"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    FCompleto = false;
    Timer2->stop();
    Timer2->disconnect(this);
    connect(Timer2, &QTimer::timeout, this, &TFormDescargAyuda::startTransfer);
}

void TFormDescargAyuda::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FClosed && !FCompleto)
        Timer2->start();
}

void TFormDescargAyuda::startTransfer()
{
    // A cancelled transfer may still be unwinding: it starts this one once it has returned.
    if (FClosed || m_transferring)
        return;
    m_transferring = true;
    m_cancelled = false;
    const QString partial = partialFileName(FArchivo);
    FFile = std::make_shared<QFile>(partial);
    const qint64 held = FFile->exists() ? FFile->size() : 0;
    QString query = QStringLiteral("/descargas/descargarAyuda.php?fl=") + queryPart(FProducto) +
                    u'/' + queryPart(QFileInfo(FArchivo).fileName().toLower());
    if (FFile->exists())
        query += QStringLiteral("&st=") + QString::number(held);
    net::HttpResult result;
    if (FFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QUrl url = serviceUrl(m_serviceAddress, query);
        const QPointer<TFormDescargAyuda> self(this);
        const std::shared_ptr<net::HttpClient> client = IdHTTP1;
        const std::shared_ptr<QFile> file = FFile;
        result = client->get(url, file.get(), held);
        if (!self) {
            file->close(); // the window is gone: what came stays for the next time
            return;
        }
    }
    m_transferring = false;
    if (m_cancelled || FClosed) {
        // The window was closed: the partial file is kept for the next time, which may already
        // have been asked for while the request unwound.
        closeFile();
        if (!FClosed)
            Timer2->start();
        return;
    }
    if (!result.ok) {
        closeFile();
        ShowMessage(QStringLiteral("No ha podido realizarse la descarga del archivo"));
        close();
        return;
    }
    // A body that ended early can still look ended to the network layer (a chunk size it could
    // not read counts there as the last chunk), and a file taken in place of the help would count
    // as installed and never be offered again: only a whole help file is taken. The start of one
    // is kept for the next download to go on from; anything else is dropped, since more bytes
    // after it would never make it a help file.
    closeFile();
    const CompiledHelpState state = compiledHelpState(partialFileName(FArchivo));
    if (state != CompiledHelpState::Whole) {
        if (state == CompiledHelpState::NotHelp)
            QFile::remove(partialFileName(FArchivo));
        ShowMessage(QStringLiteral("No ha podido realizarse la descarga del archivo"));
        close();
        return;
    }
    transferEnded();
}

void TFormDescargAyuda::responseStarted(bool partial, qint64 offset, qint64 total)
{
    // A whole file in answer to a resumed request starts the partial file again: appended, it
    // would follow the bytes it repeats.
    if (!partial && FFile && FFile->size() > 0)
        FFile->resize(0);
    if (total >= 0) {
        ProgressBar1->setRange(0, int(qMin<qint64>(total, INT_MAX)));
        ProgressBar1->setValue(int(qMin<qint64>(offset, INT_MAX)));
    } else {
        ProgressBar1->setRange(0, 0);
    }
    Timer1->start();
}

void TFormDescargAyuda::updateRate()
{
    try {
        const double seconds = FStTime.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
        Label2->setText(UpdateTransferRate(seconds, ProgressBar1->value()));
    } catch (const std::exception &) {
        Timer1->stop();
    }
}

void TFormDescargAyuda::transferEnded()
{
    Timer1->stop();
    ProgressBar1->hide();
    Button1->setText(QStringLiteral("&Cerrar"));
    setWindowTitle(QStringLiteral("Descarga terminada"));
    FCompleto = true;
    Timer2->disconnect(this);
    connect(Timer2, &QTimer::timeout, this, &TFormDescargAyuda::finishDownload);
    Timer2->start();
}

void TFormDescargAyuda::finishDownload()
{
    Timer2->stop();
    closeFile();
    bool ready = false;
    if (FCompleto) {
        const QString partial = partialFileName(FArchivo);
        QFile::remove(FArchivo);
        ready = QFile::rename(partial, FArchivo);
    }
    FCompleto = ready;
    const QString archivo = FArchivo;
    close();
    if (ready) {
        emit helpFileReady(archivo);
        openWithDesktop(QUrl::fromLocalFile(archivo));
    } else {
        ShowMessage(QStringLiteral("No ha podido realizarse la descarga del archivo"));
    }
}

void TFormDescargAyuda::closeEvent(QCloseEvent *event)
{
    const bool wasOpen = !FClosed;
    const bool completed = FCompleto;
    FClosed = true;
    FCompleto = false;
    Timer1->stop();
    Timer2->stop();
    if (m_transferring)
        m_cancelled = true;
    IdHTTP1->cancel();
    // A request under way still holds the file until it returns; it closes it then.
    if (!m_transferring)
        closeFile();
    QDialog::closeEvent(event);
    if (wasOpen)
        emit downloadEnded(completed);
}

void TFormDescargAyuda::closeFile()
{
    if (FFile) {
        FFile->close();
        FFile.reset();
    }
}

} // namespace tolvana::shell
