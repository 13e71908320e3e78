// The accounts module's persons window over a real database.
#include "modules/cuentas/PersonaCuentaForm.h"

#include "frames/DEFrames.h"
#include "platform/data/Dataset.h"
#include "tests/cuentas/CuentasFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLayout>
#include <QTest>

using namespace tolvana;

namespace {

using PersonaCuentaFormTest = test::CuentasFixture;

} // namespace

// The active flag heads the editing box; ticking and unticking it stores "1" and "0".
TEST_F(PersonaCuentaFormTest, TheActiveFlagHeadsTheEditingBox)
{
    createTables({"Persona"});
    connectBroker();
    persona(1, "García", "Ana");
    // The flag starts at 0, so the first click in the loop ticks the box and the second unticks
    // it.
    exec("UPDATE Persona SET activa = 0 WHERE numero = 1");
    transaction().commitRetaining();
    TDataEntity *p = broker->getEntity("Persona", etMain);
    auto *form = TDEBaseForm::create<TPersonaCuentaForm>();
    form->SetDataEntity(p);
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    TDEDBCheckBox *box = form->FrameActiva->DBCheckBox1;
    // Item 0 of the panel's layout is its first widget, which is what puts the flag at the head of
    // the box.
    EXPECT_EQ(form->ControlPanel->layout()->itemAt(0)->widget(), form->FrameActiva);
    EXPECT_FALSE(box->isChecked());
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    for (int expected : {1, 0}) {
        // As the user does: Modificar, then the box.
        p->AModificar->execute();
        // Events queued by the edit action are handled before the click, and the post then writes
        // the new state. The value is read back with SQL, so the check covers the stored row and
        // not just the widget.
        QCoreApplication::processEvents();
        box->click();
        p->Query->post();
        ASSERT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
        EXPECT_EQ(scalar("SELECT activa FROM Persona WHERE numero = 1").toInt(), expected);
    }
    EXPECT_TRUE(form->grab().save(test::screenshotPath("cuentas-ventana-personas-activa.png")));
    // The form holds the entity it was given, so it is deleted before that entity is released.
    delete form;
    broker->releaseEntity(p);
}
