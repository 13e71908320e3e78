// The share of an entity window's room: the filter and search panels' heights and the widths of
// the grid and the editing panel, in windows made by the window broker.
#include "entity/DEGrid.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/FormFixture.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QLayout>
#include <QMap>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

using namespace tolvana;

namespace {

// The services' window of a module: its grid's one column needs more than the grid has, and a
// filter and a search on the name.
class TFormPrestaciones : public TDEBaseForm
{
    Q_OBJECT
public:
    // The grid column asks for 900 pixels, so the width test below can rely on a grid that wants
    // more than the window has. Each search frame takes its panel as parent, which owns it, and
    // also joins that panel's layout, so the panel has content to size.
    explicit TFormPrestaciones(QWidget *parent = nullptr) : TDEBaseForm(parent)
    {
        setObjectName("FormPrestaciones");
        DEGrid1->setColumns({{"NOMBRE", "Nombre", 900}});
        auto *filtro = new TDESearchEditFrame(FiltrosPanel);
        filtro->SearchEdit->SetDataField("NOMBRE");
        FiltrosPanel->layout()->addWidget(filtro);
        auto *busca = new TDESearchEditFrame(BuscadoresPanel);
        busca->SearchEdit->SetDataField("NOMBRE");
        BuscadoresPanel->layout()->addWidget(busca);
    }
    static QString ClaseEntidad() { return "Prestacion"; }
    QString claseEntidad() const override { return ClaseEntidad(); }
};
const TDEFormClassOf<TFormPrestaciones> prestacionesClass;

// A preference store in memory: a value lives under "Section/Key", so a test can plant a setting
// before a window is made and read back what the window saved.
class MapStore : public IPrefStore
{
public:
    bool Save(const QString &Section, const QString &Key, const QString &Value) override
    {
        values[Section + "/" + Key] = Value;
        return true;
    }
    // A key that was not saved gives false and leaves Value as the caller set it.
    bool Load(const QString &Section, const QString &Key, QString &Value) override
    {
        if (!values.contains(Section + "/" + Key))
            return false;
        Value = values[Section + "/" + Key];
        return true;
    }
    QMap<QString, QString> values;
};

class WindowPanelsTest : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        forms.addClass(prestacionesClass);
    }
    TDEBaseForm *servicesWindow()
    {
        // The window is found by the name its class gives in ClaseEntidad, then bound to an entity
        // of the same name and role.
        TDEBaseForm *window = forms.getForm("Prestacion", etMain);
        window->SetDataEntity(broker->getEntity("Prestacion", etMain));
        return window;
    }
    // Lets the pending layout and resize events run, so that the sizes read next are the settled
    // ones.
    static void idle() { QCoreApplication::processEvents(); }

    MapStore store; // outlives the windows given it
};

} // namespace

// Ctrl with the panel's key opens it at 41 pixels; Ctrl+Shift with the same key then switches
// between the two limits, 90 and 34. Four presses show that it goes both ways twice and stops at
// the same heights.
TEST_F(WindowPanelsTest, APanelExpandsAndCollapsesWithinItsLimitsAndNeverToAStrip)
{
    TDEBaseForm *window = servicesWindow();
    window->show();
    const std::pair<Qt::Key, QWidget *> panels[] = {{Qt::Key_F8, window->PanelFiltrado},
                                                    {Qt::Key_F7, window->PanelBusqueda}};
    for (const auto &[key, panel] : panels) {
        SCOPED_TRACE(panel->objectName().toStdString());
        // Without an open panel the heights below would mean nothing, so the test stops here.
        ASSERT_TRUE(window->FormShortCut(QKeyCombination(Qt::CTRL, key)));
        idle();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->height(), 41);
        QList<int> heights;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(window->FormShortCut(QKeyCombination(Qt::CTRL | Qt::SHIFT, key)));
            idle();
            heights << panel->height();
        }
        EXPECT_EQ(heights, (QList<int>{90, 34, 90, 34}));
    }
    window->grab().save(test::screenshotPath("entity-window-panels-collapsed.png"));
}

TEST_F(WindowPanelsTest, TheSavedPanelHeightsComeBackAsTheHeights)
{
    store.values["FormPrestaciones/FilterHeight"] = "70";
    store.values["FormPrestaciones/SearchHeight"] = "500"; // more than the panel may have
    // The store must be in place before the window is made, since the heights are checked with no
    // further loading step.
    forms.SetPrefStore(&store);
    TDEBaseForm *window = servicesWindow();
    // 70 lies between the limits 34 and 90 and is kept; 500 is cut to 90.
    EXPECT_EQ(window->PanelFiltrado->height(), 70);
    EXPECT_EQ(window->PanelBusqueda->height(), 90);
    window->SavePrefs();
    EXPECT_EQ(store.values["FormPrestaciones/FilterHeight"], "70");
    // The store was given by pointer, so it is withdrawn while the fixture still holds it.
    forms.SetPrefStore(nullptr);
}

TEST_F(WindowPanelsTest, ANarrowerWindowKeepsTheGridWhileItsColumnsNeedMore)
{
    TDEBaseForm *window = servicesWindow();
    // The premise of the test: the columns need at least 900, more than either window width used
    // here, 800 and 760.
    ASSERT_GE(window->DEGrid1->TotalWidth(), 900);
    window->resize(800, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    idle();
    const int grid = window->DEGrid1->width();
    const int box = window->ControlBox->width();
    // The box is about to lose 40 pixels; starting above 60 leaves it more than 20.
    ASSERT_GT(box, 60);
    window->resize(760, 500);
    idle();
    // The grid is no wider than its column needs: the editing panel gives up the width.
    EXPECT_EQ(window->DEGrid1->width(), grid);
    EXPECT_EQ(window->ControlBox->width(), box - 40);
    window->grab().save(test::screenshotPath("entity-window-narrower-keeps-grid.png"));
}

#include "WindowPanelsTest.moc"
