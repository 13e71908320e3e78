// The configuration dialog over a real settings file: what a fresh or damaged store shows, what
// accepting writes and in which form, the database field, the report choices and the header, the
// module pages, and cancelling.
#include "shell/config/ConfiguracionForm.h"

#include "entity/Dialogo.h"
#include "entity/EntityDataBase.h"
#include "platform/config/PreferenceStore.h"
#include "platform/ui/Action.h"
#include "shell/config/ConfigInformeFrame.h"
#include "shell/config/DatabaseField.h"
#include "shell/config/HeaderEditor.h"
#include "shell/config/QuimbraConfigManager.h"
#include "shell/config/ShellSeams.h"
#include "shell/config/ShellSettings.h"
#include "tests/config/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetTesting.h"
#include "visual/config/ConfiguracionModuloForm.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/report/ReportClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using tolvana::config::PreferenceStore;
using tolvana::ui::Colour;

// A module page keeping one value, whose save can be made to fail.
class TPaginaModulo : public TConfiguracionModuloForm
{
public:
    // The name is the page's window title and also the section its value is saved under, so two
    // pages with one name would write the same key.
    explicit TPaginaModulo(const QString &Name) : FName(Name) { setWindowTitle(Name); }
    void LoadConfig() override {}
    void SaveConfig() override
    {
        // The throw comes before the write, so a failing page leaves its key as it was. The
        // message ends with the page's name, which lets a test tell from the log which page
        // failed.
        if (fail)
            throw EEntityException(QStringLiteral("no se pudo guardar ") + FName);
        // Section and key join into one path: a page named "Copias" writes "Copias/Guardado",
        // which is how the test reads it back. The page needs its settings from setPrefs before
        // this runs.
        PrefStore()->Save(FName, "Guardado", "1");
    }
    bool fail = false;

private:
    QString FName;
};

// Each test works on its own settings file in a temporary folder, with the report choices answered
// from a table in the fixture. Tests store what they need first and then call open(), because the
// dialog is filled from the settings at that point.
class ConfiguracionFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<QTemporaryDir>(
            tolvana::test::TestEnvironment::instance()->root() + "/dialogo-XXXXXX");
        // A fatal failure here keeps the test body from running without a folder.
        ASSERT_TRUE(folder->isValid());
        // Only the path is made here, not the directory: the tests of this fixture compare names
        // and open no database.
        databases = folder->path() + "/bases";
        store = std::make_unique<PreferenceStore>(folder->path() + "/preferencias.json");
        settings = std::make_unique<TQuimbraConfigManager>(*store);
        settings->saveString("DBDir/Directorio", databases);
        // The choices are one object shared by the whole process, so they are kept before being
        // replaced and put back in TearDown.
        savedChoices = reportChoices();
        // The table covers one, two and three reports per entity. "Pago" is listed out of
        // alphabetical order, so a combo box that starts with "Anual" must have sorted it.
        reports = {{"Socio", {"Listado", "Fichas"}},
                   {"Cuenta", {"Saldos"}},
                   {"Pago", {"Recibos", "Diario", "Anual"}}};
        // These functions capture the fixture itself and would dangle if they stayed installed
        // after the test.
        reportChoices().entityNames = [this] { return QStringList{"Socio", "Cuenta", "Pago"}; };
        reportChoices().reportNames = [this](const QString &e) { return reports.value(e); };
        // Records what the dialog preselects instead of passing it to a report broker, so a test
        // can look it up by entity.
        reportChoices().setDefault = [this](const QString &e, const QString &r) {
            defaults[e] = r;
        };
    }
    void TearDown() override
    {
        // The order matters: the dialog holds a plain pointer to the settings, and the settings
        // are built over the store, so each goes before what it uses. The folder goes last, once
        // nothing has a file in it.
        dialog.reset();
        reportChoices() = savedChoices;
        settings.reset();
        store.reset();
        folder.reset();
    }
    TConfiguracionForm &open()
    {
        // Assigning a new dialog destroys the one before it, so a reference from an earlier call
        // to open() must not be used after this.
        dialog = std::make_unique<TConfiguracionForm>();
        dialog->SetConfigManager(settings.get());
        // The frames take their first state from the stored choices, so the settings have to be
        // set before they are built.
        dialog->BuildReportFrames();
        return *dialog;
    }
    // A key that does not exist reads as an empty string; where absence itself matters, the tests
    // ask exists() instead.
    QString setting(const QString &path) { return settings->getString(path); }
    // Frames are found by object name, "cif" followed by the entity, as in "cifPago". The result
    // is null for an entity that got no frame, and a dialog must be open.
    TConfigInformeFrame *frame(const QString &entity)
    {
        return dialog->findChild<TConfigInformeFrame *>("cif" + entity);
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString databases;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<TQuimbraConfigManager> settings;
    TReportChoices savedChoices;
    QMap<QString, QStringList> reports;
    // The last report given to setDefault for each entity. An entity never passed reads as empty,
    // just like one whose choice was cleared.
    QMap<QString, QString> defaults;
    std::unique_ptr<TConfiguracionForm> dialog;
};

