// Applying the dialog's settings to a running program: the rich-text frames, the entity windows'
// settings and the database, which is switched only when the dialog names another one.
#include "shell/config/ConfigurationChanged.h"

#include "frames/RichEditDefaults.h"
#include "shell/config/ConfiguracionForm.h"
#include "tests/shellconfig/DataBaseFixture.h"
#include "visual/window/FormBroker.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

// Adds a form broker to the database fixture and a way to accept the dialog as the running program
// does. The member named broker hides the base class's entity broker, so inside these tests the
// name means the form broker.
class ConfigurationChangedTest : public tolvana::test::ShellDataBaseFixture
{
protected:
    void TearDown() override
    {
        // The form broker, the toolbar switch and the default font are shared by the process, so
        // they are put back before the base class takes down the database.
        SetFormBroker(previous);
        SetShowFrameToolbar(true);
        DefaultFont().SetUseIt(false);
        ShellDataBaseFixture::TearDown();
    }
    void SetUp() override
    {
        // The base class comes first because it makes the settings that accept() gives to the
        // dialog.
        ShellDataBaseFixture::SetUp();
        previous = FormBroker();
        SetFormBroker(&broker);
    }
    // The dialog accepted as it was filled from the settings, after `change`.
    void accept(const std::function<void(TConfiguracionForm &)> &change)
    {
        TConfiguracionForm dialog;
        dialog.SetConfigManager(settings.get());
        // The handler runs inside AceptarClick, while the local dialog still exists, and reads the
        // new settings from it.
        dialog.setOnConfigChange([&](QObject *) { ConfigurationChanged(dialog); });
        change(dialog);
        dialog.AceptarClick();
    }
    TDEFormBroker broker;
    TDEFormBroker *previous = nullptr;
};

TEST_F(ConfigurationChangedTest, TheSettingsReachTheFramesAndTheWindows)
{
    makeDatabase("ajustes");
    connect("ajustes");

    accept([](TConfiguracionForm &d) {
        d.CBBarraTexto->setChecked(false);
        d.CBMenu->setChecked(true);
        d.CBResaltar->setChecked(true);
        d.setHighlightColour(tolvana::ui::Colour::fromRgb(0, 255, 0));
        d.CBFuente->setChecked(true);
        d.setFieldFont(QFont("DejaVu Serif", 13), tolvana::ui::Colour::fromRgb(0, 0, 255));
    });
    EXPECT_FALSE(ShowFrameToolbar());
    EXPECT_TRUE(broker.MenuVisible());
    // The tool bar was left as it was. The buttons stay on beside the menu, as nobody unchecked
    // them.
    EXPECT_FALSE(broker.ToolbarVisible());
    EXPECT_TRUE(broker.ButtonsVisible());
    EXPECT_EQ(broker.HighlightEditFields().stored(),
              tolvana::ui::Colour::fromRgb(0, 255, 0).stored());
    EXPECT_TRUE(DefaultFont().UseIt());
    EXPECT_EQ(DefaultFont().family(), "DejaVu Serif");
    EXPECT_EQ(DefaultFont().Color().stored(), tolvana::ui::Colour::fromRgb(0, 0, 255).stored());

    // This dialog starts from what the first one saved, so the highlight is on until it is
    // unchecked here.
    accept([](TConfiguracionForm &d) { d.CBResaltar->setChecked(false); });
    EXPECT_TRUE(broker.HighlightEditFields().isNone()) << "no highlight when it is not asked for";
}

// Accepting the dialog for anything else leaves a database outside the databases folder open,
// never switching to a local file of the same bare name.
TEST_F(ConfigurationChangedTest, TheDatabaseSwitchesOnlyWhenTheDialogNamesAnotherOne)
{
    const QString outside = folder->path() + "/fuera";
    QDir().mkpath(outside);
    {
        tolvana::db::ConnectionParameters parameters;
        parameters.user = "SYSDBA";
        // Created by hand, as makeDatabase only creates files in the databases folder.
        tolvana::db::Database database(outside + "/lejana.fdb", parameters);
        database.create();
        database.close();
    }
    // The credentials are filed under the full path, the same name that connect() stores under
    // "DB".
    storeUser(outside + "/lejana.fdb", "SYSDBA");
    makeDatabase("cercana");
    TDataBase &db = connect(outside + "/lejana.fdb");
    ASSERT_TRUE(db.MainDatabase()->isOpen());
    // Drops whatever connecting may have reported, so only messages from accepting count.
    messages.clear();

    accept([](TConfiguracionForm &d) { d.CBMenu->setChecked(true); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(db.DatabaseName(), outside + "/lejana.fdb");
    EXPECT_EQ(db.MainDatabase()->name(), outside + "/lejana.fdb");
    EXPECT_TRUE(db.MainDatabase()->isOpen());
    EXPECT_EQ(settings->getString("DB"), outside + "/lejana.fdb");

    // The bare name is looked up in the databases folder, so the open connection moves to the file
    // there.
    accept([](TConfiguracionForm &d) { d.Edit1->setText("cercana"); });
    EXPECT_EQ(db.DatabaseName(), "cercana");
    EXPECT_TRUE(db.MainDatabase()->isOpen());
    EXPECT_EQ(db.MainDatabase()->name(), databases + "/cercana.fdb");
}

} // namespace
