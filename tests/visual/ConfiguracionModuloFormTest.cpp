// The settings page of a module, alone and docked in a tab widget of a dialog: loading from the
// store, the two actions, Enter and Esc, docking and undocking, and ShowMe both ways.
#include "visual/config/ConfiguracionModuloForm.h"

#include "entity/Dialogo.h"
#include "platform/ui/Action.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A store in memory: the page only reads and writes through the interface.
class MemoryPrefs : public IPrefStore
{
public:
    bool Save(const QString &Section, const QString &Key, const QString &Value) override
    {
        values[Section + u'/' + Key] = Value;
        return true;
    }
    bool Load(const QString &Section, const QString &Key, QString &Value) override
    {
        const auto it = values.constFind(Section + u'/' + Key);
        Value = it == values.cend() ? QString() : *it;
        return it != values.cend();
    }
    QMap<QString, QString> values;
};

// A page with one check box stored under "Prueba/Activo".
class TPaginaPrueba : public TConfiguracionModuloForm
{
public:
    TPaginaPrueba()
    {
        setWindowTitle(QStringLiteral("Prueba"));
        activo = new QCheckBox(QStringLiteral("Activo"), clientArea());
        activo->move(8, 8);
    }
    void LoadConfig() override
    {
        ++loads;
        QString value;
        if (PrefStore() && PrefStore()->Load("Prueba", "Activo", value))
            activo->setChecked(value == "1");
    }
    void SaveConfig() override
    {
        ++saves;
        if (failSave)
            throw std::runtime_error("no se pudo guardar");
        if (PrefStore())
            PrefStore()->Save("Prueba", "Activo", activo->isChecked() ? "1" : "0");
    }
    QCheckBox *activo;
    int loads = 0;
    int saves = 0;
    bool failSave = false;
};

// The shell's side as far as a page sees it: a dialog whose tab widget holds the page, and whose
// buttons run the page's actions.
struct HostDialog
{
    HostDialog()
    {
        auto *layout = new QVBoxLayout(&dialog);
        tabs = new QTabWidget(&dialog);
        tabs->addTab(new QWidget, QStringLiteral("&General"));
        layout->addWidget(tabs);
    }
    QDialog dialog;
    QTabWidget *tabs;
};

TEST(ConfiguracionModuloFormTest, AStoreLoadsThePageEachTimeItIsGivenAndNilLoadsNothing)
{
    MemoryPrefs prefs;
    prefs.values["Prueba/Activo"] = "1";
    TPaginaPrueba page;
    page.setPrefs(nullptr);
    EXPECT_EQ(page.PrefStore(), nullptr);
    EXPECT_EQ(page.loads, 0);
    page.setPrefs(&prefs);
    EXPECT_TRUE(page.activo->isChecked());
    page.activo->setChecked(false);
    page.setPrefs(&prefs);
    EXPECT_TRUE(page.activo->isChecked()) << "a second store given loads the page again";
    EXPECT_EQ(page.Version(), 1.0);
}

TEST(ConfiguracionModuloFormTest, AcceptRecordsOkBeforeSavingAndCancelKeepsWhatWasTyped)
{
    MemoryPrefs prefs;
    TPaginaPrueba page;
    page.setPrefs(&prefs);
    EXPECT_EQ(page.showResult(), mrNone);

    page.activo->setChecked(true);
    page.ACancelar->execute();
    EXPECT_EQ(page.showResult(), mrCancel);
    EXPECT_FALSE(prefs.values.contains("Prueba/Activo"));
    EXPECT_TRUE(page.activo->isChecked()) << "nothing is reloaded on cancel";

    page.AAceptar->execute();
    EXPECT_EQ(page.showResult(), mrOk);
    EXPECT_EQ(prefs.values["Prueba/Activo"], "1");

    page.ACancelar->execute();
    page.failSave = true;
    EXPECT_THROW(page.AAceptar->execute(), std::runtime_error);
    EXPECT_EQ(page.showResult(), mrOk) << "a failed save still leaves OK recorded";
}