TEST_F(ConfiguracionFormTest, AFreshStoreShowsTheDefaults)
{
    // The store holds only the databases folder at this point, so everything checked below comes
    // from defaults.
    TConfiguracionForm &d = open();
    EXPECT_FALSE(d.CBMenu->isChecked());
    EXPECT_FALSE(d.CBBarra->isChecked());
    EXPECT_TRUE(d.CBBotones->isChecked()) << "forced on when menu and tool bar are off";
    EXPECT_TRUE(d.CBBarraTexto->isChecked());
    EXPECT_FALSE(d.CBResaltar->isChecked());
    EXPECT_EQ(d.highlightColour().stored(), ShellSettings::defaultHighlight().stored());
    EXPECT_FALSE(d.CBFuente->isChecked());
    EXPECT_EQ(d.acceso(), 0);
    EXPECT_EQ(d.MaskEdit1->text(), "");
    EXPECT_EQ(d.Edit1->text(), "");
}

// Values that are not of their key's form read as the key's default.
TEST_F(ConfiguracionFormTest, GarbageInTheStoreReadsAsTheDefaults)
{
    // Each value misses its key's form in its own way: words for switches and numbers, an unknown
    // colour name, an empty header. The port is all digits and fills the eight places of the mask
    // exactly, so it is its value, above 65535, that rules it out.
    const QMap<QString, QString> garbage = {
        {"General/BotonVisible", "no"},         {"General/TBATVisible", "no"},
        {"General/ResaltarDBC", "sí"},          {"General/ResaltarCon", "verde"},
        {"General/Internet/Acceso", "proxy"},   {"General/Internet/ProxyPort", "99999999"},
        {"General/UsarFPO", "quizás"},          {"General/REFPO/Bold", "mucho"},
        {"General/REFPO/Size", "grande"},       {"ConfiguracionForm/Left", "izquierda"},
        {"General/Informes/Personalizada", ""},
    };
    for (auto it = garbage.cbegin(); it != garbage.cend(); ++it)
        settings->saveString(it.key(), it.value());
    // This dialog never gets a settings manager, so its geometry and font size are the built-in
    // ones that the damaged settings must fall back to.
    TConfiguracionForm probe;
    const QRect before = probe.geometry();
    const int size = probe.CBFuente->font().pointSize();
    TConfiguracionForm &d = open();
    EXPECT_TRUE(d.CBBotones->isChecked());
    // "no" is not read as false: the box shows its default, which is on.
    EXPECT_TRUE(d.CBBarraTexto->isChecked());
    EXPECT_FALSE(d.CBResaltar->isChecked());
    EXPECT_EQ(d.highlightColour().stored(), ShellSettings::defaultHighlight().stored());
    EXPECT_EQ(d.acceso(), 0);
    EXPECT_EQ(d.MaskEdit1->text(), "") << "not a port";
    EXPECT_FALSE(d.CBFuente->isChecked());
    EXPECT_FALSE(d.fieldFont().bold());
    EXPECT_EQ(d.fieldFont().pointSize(), size);
    EXPECT_EQ(d.geometry().x(), before.x());
}

