// The header of a filter or search panel: which controls it collects, and how it expands and
// collapses its panel.
#include "visual/search/FilBusFrame.h"

#include "tests/support/WidgetTesting.h"
#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DERadioSearch.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvana;

namespace {

// Turns the search interface into a QObject pointer, so that collected controls can be compared by
// address with the widgets made in the test. A null pointer, or a control that is no QObject,
// gives null.
QObject *asObject(IDESearch *control)
{
    return dynamic_cast<QObject *>(control);
}

} // namespace

TEST(FilBusFrame, CollectsThePanelsOwnControlsAndThoseOfItsFrames)
{
    // The panel owns what is created with it as parent and frees it at the end of the test. The
    // mix is deliberate: frames that wrap a control, the same kinds of control placed loose, one
    // control a level deeper, and a label that is no search control.
    QWidget panel;
    auto *editFrame = new TDESearchEditFrame(&panel);
    auto *bareCheck = new TDECheckBoxSearch(&panel);
    auto *lookupFrame = new TDESearchLookupFrame(&panel);
    auto *dateFrame = new TDESearchDateTimeFrame(&panel);
    auto *barePicker = new TDEDateTimeSearch(&panel);
    auto *radio = new TDERadioSearch(&panel);
    auto *checkFrame = new TDESearchCheckBoxFrame(&panel);
    auto *bareLookup = new TDESearchLookup(&panel);
    auto *bareEdit = new TDESearchEdit(&panel);
    // Its parent is a plain QWidget inside the panel, which makes it a grandchild that the header
    // must not reach.
    auto *nested = new TDESearchEdit(new QWidget(&panel));
    new QLabel("Otra cosa", &panel);

    TFilBusFrame header;
    header.SetControlsPanel(&panel);
    QList<QObject *> collected;
    for (IDESearch *c : header.SearchControls())
        collected << asObject(c);
    // The order is that in which the panel's children were made, with the date frame giving two
    // entries, so there are eight. The loose check box and the loose date picker are left out
    // although their framed counterparts count.
    const QList<QObject *> expected = {editFrame->SearchEdit,
                                       lookupFrame->SearchLookup,
                                       dateFrame->DEDateTimeSearch1,
                                       dateFrame->DEDateTimeSearch2,
                                       radio,
                                       checkFrame->SearchCheckBox,
                                       bareLookup,
                                       bareEdit};
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(header.SearchCount(), expected.size());
    EXPECT_EQ(header.ControlsPanel(), &panel);
    // Setting the panel also makes it the buddy of the header's label.
    EXPECT_EQ(header.StaticText1->buddy(), &panel);
    EXPECT_FALSE(collected.contains(bareCheck));
    EXPECT_FALSE(collected.contains(barePicker));
    EXPECT_FALSE(collected.contains(nested));

    // A control freed with its form leaves the list.
    delete radio;
    // Deleting a child takes it out of its parent, so the panel does not free it again. The entry
    // must vanish and not stay behind as a null: eight becomes seven.
    EXPECT_FALSE(header.SearchControls().contains(static_cast<IDESearch *>(nullptr)));
    EXPECT_EQ(header.SearchCount(), expected.size() - 1);

    QWidget empty;
    new TDECheckBoxSearch(&empty);
    // A new panel replaces the collected controls instead of adding to them. Its only control is a
    // loose check box, so the count is 0.
    header.SetControlsPanel(&empty);
    EXPECT_TRUE(header.SearchControls().isEmpty());
    EXPECT_EQ(header.SearchCount(), 0);
    // Null is a valid argument and detaches the header from its panel.
    header.SetControlsPanel(nullptr);
    EXPECT_EQ(header.SearchCount(), 0);
    EXPECT_EQ(header.ControlsPanel(), nullptr);
}

TEST(FilBusFrame, ShowsTheButtonThatAppliesToItsHeight)
{
    // Below the maximum the header offers to expand, even half way: 50 in 30..86. At the maximum
    // or beyond it offers to collapse. With equal limits of 30 there is nothing to offer. With
    // both limits at 0, a height of 50 can only collapse, and a height of 0 can do neither.
    struct Case
    {
        int min, max, height;
        bool expand, collapse;
    } cases[] = {
        {30, 86, 30, true, false}, {30, 86, 50, true, false},  {30, 86, 86, false, true},
        {30, 86, 90, false, true}, {30, 30, 30, false, false}, {0, 0, 50, false, true},
        {0, 0, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " +
                     std::to_string(c.height));
        TFilBusFrame header;
        header.setHeightConstraints(c.min, c.max);
        header.resize(126, c.height);
        header.show();
        // Called directly, so the buttons are brought up to date without relying on when a resize
        // event is delivered.
        header.FrameResize();
        // isHidden tells the button's own state, while isVisible would also depend on its
        // ancestors being shown.
        EXPECT_EQ(!header.ExpandButton->isHidden(), c.expand);
        EXPECT_EQ(!header.CollapseButton->isHidden(), c.collapse);
    }
}