// Alone, the page is a modal window: Enter accepts it, Esc cancels it, closing it cancels it.
TEST(ConfiguracionModuloFormTest, StandingAloneEnterAcceptsAndEscCancels)
{
    struct Case
    {
        const char *name;
        std::function<void(TPaginaPrueba &)> user;
        int result;
        bool saved;
    };
    const QList<Case> cases = {
        {"Enter", [](TPaginaPrueba &p) { QTest::keyClick(&p, Qt::Key_Return); }, mrOk, true},
        {"keypad Enter",
         [](TPaginaPrueba &p) { QTest::keyClick(&p, Qt::Key_Enter, Qt::KeypadModifier); }, mrOk,
         true},
        {"Esc", [](TPaginaPrueba &p) { QTest::keyClick(&p, Qt::Key_Escape); }, mrCancel, false},
        {"Aceptar", [](TPaginaPrueba &p) { p.Button1->click(); }, mrOk, true},
        {"Cancelar", [](TPaginaPrueba &p) { p.Button2->click(); }, mrCancel, false},
        {"closed", [](TPaginaPrueba &p) { p.close(); }, mrCancel, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPrefs prefs;
        TPaginaPrueba page;
        page.setPrefs(&prefs);
        page.activo->setChecked(true);
        bool shotTaken = false;
        QTimer::singleShot(0, &page, [&] {
            if (QString(c.name) == "Enter") {
                page.grab().save(tolvana::test::screenshotPath("module-settings-page-alone.png"));
                shotTaken = true;
            }
            EXPECT_TRUE(page.Panel1->isVisible());
            c.user(page);
        });
        EXPECT_EQ(page.ShowMe(), c.result);
        EXPECT_EQ(prefs.values.contains("Prueba/Activo"), c.saved);
        EXPECT_FALSE(page.isVisible());
        if (QString(c.name) == "Enter") {
            EXPECT_TRUE(shotTaken);
        }
    }
}

TEST(ConfiguracionModuloFormTest, DockedItIsTheLastTabWithoutButtonsAndStaysDockedWhenUndocked)
{
    // The hosts first: a host going takes its page with it.
    HostDialog host;
    HostDialog other;
    TPaginaPrueba page;
    EXPECT_FALSE(page.Docked());
    page.DoDockConfig(host.tabs);
    EXPECT_TRUE(page.Docked());
    ASSERT_EQ(host.tabs->count(), 2);
    EXPECT_EQ(host.tabs->widget(1), &page);
    EXPECT_EQ(host.tabs->tabText(1), "Prueba");
    EXPECT_TRUE(page.Panel1->isHidden());

    host.dialog.show();
    host.tabs->setCurrentWidget(&page);
    EXPECT_TRUE(page.isVisible());
    host.dialog.grab().save(tolvana::test::screenshotPath("module-settings-page-docked.png"));
    host.dialog.hide();

    page.DoUnDockConfig();
    EXPECT_TRUE(page.isHidden());
    EXPECT_FALSE(page.Panel1->isHidden());
    EXPECT_TRUE(page.Docked());
    EXPECT_EQ(host.tabs->indexOf(&page), 1) << "the page is not taken out of its host";

    // Docked again into another host, it leaves the first.
    page.DoDockConfig(other.tabs);
    EXPECT_EQ(host.tabs->indexOf(&page), -1);
    EXPECT_EQ(other.tabs->indexOf(&page), 1);
    EXPECT_TRUE(page.Panel1->isHidden());
}

// Docked, ShowMe answers what the host dialog did with the page: OK only when its accept ran the
// page's accept action.
TEST(ConfiguracionModuloFormTest, DockedShowMeAnswersWhatTheHostDialogDid)
{
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        MemoryPrefs prefs;
        HostDialog host;
        TPaginaPrueba page;
        page.setPrefs(&prefs);
        page.DoDockConfig(host.tabs);
        page.DoUnDockConfig();
        QObject *asked = nullptr;
        page.setNeedToShow([&](QObject *sender) {
            asked = sender;
            host.tabs->setCurrentWidget(&page);
            QTimer::singleShot(0, &host.dialog, [&] {
                EXPECT_TRUE(page.isVisible());
                if (accepted)
                    page.AAceptar->execute();
                else
                    page.ACancelar->execute();
                host.dialog.done(accepted ? QDialog::Accepted : QDialog::Rejected);
            });
            host.dialog.exec();
        });
        EXPECT_EQ(page.ShowMe(), accepted ? mrOk : mrCancel);
        EXPECT_EQ(asked, &page);
        EXPECT_EQ(prefs.values.contains("Prueba/Activo"), accepted);
    }
}

TEST(ConfiguracionModuloFormTest, DockedWithoutNeedToShowShowsTheWindowItLiesIn)
{
    HostDialog host;
    TPaginaPrueba page;
    page.DoDockConfig(host.tabs);
    bool shown = false;
    QTimer::singleShot(0, &host.dialog, [&] {
        shown = host.dialog.isVisible();
        page.AAceptar->execute();
        host.dialog.close();
    });
    EXPECT_EQ(page.ShowMe(), mrOk);
    EXPECT_TRUE(shown);

    // Docked into a widget that is no window's, and with nobody to ask: nothing shows.
    QWidget holder;
    TPaginaPrueba lone;
    holder.setLayout(new QVBoxLayout);
    lone.DoDockConfig(&holder);
    holder.show();
    EXPECT_EQ(lone.ShowMe(), mrCancel);
}

} // namespace