// Accepting writes every key in its stored form, whichever tab is shown.
TEST_F(ConfiguracionFormTest, AcceptingWritesEveryKeyInItsForm)
{
    TConfiguracionForm &d = open();
    // The menu goes on before the buttons go off, because with menu and tool bar both off the
    // dialog does not let the buttons be unchecked.
    d.CBMenu->setChecked(true);
    d.CBBarra->setChecked(false);
    d.CBBotones->setChecked(false);
    d.Edit2->setText("proxy.gimnasio");
    d.MaskEdit1->setText("3128");
    d.RBProxy->setChecked(true);
    d.CBBarraTexto->setChecked(false);
    d.CBResaltar->setChecked(true);
    d.setHighlightColour(Colour::fromRgb(255, 0, 0));
    d.CBFuente->setChecked(true);
    QFont font("DejaVu Sans", 11);
    font.setBold(true);
    font.setStrikeOut(true);
    d.setFieldFont(font, Colour::fromRgb(0, 0, 128));
    d.Edit1->setText("gimnasio");
    // The reports and header are then changed while another tab is current, so saving cannot
    // depend on the tab shown.
    d.PageControl1->setCurrentWidget(d.TabGeneral);
    // The report is chosen before the box is checked. Checking picks the first of the list,
    // "Anual", only when nothing is chosen, so "Diario" has to survive it.
    frame("Pago")->ComboBox1->setCurrentText("Diario");
    frame("Pago")->CheckBox1->setChecked(true);
    d.Cabecera->RichEdit1->setPlainText("Gimnasio Ñandú");
    bool changed = false;
    // Comparing the sender shows that the handler gets the dialog itself and not the button or a
    // page.
    d.setOnConfigChange([&](QObject *sender) { changed = sender == &d; });

    d.AceptarClick();
    EXPECT_TRUE(changed);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Switches have two stored forms: "true" and "false" for the window settings, "-1" and "0" for
    // the font ones. Colours have two as well: pure red is stored by name, while the font's dark
    // blue is a number with blue in the third byte, 128 * 65536 = 8388608.
    const QMap<QString, QString> expected = {
        {"General/MenuVisible", "true"},
        {"General/BarraVisible", "false"},
        {"General/BotonVisible", "false"},
        {"DB", "gimnasio"},
        {"General/Internet/Proxy", "proxy.gimnasio"},
        {"General/Internet/ProxyPort", "3128"},
        {"General/Internet/Acceso", "1"},
        {"General/TBATVisible", "false"},
        {"General/ResaltarDBC", "true"},
        {"General/ResaltarCon", "clRed"},
        {"General/UsarFPO", "-1"},
        {"General/REFPO/Name", "DejaVu Sans"},
        {"General/REFPO/Size", "11"},
        {"General/REFPO/Color", "8388608"},
        {"General/REFPO/Bold", "-1"},
        {"General/REFPO/Italic", "0"},
        {"General/REFPO/Underline", "0"},
        {"General/REFPO/StrikeOut", "-1"},
        {"General/Informes/Pago", "Diario"},
        {"General/Informes/Socio", ""},
    };
    // The key goes into the failure message, since a mismatch inside the loop would not say which
    // setting was wrong.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(setting(it.key()), it.value()) << it.key().toStdString();
    // Accepting also hands the choice on as the default report, besides storing it.
    EXPECT_EQ(defaults.value("Pago"), "Diario");

    // Read back by a new dialog, all of it, the header included.
    dialog.reset();
    // The first dialog is gone by now, so these values can only come from the settings.
    TConfiguracionForm &again = open();
    EXPECT_TRUE(again.CBMenu->isChecked());
    EXPECT_FALSE(again.CBBotones->isChecked());
    EXPECT_EQ(again.MaskEdit1->text(), "3128");
    EXPECT_EQ(again.acceso(), 1);
    EXPECT_EQ(again.highlightColour().stored(), Colour::fromRgb(255, 0, 0).stored());
    EXPECT_TRUE(again.CBFuente->isChecked());
    EXPECT_EQ(again.fieldFont().family(), "DejaVu Sans");
    EXPECT_TRUE(again.fieldFont().bold());
    EXPECT_EQ(again.fieldFontColour().stored(), Colour::fromRgb(0, 0, 128).stored());
    EXPECT_EQ(again.Cabecera->RichEdit1->toPlainText(), "Gimnasio Ñandú");
    // The box has no key of its own among those checked: a stored report name is what brings it
    // back checked.
    EXPECT_TRUE(frame("Pago")->CheckBox1->isChecked());
    EXPECT_EQ(frame("Pago")->ComboBox1->currentText(), "Diario");
}

