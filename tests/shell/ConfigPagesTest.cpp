/*
 * Drives the settings dialog of a started main window and checks both the widgets and the stored
 * settings. Modules are added before the start, so a module's settings page is already docked as a
 * tab when the dialog is fetched. Edits go in through the widgets, Accept or Cancel is called
 * directly, and the store is then read back by key. Where a call blocks until the dialog closes, a
 * timer set beforehand does the checking and closing from inside that call.
 */
#include "shell/config/ConfiguracionForm.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/config/ConfiguracionModuloForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace tolvana::test {
namespace {

// The main window over a module with a settings page ("Prueba", keeping "Prueba/Valor") and one
// without.
class ConfigPagesTest : public ShellFixture
{
protected:
    // The setting is stored before the main window starts because the page reads it while it is
    // being attached. Each test must call this before it uses dialog, page() or valor(), as dialog
    // is null until then.
    TConfiguracionForm &start()
    {
        m_config->saveString("Prueba/Valor", "antes");
        addModules({"fxalfa", "fxpagina"});
        TMainForm &main = startMain();
        dialog = main.configurationForm();
        return *dialog;
    }
    QStringList tabs() const
    {
        QStringList captions;
        for (int i = 0; i < dialog->PageControl1->count(); ++i)
            captions << dialog->PageControl1->tabText(i);
        return captions;
    }
    // Looked up again on each call rather than kept, so that after the page is deleted the answer
    // is null and not a dangling pointer.
    TConfiguracionModuloForm *page() const
    {
        return dialog->PageControl1->findChild<TConfiguracionModuloForm *>("FxConfigPage");
    }
    QLineEdit *valor() const { return page() ? page()->findChild<QLineEdit *>("Valor") : nullptr; }

    TConfiguracionForm *dialog = nullptr;
};

TEST_F(ConfigPagesTest, AModulesPageIsATabOfItsOwnAndKeepsItsSettingOnAcceptOnly)
{
    start();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(tabs(), (QStringList{"&General", "&Informes", "Prueba"}));
    ASSERT_TRUE(valor());
    // Attached, the page loaded itself from the program's store.
    EXPECT_EQ(valor()->text(), "antes");
    EXPECT_TRUE(page()->Panel1->isHidden());

    // Cancel goes first: it must leave "antes" in the store although the field already says
    // "nuevo". The accept that follows starts from that untouched value, so finding "nuevo" proves
    // that this accept wrote it.
    const struct
    {
        bool accepted;
        const char *stored;
    } cases[] = {{false, "antes"}, {true, "nuevo"}};
    for (const auto &c : cases) {
        valor()->setText("nuevo");
        if (c.accepted)
            dialog->AceptarClick();
        else
            dialog->CancelarClick();
        EXPECT_EQ(m_config->getString("Prueba/Valor"), c.stored) << c.accepted;
    }

    dialog->show();
    // The page's tab is selected first, since a widget on a tab that is not current does not count
    // as visible.
    dialog->PageControl1->setCurrentWidget(page());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 60000));
    EXPECT_TRUE(valor()->isVisible());
    dialog->grab().save(screenshotPath("shell-configuration-dialog-module-page.png"));
    dialog->hide();
}

TEST_F(ConfigPagesTest, APageThatAsksToBeShownBringsTheDialogUpOnIt)
{
    start();
    ASSERT_TRUE(page());
    // Starts from another tab, so that finding the page current later proves ShowMe selected it.
    dialog->PageControl1->setCurrentIndex(1);
    bool shownOnPage = false;
    // ShowMe returns only once the dialog is closed, so the checks are queued before it and run in
    // its event loop. Accepting in the lambda is what ends the wait and gives mrOk.
    QTimer::singleShot(0, dialog, [&] {
        shownOnPage = dialog->isVisible() && dialog->PageControl1->currentWidget() == page();
        valor()->setText("desde la página");
        dialog->AceptarClick();
    });
    EXPECT_EQ(page()->ShowMe(), mrOk);
    EXPECT_TRUE(shownOnPage);
    EXPECT_EQ(m_config->getString("Prueba/Valor"), "desde la página");
}

TEST_F(ConfigPagesTest, DockedAgainAPageKeepsItsOneTab)
{
    // The comma runs start() first; m_main is dereferenced only after the main window exists.
    TMainForm &main = (start(), *m_main);
    TConfiguracionModuloForm *first = page();
    ASSERT_TRUE(first);
    // A second docking must find the page already in place. The same tab captions rule out a
    // duplicate tab, and the same pointer rules out a page built anew.
    main.dockModulePages();
    EXPECT_EQ(tabs(), (QStringList{"&General", "&Informes", "Prueba"}));
    EXPECT_EQ(page(), first);
    EXPECT_TRUE(page()->Panel1->isHidden());
    dialog->show();
    dialog->PageControl1->setCurrentWidget(page());
    EXPECT_TRUE(valor()->isVisible());
    dialog->hide();
}

