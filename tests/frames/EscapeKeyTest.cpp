/*
 * Puts eleven bound controls of one record in a dialog and runs each through four Esc
 * combinations. A turn puts the query into edit, focuses the control, changes it by key or click,
 * presses Esc twice and counts the dialog's rejected signals. The controls share one data source,
 * so the record must be back at its stored values before the next turn, which the cancel at the
 * end of each turn sees to.
 */
#include "frames/DBDateTimePicker.h"
#include "frames/DBValueComboBox.h"
#include "frames/DEDBCheckBox.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DataEdit.h"
#include "tests/support/DatabaseFixture.h"

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

using namespace tolvana;

namespace {

// Every data-aware control follows one rule for Esc: only Esc alone undoes a pending change, and
// only once there is nothing left to undo does it reach the owner (here a dialog, which closes).
class EscapeKeyTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec("CREATE TABLE FICHA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(10), "
             "NOTAS VARCHAR(20), ACTIVA VARCHAR(1), DIA INTEGER, TIPO VARCHAR(10), "
             "CATEGORIA VARCHAR(2), ALTA TIMESTAMP)");
        transaction().commitRetaining();
        // The changed checks in the test compare with these values, so the two must be altered
        // together.
        exec("INSERT INTO FICHA VALUES (1, 'Ana', 'Primera', '1', 3, 'Socio', 'B', "
             "'2024-03-05 10:15:00')");
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText(
            "SELECT NUMERO, NOMBRE, NOTAS, ACTIVA, DIA, TIPO, CATEGORIA, ALTA FROM FICHA");
        query.open();
        source.setDataset(&query);
        layout = new QVBoxLayout(&window);
    }

    void TearDown() override
    {
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        DatabaseFixture::TearDown();
    }

    // Placed in the dialog and bound to the field.
    template <typename Control> Control *add(Control *control, const char *fieldName)
    {
        // The dialog's layout makes the dialog the control's parent, so the dialog deletes it and
        // callers can pass a bare new.
        layout->addWidget(control);
        control->setDataSource(&source);
        control->setFieldName(fieldName);
        return control;
    }

    void press(QWidget *control, Qt::KeyboardModifiers modifiers)
    {
        // Sends the key where a user's key would go, to whichever widget has the focus, and to the
        // given control when none has.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : control,
                        Qt::Key_Escape, modifiers);
    }

    // The order matters: members are destroyed from last to first, so the dialog and its controls
    // go before the source and the query they are bound to.
    data::Query query;
    data::DataSource source;
    QDialog window;
    QVBoxLayout *layout = nullptr;
};