TEST_F(ConfiguracionFormTest, TheDatabaseFieldKeepsWhatTheConnectionNeedsToFindTheDatabase)
{
    const QString other = folder->path() + "/otra";
    // What is typed into the field, and what must be stored under "DB" for it.
    struct Case
    {
        QString field;
        QString stored;
    };
    // A .fdb file directly in the databases folder shrinks to its bare name, even when reached
    // through "..". Another folder, a subfolder or another extension keeps the full path, and a
    // relative name is completed with the databases folder. Names with a server stay exactly as
    // typed.
    const QList<Case> cases = {
        {"gimnasio", "gimnasio"},
        {"gimnasio.fdb", "gimnasio"},
        {databases + "/gimnasio.fdb", "gimnasio"},
        {databases + "/../bases/gimnasio.fdb", "gimnasio"},
        {other + "/gimnasio.fdb", other + "/gimnasio.fdb"},
        {databases + "/viejo.gdb", databases + "/viejo.gdb"},
        {"viejo.gdb", databases + "/viejo.gdb"},
        {"servidor:gimnasio", "servidor:gimnasio"},
        {"servidor/3051:/srv/bases/gimnasio.fdb", "servidor/3051:/srv/bases/gimnasio.fdb"},
        {"sub/gimnasio.fdb", databases + "/sub/gimnasio.fdb"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // The conversion is checked alone first, so a failure tells whether the rule or the
        // dialog's use of it is wrong.
        EXPECT_EQ(storedDatabaseName(c.field, databases), c.stored);
        // Accepting the dialog stores the same, and keeps that database's credentials when asked.
        TConfiguracionForm &d = open();
        // Showing the dialog checks CBConservar, which is why the credentials stored below outlive
        // accepting.
        d.show();
        d.Edit1->setText(c.field);
        if (c.stored.isEmpty()) {
            // No database is no setting: the dialog refuses it and stays, the store untouched.
            const QString before = setting("DB");
            // The warning is recorded instead of shown, as a real message box would wait for an
            // answer. The recorder refers to this local list, so it is removed again right after
            // the click.
            QStringList told;
            SetModoSilencioso(true);
            SetRespuestaSilenciosa([&told](const QString &Msg, TMsgDlgType, TMsgDlgButtons) {
                told << Msg;
                return int(mrOk);
            });
            d.AceptarClick();
            SetRespuestaSilenciosa({});
            SetModoSilencioso(false);
            EXPECT_EQ(told, QStringList{"Debe especificar un contenido para Base de datos"});
            EXPECT_TRUE(d.isVisible());
            // The setting still holds the previous case's path, the one in "sub", so writing an
            // empty name over it would be noticed.
            EXPECT_EQ(setting("DB"), before);
            continue;
        }
        // The value is only a marker: the test checks that the key survives, not that it can be
        // decrypted.
        settings->saveString(TEntityDataBase::credentialsKey(c.stored) + "/DBuser", "cifrado");
        d.AceptarClick();
        EXPECT_EQ(setting("DB"), c.stored);
        // Accepting also rewrites the field to the stored form, so "gimnasio.fdb" turns into
        // "gimnasio" on screen.
        EXPECT_EQ(d.Edit1->text(), c.stored);
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(setting(TEntityDataBase::credentialsKey(c.stored) + "/DBuser"), "cifrado");
        }
    }
    // Unchecked, the stored credentials of the database go.
    TConfiguracionForm &d = open();
    // Showing has to come before the unchecking, because it checks the box again. The credentials
    // that must disappear were stored by the loop above.
    d.show();
    d.Edit1->setText("servidor:gimnasio");
    d.CBConservar->setChecked(false);
    d.AceptarClick();
    EXPECT_FALSE(
        settings->exists(TEntityDataBase::credentialsKey("servidor:gimnasio") + "/DBuser"));

    // The chooser gives the same names.
    TConfiguracionForm &chooser = open();
    // Replaces the file chooser: it receives the folder to start in and returns the chosen path,
    // so no native window opens.
    chooser.pickDatabaseFile = [&](const QString &folderShown) {
        EXPECT_EQ(folderShown, databases);
        return other + "/lejos.fdb";
    };
    chooser.SeleccionarClick();
    EXPECT_EQ(chooser.Edit1->text(), other + "/lejos.fdb");
    chooser.pickDatabaseFile = [&](const QString &) { return databases + "/cerca.fdb"; };
    // A double click on the field opens the same chooser as the button. This file lies in the
    // databases folder, so the field gets the bare name, while the one before kept its full path.
    QTest::mouseDClick(chooser.Edit1, Qt::LeftButton);
    EXPECT_EQ(chooser.Edit1->text(), "cerca");
}

