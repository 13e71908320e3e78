/*
 * Runs a start-up window whose end needs two things: its timer run out and a close asked for.
 * m_timerDone and FClosed record them, and whichever comes second ends the window, through
 * finish() or an accepted close event. Meanwhile an application-wide event filter keeps the modal
 * windows on screen in m_modals; the window hides when the set gains its first and shows again
 * when it empties. Both endings remove the filter and clear the set, so a later dialog cannot
 * bring the window back.
 */
#include "shell/Estatus.h"

#include "platform/ui/AnimatedWaitCursor.h"
#include "platform/ui/PictureReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

TEstatus::TEstatus(QWidget *parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Iniciando el Sistema"));
    tolvana::ui::showWaitCursorOver(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Image1 = new QLabel(this);
    Image1->setScaledContents(true);
    // An explicit minimum lets the layout shrink the label below its picture's size, which
    // fitToPicture() needs on a small screen.
    Image1->setMinimumSize(1, 1);
    layout->addWidget(Image1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    SetEstatus(QStringLiteral("Iniciando Aplicación"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(5000);
    connect(&Timer1, &QTimer::timeout, this, &TEstatus::Timer1Timer);
    qApp->installEventFilter(this);
    fitToPicture();
}

TEstatus::~TEstatus()
{
    qApp->removeEventFilter(this);
}

void TEstatus::SetEstatus(const QString &Text)
{
    StatusBar1->showMessage(Text);
    // Draws the new text at once instead of waiting for the event loop, which may not run between
    // two start-up steps.
    if (isVisible())
        repaint();
    emit estatusChanged(Text);
}

QString TEstatus::GetEstatus() const
{
    return StatusBar1->currentMessage();
}

void TEstatus::setImagen(const QString &File)
{
    const QImage picture = tolvana::ui::readPictureFile(File, tolvana::ui::kLargestPicture,
                                                        tolvana::ui::kMaxPictureFileSize);
    if (picture.isNull())
        return;
    // Set only after a successful read, so a failed one leaves both the path and the picture as
    // they were.
    FArch = File;
    setPicture(QPixmap::fromImage(picture));
}

void TEstatus::setPicture(const QPixmap &Picture)
{
    Image1->setPixmap(Picture);
    fitToPicture();
}

QPixmap TEstatus::picture() const
{
    return Image1->pixmap();
}

void TEstatus::fitToPicture()
{
    // The size used while there is no picture. With a 20-pixel status bar it becomes 320x200, and
    // on a free area of 1920x1080 at the origin, whose centre is (959, 539), the window goes to
    // (799, 439).
    QSize size(320, 180);
    if (const QPixmap picture = Image1->pixmap(); !picture.isNull())
        size = picture.size();
    size.rheight() += StatusBar1->sizeHint().height();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size());
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        resize(size);
    }
}

void TEstatus::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    repaint();
    // The time counts from the first show. Coming back after a dialog neither restarts a running
    // timer nor starts a finished one.
    if (!Timer1.isActive() && !m_timerDone)
        Timer1.start();
}

void TEstatus::closeEvent(QCloseEvent *event)
{
    // An early close is only remembered here; Timer1Timer() finds FClosed set and finishes the
    // window.
    if (!m_timerDone) {
        FClosed = true;
        event->ignore();
        return;
    }
    event->accept();
    // Gone for good: no dialog closing later brings it back.
    qApp->removeEventFilter(this);
    m_modals.clear();
}

void TEstatus::closeWhenDone()
{
    FClosed = true;
    if (m_timerDone)
        finish();
}

void TEstatus::finish()
{
    qApp->removeEventFilter(this);
    m_modals.clear();
    hide();
    deleteLater();
}

void TEstatus::Timer1Timer()
{
    Timer1.stop();
    m_timerDone = true;
    if (FClosed)
        finish();
}

bool TEstatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && widget->isWindow() && widget->isModal()) {
            if (m_modals.isEmpty() && isVisible())
                hide();
            m_modals.insert(watched);
            // Covers a dialog deleted without a Hide or Close event. The pointer serves only as a
            // key, and remove() answers false for one already gone, so repeated connections from
            // several shows do no harm.
            connect(watched, &QObject::destroyed, this, [this, watched] {
                if (m_modals.remove(watched) && m_modals.isEmpty() && !(FClosed && m_timerDone))
                    show();
            });
        } else if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) &&
                   m_modals.remove(watched) && m_modals.isEmpty()) {
            // Hide and Close may both arrive for one dialog; only the first finds it in the set,
            // so the window is shown once.
            show();
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The program's name over a dumbbell, on the colours of its icon.
QPixmap tolvanaPicture()
{
    const QSize size(420, 236);
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0x1d, 0x3d, 0x5c));
    background.setColorAt(1, QColor(0x0f, 0x6e, 0x6a));
    painter.fillRect(picture.rect(), background);

    // The dumbbell: a bar with two plates at each end.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe8, 0xee, 0xf2));
    const qreal y = 62;
    painter.drawRoundedRect(QRectF(110, y - 4, 200, 8), 3, 3);
    // Each plate is left, top, width, height, centred on the bar's line: 62 - 22 = 40, plus half
    // of 44, is 62 again.
    const QRectF plates[] = {
        {128, y - 30, 14, 60}, {116, y - 22, 10, 44}, {278, y - 30, 14, 60}, {294, y - 22, 10, 44}};
    for (const QRectF &plate : plates)
        painter.drawRoundedRect(plate, 3, 3);

    painter.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(48);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 102, size.width(), 60), Qt::AlignCenter, QStringLiteral("Tolvana"));
    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(17);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xc9, 0xe4, 0xe2));
    painter.drawText(QRect(0, 164, size.width(), 28), Qt::AlignCenter,
                     QStringLiteral("Gestión de gimnasios"));
    painter.drawText(QRect(0, 196, size.width(), 24), Qt::AlignCenter,
                     QStringLiteral("Versión 1.0"));
    return picture;
}
} // namespace

TTolvanaEstatus::TTolvanaEstatus(QWidget *parent) : TEstatus(parent)
{
    setWindowTitle(QStringLiteral("Tolvana 1.0"));
    setPicture(tolvanaPicture());
}
