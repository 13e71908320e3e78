#include "shell/Estatus.h"

#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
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

} // namespace