TEST_F(ConfigPagesTest, TheDialogOutlivesAModulePageThatIsGone)
{
    TMainForm &main = (start(), *m_main);
    // Deleting the page takes its tab away too, because QTabWidget drops a page that is destroyed.
    // Docking again afterwards must not bring the tab back.
    delete page();
    EXPECT_EQ(tabs(), (QStringList{"&General", "&Informes"}));
    main.dockModulePages();
    EXPECT_EQ(tabs(), (QStringList{"&General", "&Informes"}));
    // Both ways of ending the dialog run without the page, as each would otherwise reach the
    // deleted widget. "Prueba/Valor" keeps "antes" because no page is left to write it.
    dialog->CancelarClick();
    dialog->CBMenu->setChecked(true);
    dialog->AceptarClick();
    // The shell's own settings are still written.
    EXPECT_EQ(m_config->getString("General/MenuVisible"), "true");
    EXPECT_EQ(m_config->getString("Prueba/Valor"), "antes");
}

// The program cannot run without a database: accepting the dialog with none named is refused, and
// nothing of the dialog is written until one is.
TEST_F(ConfigPagesTest, AcceptingWithoutADatabaseIsRefusedAndTheProgramStaysConnected)
{
    start();
    const QString db = m_config->getString("DB");
    dialog->show();
    // A name made of spaces only is refused just like an empty one.
    for (const char *text : {"", "   "}) {
        SCOPED_TRACE(text);
        asked.clear();
        // The second tab is chosen so that index 0 afterwards shows that the refusal went back to
        // the first tab.
        dialog->PageControl1->setCurrentIndex(1);
        // This change is valid in itself; its key must still not turn "true", which shows that the
        // refusal comes before any writing.
        dialog->CBMenu->setChecked(true);
        dialog->Edit1->setText(text);
        dialog->AceptarClick();
        EXPECT_EQ(asked, QStringList{"Debe especificar un contenido para Base de datos"});
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->PageControl1->currentIndex(), 0);
        EXPECT_EQ(m_config->getString("DB"), db);
        EXPECT_NE(m_config->getString("General/MenuVisible"), "true");
        EXPECT_TRUE(m_dataBase->MainDatabase()->isOpen());
    }
    dialog->CancelarClick();
    // Reached another way, no name leaves the connection as it is.
    m_dataBase->SetDBName("");
    EXPECT_TRUE(m_dataBase->MainDatabase()->isOpen());
    EXPECT_EQ(m_dataBase->DatabaseName(), db);
}

// Opened from the "Sistema" menu: the first time, with no place stored, the dialog comes up
// centred over the main window; once left somewhere it comes back there, in the same run and, from
// its four keys, at the next start.
TEST_F(ConfigPagesTest, TheDialogOpensCentredOverTheMainWindowThenWhereItWasLeft)
{
    const QPoint leftAt(37, 41);
    // The second run has a new main window and dialog, so the place can reach it only through the
    // stored keys. Within a run, the second opening tests the same dialog again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        TMainForm &main = startMain();
        main.setGeometry(60, 40, 700, 520);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
        QAction *item = nullptr;
        for (QAction *a : main.sistemaItem()->menu()->actions())
            if (a->text() == "&Configuración")
                item = a;
        ASSERT_TRUE(item);
        TConfiguracionForm *form = main.configurationForm();
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening);
            QRect shown;
            // Triggering the menu item blocks while the dialog is open, so a repeating timer looks
            // for it from inside. A single shot could fire before the window is exposed, when its
            // geometry may not be final.
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, form, [&] {
                if (!form->isVisible() || !QTest::qWaitForWindowExposed(form))
                    return;
                poll.stop();
                shown = form->geometry();
                if (run == 0 && opening == 0) {
                    form->grab().save(screenshotPath("shell-configuration-dialog-centred.png"));
                    // Only the first opening moves the dialog, and it keeps its size; the three
                    // later openings must find it at (37, 41) by themselves.
                    form->setGeometry(QRect(leftAt, form->size()));
                }
                form->CancelarClick();
            });
            // Centring applies only while no place is stored, so a key left from elsewhere would
            // make the first opening prove nothing.
            if (run == 0 && opening == 0)
                ASSERT_TRUE(m_config->getString("ConfiguracionForm/Left").isEmpty());
            poll.start();
            item->trigger();
            ASSERT_TRUE(shown.isValid());
            if (run == 0 && opening == 0) {
                // A small distance is allowed because QRect::center() rounds to whole pixels. For
                // the geometry asked for above, x runs from 60 to 759 and the centre is 819 / 2 =
                // 409.
                EXPECT_LE((shown.center() - main.geometry().center()).manhattanLength(), 2)
                    << shown.center().x() << "," << shown.center().y() << " over "
                    << main.geometry().center().x() << "," << main.geometry().center().y();
            } else {
                EXPECT_EQ(shown.topLeft(), leftAt);
            }
        }
        EXPECT_EQ(m_config->getString("ConfiguracionForm/Left"), QString::number(leftAt.x()));
        EXPECT_EQ(m_config->getString("ConfiguracionForm/Top"), QString::number(leftAt.y()));
        main.hide();
        destroyMain();
    }
}

} // namespace
} // namespace tolvana::test