TEST_F(EscapeKeyTest, OnlyEscAloneUndoesAndTheNextReachesTheOwner)
{
    auto *edit = add(new ui::DataEdit, "NOMBRE");
    auto *memo = add(new ui::DataMemo, "NOTAS");
    auto *check = add(new ui::DataCheckBox, "ACTIVA");
    auto *deCheck = add(new TDEDBCheckBox, "ACTIVA");
    // The casts give the braced list a single element type, so both classes can be set up in one
    // loop.
    for (ui::DataCheckBox *c : {check, static_cast<ui::DataCheckBox *>(deCheck)}) {
        c->setValueChecked("1");
        c->setValueUnchecked("0");
    }
    auto *radio = add(new ui::DataRadioGroup, "DIA");
    auto *deRadio = add(new TDEDBRadioGroup, "DIA");
    for (ui::DataRadioGroup *r : {radio, static_cast<ui::DataRadioGroup *>(deRadio)}) {
        r->setItems({"Lunes", "Martes", "Miércoles"});
        // The values do not follow the button order, so a value cannot be mistaken for a position:
        // the stored 3 selects index 2, Miércoles, and a click on Lunes gives 2.
        r->setValues({"2", "1", "3"});
    }
    auto *combo = add(new ui::DataComboBox, "TIPO");
    combo->addItems({"Socio", "Invitado"});
    auto *valueCombo = add(new TDBValueComboBox, "CATEGORIA");
    auto *indirectCombo = add(new TDBIndirectComboBox, "CATEGORIA");
    for (TValueComboBase *c : {static_cast<TValueComboBase *>(valueCombo),
                               static_cast<TValueComboBase *>(indirectCombo)}) {
        c->SetItems({"Activo", "Baja"});
        // The stored B shows as Baja, the last item. That is why the test changes these two with
        // Up, while the plain combo, which starts on its first item, uses Down.
        c->setValues({"A", "B"});
    }
    auto *date = add(new TDBDateTimePicker(nullptr, TDBDateTimePicker::Kind::Date), "ALTA");
    auto *time = add(new TDBDateTimePicker(nullptr, TDBDateTimePicker::Kind::Time), "ALTA");
    // The hour comes first in this format, and it is the part that Up is expected to change in the
    // check below.
    time->SetFormat("H:mm");

    const auto typeInto = [](QWidget *w) {
        // Focus by Tab selects a line edit's whole text. End drops the selection, so the x is
        // added, giving "Anax", rather than replacing the name.
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClick(w, Qt::Key_X);
    };
    const auto clickFirst = [](ui::DataRadioGroup *r) {
        // A point near the corner falls on the button itself; the centre of a stretched radio
        // button may lie beyond its text, where a click does nothing.
        QTest::mouseClick(r->buttons().at(0), Qt::LeftButton, {}, QPoint(5, 5));
    };
    struct Control
    {
        const char *name;
        // Kept apart from the control because in a radio group it is a button that takes the
        // focus.
        QWidget *focus; // where the user is when Esc comes
        std::function<void()> change;
        std::function<bool()> changed;
    } controls[] = {
        {"edit", edit, [&] { typeInto(edit); }, [&] { return edit->text() != "Ana"; }},
        {"memo", memo, [&] { typeInto(memo); }, [&] { return memo->toPlainText() != "Primera"; }},
        {"check box", check, [&] { QTest::keyClick(check, Qt::Key_Space); },
         [&] { return !check->isChecked(); }},
        {"remembering check box", deCheck, [&] { QTest::keyClick(deCheck, Qt::Key_Space); },
         [&] { return !deCheck->isChecked(); }},
        {"radio group", radio->buttons().at(0), [&] { clickFirst(radio); },
         [&] { return radio->itemIndex() != 2; }},
        {"remembering radio group", deRadio->buttons().at(0), [&] { clickFirst(deRadio); },
         [&] { return deRadio->itemIndex() != 2; }},
        {"combo box", combo, [&] { QTest::keyClick(combo, Qt::Key_Down); },
         [&] { return combo->currentText() != "Socio"; }},
        {"value combo box", valueCombo, [&] { QTest::keyClick(valueCombo, Qt::Key_Up); },
         [&] { return valueCombo->currentText() != "Baja"; }},
        {"indirect combo box", indirectCombo, [&] { QTest::keyClick(indirectCombo, Qt::Key_Up); },
         [&] { return indirectCombo->currentText() != "Baja"; }},
        {"date picker", date, [&] { QTest::keyClick(date, Qt::Key_Up); },
         [&] { return date->date() != QDate(2024, 3, 5); }},
        {"time picker", time, [&] { QTest::keyClick(time, Qt::Key_Up); },
         [&] { return time->time().hour() != 10; }},
    };
    struct Key
    {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        // Whether the first press must undo the change; the expected result of the second press
        // follows from it.
        bool undoes;
    } keys[] = {
        {"esc", Qt::NoModifier, true},
        {"shift+esc", Qt::ShiftModifier, false},
        {"ctrl+esc", Qt::ControlModifier, false},
        {"alt+esc", Qt::AltModifier, false},
    };
    QSignalSpy rejected(&window, &QDialog::rejected);
    for (const Control &c : controls) {
        for (const Key &k : keys) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.name);
            // Shown again in each turn, because the turn with plain Esc closes the dialog.
            window.show();
            QApplication::setActiveWindow(&window);
            query.edit();
            c.focus->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(c.focus->hasFocus());
            c.change();
            // Without a real change here, the later check that Esc undid it would prove nothing.
            ASSERT_TRUE(c.changed());
            rejected.clear();

            press(c.focus, k.modifiers);
            EXPECT_EQ(c.changed(), !k.undoes);
            EXPECT_EQ(rejected.count(), 0);
            // Esc alone then undoes what is still pending, or reaches the owner when nothing is.
            press(c.focus, Qt::NoModifier);
            EXPECT_FALSE(c.changed());
            // After plain Esc nothing is pending, so the second press closes the dialog and the
            // count is 1. After Shift+Esc the change is still there, so the second press is spent
            // on undoing it and the count stays 0.
            EXPECT_EQ(rejected.count(), k.undoes ? 1 : 0);
            // Leaves edit without posting, so the stored row stays as SetUp wrote it.
            query.cancel();
        }
    }
}

} // namespace