TEST_F(ConfiguracionFormTest, ReportChoicesFollowTheStoreAndAreSavedFromAnyTab)
{
    // A program that runs has a database.
    settings->saveString("DB", "gimnasio");
    // Stored before open(), since the frames read their choice while they are being built.
    settings->saveString("General/Informes/Socio", "Fichas");
    TConfiguracionForm &d = open();
    EXPECT_EQ(frame("Cuenta"), nullptr) << "one report: nothing to choose";
    ASSERT_NE(frame("Socio"), nullptr);
    ASSERT_NE(frame("Pago"), nullptr);
    // Building the frames is enough to preselect the stored report; nothing has been accepted yet.
    EXPECT_EQ(defaults.value("Socio"), "Fichas");
    EXPECT_TRUE(frame("Socio")->CheckBox1->isChecked());
    EXPECT_EQ(frame("Socio")->ComboBox1->currentText(), "Fichas");
    EXPECT_FALSE(frame("Pago")->CheckBox1->isChecked());
    EXPECT_EQ(frame("Pago")->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(frame("Pago")->ComboBox1->itemText(0), "Anual") << "the list is sorted";

    // Checking with nothing chosen chooses the first; unchecking clears the choice.
    frame("Pago")->CheckBox1->click();
    EXPECT_EQ(frame("Pago")->ComboBox1->currentText(), "Anual");
    frame("Socio")->CheckBox1->click();
    EXPECT_EQ(frame("Socio")->ComboBox1->currentIndex(), -1);
    d.Cabecera->RichEdit1->setPlainText("Cabecera nueva");

    // Accepted from "&General": the choices made on "&Informes" are not lost.
    d.PageControl1->setCurrentWidget(d.TabGeneral);
    d.AceptarClick();
    EXPECT_EQ(setting("General/Informes/Pago"), "Anual");
    EXPECT_EQ(setting("General/Informes/Socio"), "");
    // This entry held "Fichas" since the dialog opened, so an empty value shows that the cleared
    // choice was passed on.
    EXPECT_EQ(defaults.value("Socio"), "");
    // The header is stored as rich text, so only its presence is checked here; another test reads
    // its text back.
    EXPECT_FALSE(setting("General/Informes/Personalizada").isEmpty());
}

TEST_F(ConfiguracionFormTest, ModulePagesFollowTheDialogsButtonsAndOneFailingPageCostsNothingElse)
{
    // A program that runs has a database.
    settings->saveString("DB", "gimnasio");
    // The failing page is docked ahead of the good one, so a save in docking order that stopped at
    // the first error would leave "Copias/Guardado" unwritten.
    TPaginaModulo *failing = new TPaginaModulo("Cuentas");
    TPaginaModulo *good = new TPaginaModulo("Copias");
    TConfiguracionForm &d = open();
    for (TPaginaModulo *page : {failing, good}) {
        // SaveConfig writes through the page's own settings pointer, which must be set before the
        // dialog is accepted.
        page->setPrefs(settings.get());
        page->DoDockConfig(d.PageControl1);
    }
    failing->fail = true;
    d.CBMenu->setChecked(true);
    tolvana::test::LogCapture log;
    d.AceptarClick();
    // The exception does not leave AceptarClick; it ends up in the log.
    EXPECT_TRUE(log.messages().contains("no se pudo guardar Cuentas"));
    EXPECT_EQ(setting("Copias/Guardado"), "1");
    EXPECT_EQ(setting("General/MenuVisible"), "true");
    // Even the page whose save failed is closed as accepted, like the dialog.
    EXPECT_EQ(failing->showResult(), mrOk);
    EXPECT_EQ(good->showResult(), mrOk);

    // Cancelling writes none of the shell's keys and cancels the pages.
    settings->remove("General/MenuVisible");
    settings->remove("General/BarraVisible");
    d.CBBarra->setChecked(true);
    d.CancelarClick();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(good->showResult(), mrCancel);
    EXPECT_FALSE(settings->exists("General/MenuVisible"));
    EXPECT_FALSE(settings->exists("General/BarraVisible"));
}

TEST_F(ConfiguracionFormTest, TheWindowsAlwaysKeepAWayToTheirCommandsAndThePortIsAPort)
{
    TConfiguracionForm &d = open();
    d.show();
    // The keys typed further down need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    d.CBMenu->setChecked(false);
    d.CBBarra->setChecked(false);
    // A click follows the user's path: the box goes off and the dialog puts it on again, since no
    // menu or tool bar is left.
    d.CBBotones->click();
    EXPECT_TRUE(d.CBBotones->isChecked()) << "unchecking the buttons with nothing else on";
    // With the menu on, the buttons may go off. Taking the menu away afterwards must bring them
    // back unasked.
    d.CBMenu->click();
    d.CBBotones->click();
    EXPECT_FALSE(d.CBBotones->isChecked());
    d.CBMenu->click();
    EXPECT_TRUE(d.CBBotones->isChecked());

    // The port is typed into the places of its mask: blanks shown, letters not taken.
    d.MaskEdit1->clear();
    EXPECT_EQ(d.MaskEdit1->displayText(), "________");
    // The letter is dropped without using up a place, so the digits end up side by side.
    QTest::keyClicks(d.MaskEdit1, "8a0");
    EXPECT_EQ(d.MaskEdit1->text(), "80");
    EXPECT_EQ(d.MaskEdit1->displayText(), "80______");
    d.MaskEdit1->clear();
    // The fifth digit would make 70000, above 65535, so it is refused and 7000 stays.
    QTest::keyClicks(d.MaskEdit1, "70000");
    EXPECT_EQ(d.MaskEdit1->text(), "7000");
    d.MaskEdit1->clear();
    QTest::keyClicks(d.MaskEdit1, "65535");
    EXPECT_EQ(d.MaskEdit1->text(), "65535");
    // The mask still has three free places, but a sixth digit would leave the range of a port.
    QTest::keyClicks(d.MaskEdit1, "9");
    EXPECT_EQ(d.MaskEdit1->text(), "65535");
}

TEST_F(ConfiguracionFormTest, ShowingAsksToKeepTheCredentialsAndHidingKeepsThePlace)
{
    TConfiguracionForm &d = open();
    // Unchecked before showing, so the check below can only come from the show.
    d.CBConservar->setChecked(false);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    EXPECT_TRUE(d.CBConservar->isChecked());
    d.setGeometry(40, 50, 700, 600);
    d.hide();
    EXPECT_EQ(setting("ConfiguracionForm/Width"), "700");
    EXPECT_EQ(setting("ConfiguracionForm/Height"), "600");
    dialog.reset();
    TConfiguracionForm &again = open();
    // Only the size is compared, not the position.
    EXPECT_EQ(again.geometry().size(), QSize(700, 600));
}

// Shown modally, Enter accepts the dialog and Esc cancels it, with its module pages.
TEST_F(ConfiguracionFormTest, EnterAcceptsAndEscCancelsTheShownDialog)
{
    // A program that runs has a database.
    settings->saveString("DB", "gimnasio");
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "Esc");
        // The pass with Enter writes these keys, so without removing them the pass with Esc would
        // find them already there.
        settings->remove("General/MenuVisible");
        settings->remove("General/Internet/Proxy");
        TPaginaModulo *page = new TPaginaModulo("Cuentas");
        TConfiguracionForm &d = open();
        page->setPrefs(settings.get());
        page->DoDockConfig(d.PageControl1);
        // exec() blocks until the dialog closes, so the typing is queued first and runs once its
        // event loop has started.
        QTimer::singleShot(0, &d, [&] {
            d.Edit2->setFocus();
            QTest::keyClicks(d.Edit2, "proxy");
            // The key goes to the line edit holding the focus, as for a real user, and has to
            // reach the dialog from there.
            QTest::keyClick(d.Edit2, enter ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(d.exec(), enter ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(page->showResult(), enter ? mrOk : mrCancel);
        EXPECT_EQ(settings->exists("General/MenuVisible"), enter);
        // On Esc the typed text is thrown away and the removed key still reads as empty.
        EXPECT_EQ(setting("General/Internet/Proxy"), enter ? "proxy" : "");
    }
}

// Pictures of the dialog's tabs, with a module page docked, for a reader to look at.
TEST_F(ConfiguracionFormTest, Screenshots)
{
    settings->saveString("DB", "gimnasio");
    settings->saveString("General/Informes/Socio", "Fichas");
    TPaginaModulo *page = new TPaginaModulo("Cuentas");
    // A page's own controls go into its client area, not straight onto the page.
    auto *box = new QCheckBox("Avisar de las deudas", page->clientArea());
    box->move(10, 10);
    TConfiguracionForm &d = open();
    page->DoDockConfig(d.PageControl1);
    d.Cabecera->RichEdit1->setHtml("<p align=center><b>Gimnasio Ñandú</b><br>Calle Mayor 1</p>");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 60000));
    const QList<QPair<QWidget *, QString>> tabs = {{d.TabGeneral, "configuration-dialog-general"},
                                                   {d.TabInformes, "configuration-dialog-reports"},
                                                   {page, "configuration-dialog-module-page"}};
    for (const auto &[tab, name] : tabs) {
        d.PageControl1->setCurrentWidget(tab);
        // Lets the tab change and its layout take place before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab->isVisible());
        EXPECT_TRUE(d.grab().save(tolvana::test::screenshotPath(name + ".png")));
    }
}

} // namespace

