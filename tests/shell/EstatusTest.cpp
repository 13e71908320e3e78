#include "shell/Estatus.h"

#include "platform/ui/PictureReader.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/MemoryCeiling.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Estatus, StepsBackWhileADialogOfTheStartUpIsOpen)
{
    QPointer<TEstatus> estatus = new TTolvanaEstatus;
    estatus->show();
    estatus->setEstatus("Validando módulos..");
    EXPECT_EQ(estatus->Estatus(), "Validando módulos..");
    QCoreApplication::processEvents();
    estatus->grab().save(tolvana::test::screenshotPath("shell-status-window-starting.png"));

    // The login, then a table question while it is still open: the status window stays out of
    // their way until the last one goes.
    QDialog login;
    login.setModal(true);
    login.show();
    EXPECT_FALSE(estatus->isVisible());
    {
        QDialog question;
        question.setModal(true);
        question.show();
        EXPECT_FALSE(estatus->isVisible());
    }
    EXPECT_FALSE(estatus->isVisible());
    login.hide();
    EXPECT_TRUE(estatus->isVisible());

    // A window that is not modal is no reason to step back.
    QWidget plain;
    plain.show();
    EXPECT_TRUE(estatus->isVisible());
    delete estatus.data();
}

TEST(Estatus, TheProgramsStatusWindowShowsItsPictureAboveTheText)
{
    QPointer<TEstatus> estatus = new TTolvanaEstatus;
    const QPixmap picture = estatus->picture();
    ASSERT_FALSE(picture.isNull());
    estatus->show();
    estatus->setEstatus("Iniciando..");
    QCoreApplication::processEvents();
    // Sized to the picture, with the text below it.
    EXPECT_EQ(estatus->width(), picture.width());
    EXPECT_GT(estatus->height(), picture.height());
    estatus->grab().save(tolvana::test::screenshotPath("shell-status-window-picture.png"));
    delete estatus.data();
}

// Once its close is accepted, no later dialog brings it back, not even before it is freed; the
// end of the start-up once its time is up frees it.
TEST(Estatus, OnceClosedNoLaterDialogBringsItBack)
{
    for (const bool byStartUp : {false, true}) {
        SCOPED_TRACE(byStartUp ? "closeWhenDone" : "close");
        QPointer<TEstatus> estatus = new TTolvanaEstatus;
        estatus->show();
        // Its time is up once a timer of ours, started after its own and due later than a
        // coarse timer may run late, has fired: a loaded machine only delays both.
        QTimer ours;
        ours.setSingleShot(true);
        ours.setTimerType(Qt::PreciseTimer);
        ours.start(5600);
        ASSERT_TRUE(QTest::qWaitFor([&ours] { return !ours.isActive(); }, 60000));
        if (byStartUp)
            estatus->closeWhenDone();
        else
            estatus->close();
        ASSERT_TRUE(estatus);
        EXPECT_FALSE(estatus->isVisible());
        QDialog later;
        later.setModal(true);
        later.show();
        later.hide();
        EXPECT_FALSE(estatus->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(estatus);
        delete estatus.data();
    }
}

TEST(Estatus, ACloseBeforeItsTimeIsKeptForLater)
{
    QPointer<TEstatus> estatus = new TEstatus;
    estatus->show();
    estatus->close();
    EXPECT_TRUE(estatus);
    EXPECT_TRUE(estatus->isVisible());
    delete estatus.data();
}

// A picture file is read within bounds: one larger than a window shows, one cut short or a
// missing one leaves the window its own picture; one hiding compressed text is shown, read small.
TEST(Estatus, APictureFileBreakingABoundLeavesItsOwnPicture)
{
    namespace pictures = tolvana::test::pictures;
    QTemporaryDir folder;
    const auto write = [&folder](const char *name, const QByteArray &bytes) {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QImage picture = pictures::bands(300, 120);
    const QByteArray png = pictures::encoded(picture, "PNG");
    QPointer<TEstatus> estatus = new TTolvanaEstatus;
    const QImage own = estatus->picture().toImage();
    const QString refused[] = {
        write(
            "grande.png",
            pictures::encoded(pictures::bands(tolvana::ui::kLargestPicture.width() + 1, 2), "PNG")),
        write("cortada.png", png.left(png.size() - 1)),
        folder.filePath("ninguna.png"),
    };
    for (const QString &file : refused) {
        SCOPED_TRACE(file.toStdString());
        estatus->setImagen(file);
        EXPECT_EQ(estatus->picture().toImage(), own);
        EXPECT_EQ(estatus->Imagen(), "");
    }
    const QString hiding =
        write("oculta.png", pictures::withChunks(png, pictures::hiddenText(16, 7'000'000)));
    {
        const tolvana::test::MemoryCeiling ceiling(64 * 1024 * 1024);
        estatus->setImagen(hiding);
    }
    EXPECT_EQ(estatus->picture().toImage().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(estatus->Imagen(), hiding);
    estatus->show();
    QCoreApplication::processEvents();
    estatus->grab().save(tolvana::test::screenshotPath("shell-status-window-picture-file.png"));
    delete estatus.data();
}

} // namespace
