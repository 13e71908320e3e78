#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace tolvana::test {

namespace {

// "message-box-" and the message's first words, so a reader finds the box by what it says.
QString screenshotName(const QString &message)
{
    QString words = message.left(60).toLower();
    for (QChar &c : words)
        if (!c.isLetterOrNumber())
            c = u'-';
    return QStringLiteral("message-box-") + words.split(u'-', Qt::SkipEmptyParts).join(u'-') +
           QStringLiteral(".png");
}

} // namespace

QStringList messageBoxesShownBy(const std::function<void()> &steps)
{
    const QByteArray silent = qgetenv("TOLVANA_SILENT_MESSAGES");
    const bool wasSilent = qEnvironmentVariableIsSet("TOLVANA_SILENT_MESSAGES");
    qunsetenv("TOLVANA_SILENT_MESSAGES");
    const QPointer<QWidget> active = QApplication::activeWindow();
    QStringList shown;
    // A box runs its own event loop: the answer comes from a timer that fires inside it.
    QTimer answerer;
    answerer.setInterval(1);
    QObject::connect(&answerer, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->grab().save(screenshotPath(screenshotName(box->text())));
            box->done(QMessageBox::Ok);
        }
    });
    answerer.start();
    steps();
    QCoreApplication::processEvents();
    answerer.stop();
    // As a window system would do once the box is gone (offscreen does not).
    if (active)
        QApplication::setActiveWindow(active);
    if (wasSilent)
        qputenv("TOLVANA_SILENT_MESSAGES", silent);
    return shown;
}

QString screenshotPath(const QString &fileName)
{
    const QString folder = QStringLiteral(TOLVANA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

} // namespace tolvana::test