namespace {

// A report class known by its names only: the dialog never makes reports.
class NamedReport : public TReportClass
{
public:
    NamedReport(const char *entity, const char *name) : FEntity(entity), FName(name) {}
    QString ClaseEntidad() const override { return FEntity; }
    double Version() const override { return 1.0; }
    QString Nombre() const override { return FName; }
    // Returns no report, since listing and choosing need only the entity and the names.
    TFRBaseReport *Create(QWidget *) const override { return nullptr; }
    const QMetaObject *metaObject() const override { return &TFRBaseReport::staticMetaObject; }

private:
    QString FEntity;
    QString FName;
};

// Unless replaced, the choices are the process-wide report broker's, and a stored choice becomes
// that broker's preselected report.
TEST(ConfiguracionFormBrokerTest, TheChoicesAreTheReportBrokers)
{
    // This test stands outside the fixture, which would have replaced the report choices it wants
    // to see at work.
    QTemporaryDir folder(tolvana::test::TestEnvironment::instance()->root() + "/broker-XXXXXX");
    PreferenceStore store(folder.path() + "/preferencias.json");
    TQuimbraConfigManager settings(store);
    settings.saveString("DB", "gimnasio");
    settings.saveString("General/Informes/Socio", "Fichas");
    // Declared before the broker, which hands back pointers to these very objects, so they outlive
    // it.
    const NamedReport listado("Socio", "Listado"), fichas("Socio", "Fichas"),
        saldos("Cuenta", "Saldos");
    TDEReportBroker broker;
    TDEReportBroker *previous = ReportBroker();
    SetReportBroker(&broker);
    for (const NamedReport *report : {&listado, &fichas, &saldos})
        broker.addClass(report);

    TConfiguracionForm dialog;
    dialog.SetConfigManager(&settings);
    dialog.BuildReportFrames();
    // "Cuenta" has a single report and gets no frame, which leaves only the one for "Socio".
    ASSERT_EQ(dialog.reportFrames().size(), 1);
    EXPECT_EQ(dialog.reportFrames()[0]->entityName(), "Socio");
    EXPECT_EQ(broker.preselected("Socio"), &fichas);

    // The stored "Fichas" had checked the box, so this click unchecks it. Accepting then stores an
    // empty choice and leaves the broker with nothing preselected.
    dialog.reportFrames()[0]->CheckBox1->click();
    dialog.AceptarClick();
    EXPECT_EQ(settings.getString("General/Informes/Socio"), "");
    EXPECT_EQ(broker.preselected("Socio"), nullptr);
    // The broker is local to the test and must not stay installed once it is gone.
    SetReportBroker(previous);
}

} // namespace