TEST(FilBusFrame, ExpandsAndCollapsesItselfOrItsPanel)
{
    // On its own: its own height changes.
    {
        TFilBusFrame header;
        // With no maximum to grow to, the one possible move from 50 is down to 0. The first call
        // makes it and returns true; the second finds nothing to change and returns false.
        header.setHeightConstraints(0, 0);
        header.resize(126, 50);
        header.show();
        EXPECT_TRUE(header.ExpandCollapse());
        EXPECT_EQ(header.height(), 0);
        EXPECT_TRUE(header.ExpandButton->isHidden());
        EXPECT_TRUE(header.CollapseButton->isHidden());
        EXPECT_FALSE(header.ExpandCollapse()) << "nothing left to do";
    }
    // Laid out in its panel, as the windows place it: the panel changes, and the header with it.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(&window);
    column->addWidget(panel);
    // The stretch takes up the remaining 170 of the window's 200, so the panel keeps its own
    // height.
    column->addStretch();
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto *header = new TFilBusFrame(panel);
    row->addWidget(header);
    auto *controls = new QWidget(panel);
    row->addWidget(controls, 1);
    header->setHeightConstraints(30, 86);
    // The panel starts at the header's minimum, that is, collapsed.
    panel->setFixedHeight(30);
    window.resize(500, 200);
    window.show();
    // Forces the layout to run now, so the header already has its real height when FrameResize
    // looks at it.
    column->activate();
    header->FrameResize();
    // The heights below are the panel's, which changes only if the header knows that it is laid
    // out inside it; otherwise the rest would test nothing.
    ASSERT_TRUE(header->Aligned());
    EXPECT_FALSE(header->ExpandButton->isHidden());

    EXPECT_TRUE(header->ExpandCollapse());
    EXPECT_EQ(panel->height(), 86);
    EXPECT_EQ(header->height(), 86);
    EXPECT_TRUE(header->ExpandButton->isHidden());
    EXPECT_FALSE(header->CollapseButton->isHidden());

    // The same call works both ways: at 86, the maximum, it goes back to 30.
    EXPECT_TRUE(header->ExpandCollapse());
    EXPECT_EQ(panel->height(), 30);
    EXPECT_FALSE(header->ExpandButton->isHidden());
}

TEST(FilBusFrame, APanelWithOneFrameOfEachKind)
{
    QWidget window;
    window.setWindowTitle("Filtros");
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto *header = new TFilBusFrame(&window);
    header->StaticText1->setText("<b>Filtrar</b>");
    header->StaticText1->adjustSize();
    row->addWidget(header);
    auto *panel = new QWidget(&window);
    auto *flow = new QVBoxLayout(panel);
    flow->setContentsMargins(2, 2, 2, 2);
    flow->setSpacing(0);
    auto *edit = new TDESearchEditFrame(panel);
    edit->SearchLabel->setText("Nombre");
    auto *lookup = new TDESearchLookupFrame(panel);
    lookup->Label1->setText("Propietario");
    lookup->SearchLookup->setText("3");
    lookup->SearchEdit->setText("PEREZ GARCIA, LUIS");
    auto *check = new TDESearchCheckBoxFrame(panel);
    check->SearchCheckBox->setText("Solo inscripciones vigentes");
    check->SearchCheckBox->setChecked(true);
    auto *dates = new TDESearchDateTimeFrame(panel);
    dates->SearchLabel->setText("Hasta el");
    dates->DEDateTimeSearch1->setChecked(true);
    for (QFrame *f : std::initializer_list<QFrame *>{edit, lookup, check, dates}) {
        // The size a frame is built with becomes its minimum, so the layout cannot squeeze it.
        f->setMinimumSize(f->size());
        flow->addWidget(f);
    }
    row->addWidget(panel, 1);
    header->SetControlsPanel(panel);
    header->setHeightConstraints(30, 126);
    window.resize(560, 126);
    window.show();
    header->FrameResize();
    // Four frames give five controls, because the date frame holds two pickers.
    EXPECT_EQ(header->SearchCount(), 5);
    // The picture is for looking at; the test only checks that it could be written.
    EXPECT_TRUE(
        window.grab().save(test::screenshotPath("search-panel-one-frame-of-each-kind.png")));
}
