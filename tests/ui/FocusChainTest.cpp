#include "platform/ui/FocusChain.h"

#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

using namespace tolvana::ui;

namespace {

// An editing panel: a field, a field frame holding a caption and two controls, a disabled and a
// hidden field, a button, a control taken only by a click, and a last field.
class FocusChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        nombre = add<QLineEdit>(layout, "nombre");
        frame = new QFrame(&window);
        frame->setObjectName(QStringLiteral("frame"));
        auto *inFrame = new QHBoxLayout(frame);
        auto *caption = new QLabel(QStringLiteral("Fecha"), frame);
        dia = new QLineEdit(frame);
        dia->setObjectName(QStringLiteral("dia"));
        hora = new QLineEdit(frame);
        hora->setObjectName(QStringLiteral("hora"));
        inFrame->addWidget(caption);
        inFrame->addWidget(dia);
        inFrame->addWidget(hora);
        layout->addWidget(frame);
        add<QLineEdit>(layout, "desactivado")->setEnabled(false);
        add<QLineEdit>(layout, "oculto")->hide();
        aceptar = add<QPushButton>(layout, "aceptar");
        porClic = add<QLineEdit>(layout, "porClic");
        porClic->setFocusPolicy(Qt::ClickFocus);
        notas = add<QLineEdit>(layout, "notas");
        window.show();
    }

    template <typename W> W *add(QVBoxLayout *layout, const char *name)
    {
        auto *widget = new W(&window);
        widget->setObjectName(QString::fromUtf8(name));
        layout->addWidget(widget);
        return widget;
    }

    QWidget *named(const QString &name) { return window.findChild<QWidget *>(name); }

    QWidget window;
    QLineEdit *nombre = nullptr, *dia = nullptr, *hora = nullptr, *porClic = nullptr,
              *notas = nullptr;
    QFrame *frame = nullptr;
    QPushButton *aceptar = nullptr;
};

struct StepCase
{
    const char *from;
    bool forward;
    bool tabStopsOnly;
    const char *expected;
};

// Names the case in test listings.
void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.from << (c.forward ? " forward" : " backward")
        << (c.tabStopsOnly ? " tab stops" : " any");
}

class FocusChainStep : public FocusChainTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(FocusChainStep, GoesToTheNextControlThatTakesTheFocus)
{
    const StepCase c = GetParam();
    QWidget *next = nextInTabOrder(named(QString::fromUtf8(c.from)), c.forward, c.tabStopsOnly);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FocusChainStep,
    ::testing::Values(StepCase{"nombre", true, true, "dia"},    // into the next frame
                      StepCase{"frame", true, true, "dia"},     // a frame's own first control
                      StepCase{"hora", true, true, "aceptar"},  // disabled, hidden passed over
                      StepCase{"aceptar", true, true, "notas"}, // click-only is no tab stop
                      StepCase{"aceptar", true, false, "porClic"},
                      StepCase{"notas", true, true, "nombre"},  // round at the end
                      StepCase{"dia", false, true, "nombre"},   // backward out of the frame
                      StepCase{"nombre", false, true, "notas"}, // round at the start
                      StepCase{"notas", false, false, "porClic"}),
    [](const auto &info) {
        const StepCase &c = info.param;
        return std::string(c.from) + (c.forward ? "Forward" : "Backward") +
               (c.tabStopsOnly ? "TabStops" : "Any");
    });

// A frame's controls moved elsewhere in the chain are still its own first control: the focus
// goes into the frame, not to whatever follows the frame in the chain.
TEST_F(FocusChainTest, AFramesFirstControlWhereverTheChainPutsIt)
{
    QWidget::setTabOrder(notas, dia);
    QWidget::setTabOrder(dia, hora);
    EXPECT_EQ(nextInTabOrder(frame), dia);
    EXPECT_EQ(nextInTabOrder(nombre), aceptar);
}

TEST_F(FocusChainTest, StaysInTheWindow)
{
    QWidget other;
    auto *alone = new QLineEdit(&other);
    new QLabel(QStringLiteral("Sin campos"), &other);
    other.show();
    EXPECT_EQ(nextInTabOrder(alone), nullptr);
    EXPECT_EQ(nextInTabOrder(alone, false), nullptr);
    EXPECT_FALSE(selectNext(alone));
    EXPECT_EQ(nextInTabOrder(nullptr), nullptr);
    EXPECT_EQ(nextInTabOrder(notas)->window(), &window);
}

TEST_F(FocusChainTest, SelectNextFocusesIt)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    nombre->setFocus();
    EXPECT_TRUE(selectNext(nombre));
    EXPECT_EQ(QApplication::focusWidget(), dia);
    EXPECT_TRUE(selectNext(dia, false));
    EXPECT_EQ(QApplication::focusWidget(), nombre);
    EXPECT_TRUE(
        window.grab().save(tolvana::test::screenshotPath(QStringLiteral("focus-chain-panel.png"))));
}

// A search panel about to be opened: hidden itself, its controls in nested containers behind a
// caption, a hidden and a disabled control.
TEST(FocusFirst, FindsTheFirstControlInsideContainers)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    panel->hide();
    new QLabel(QStringLiteral("Buscar"), panel);
    (new QLineEdit(panel))->hide();
    (new QLineEdit(panel))->setEnabled(false);
    auto *empty = new QFrame(panel); // a container with nothing to focus
    new QLabel(QStringLiteral("vacío"), empty);
    auto *scroll = new QScrollArea(panel);
    auto *contents = new QWidget;
    auto *frame = new QFrame(contents);
    auto *wanted = new QLineEdit(frame);
    new QLineEdit(contents);
    scroll->setWidget(contents);
    new QLineEdit(panel);

    EXPECT_TRUE(focusFirst(panel));
    EXPECT_EQ(window.focusWidget(), wanted);
}

TEST(FocusFirst, NothingToFocus)
{
    QWidget panel;
    new QLabel(QStringLiteral("Filtrar"), &panel);
    auto *hiddenFrame = new QFrame(&panel);
    new QLineEdit(hiddenFrame);
    hiddenFrame->hide();
    auto *disabledFrame = new QFrame(&panel);
    new QLineEdit(disabledFrame);
    disabledFrame->setEnabled(false);
    EXPECT_FALSE(focusFirst(&panel));
    EXPECT_EQ(panel.focusWidget(), nullptr);
    EXPECT_FALSE(focusFirst(nullptr));
}

} // namespace
