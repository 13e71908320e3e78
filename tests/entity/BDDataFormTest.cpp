// The credentials dialog, driven as a user would: the steps run inside its modal loop, queued
// before it starts.
#include "entity/BDDataForm.h"

#include "entity/Dialogo.h"
#include "entity/EntityDataBase.h"
#include "platform/db/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// findChild returns null for an unknown name and callers use the result directly, so the names
// passed here must match the form's object names.
QLineEdit *edit(TBDDataForm &form, const char *name)
{
    return form.findChild<QLineEdit *>(QLatin1String(name));
}

QPushButton *button(TBDDataForm &form, const char *name)
{
    return form.findChild<QPushButton *>(QLatin1String(name));
}

// Runs the steps once the next modal loop runs; the dialog never stays open after them, so a
// failing step cannot hang the test.
void whileShown(const std::function<TBDDataForm *()> &form,
                const std::function<void(TBDDataForm &)> &steps)
{
    // The queued call returns at once and runs when an event loop starts, so whileShown must come
    // before the call that opens the dialog. Both functions are copied into the lambda, but
    // whatever they capture by reference must outlive that call.
    QMetaObject::invokeMethod(
        qApp,
        [form, steps] {
            // The form is looked up only now because the shared dialog may not exist yet when the
            // steps are queued.
            TBDDataForm *f = form();
            if (!f)
                return;
            steps(*f);
            if (f->isVisible())
                f->reject();
        },
        Qt::QueuedConnection);
}

// Collects messages and answers them with mrOk, so no message box waits for a user in the middle
// of a test.
class Silenced : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            messages << msg;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // The answering function captures this fixture, so it is removed before the fixture is
        // destroyed.
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
    }
    QStringList messages;
};

using BDDataFormTest = Silenced;

TEST_F(BDDataFormTest, OnlyOkConfirmsAndTheDatabaseIsAskedOnlyByGetBaseDatos)
{
    struct Case
    {
        const char *what;
        bool withDatabase;
        const char *press;
        bool confirmed;
    };
    const QList<Case> cases = {
        {"user and password, OK", false, "Aceptar", true},
        {"user and password, cancel", false, "Cancelar", false},
        {"with the database, OK", true, "Aceptar", true},
        {"with the database, cancel", true, "Cancelar", false},
    };
    TBDDataForm form;
    EXPECT_EQ(edit(form, "Contrasena")->echoMode(), QLineEdit::Password);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so the test fails if the steps never run.
        bool databaseShown = !c.withDatabase;
        whileShown([&form] { return &form; },
                   [&](TBDDataForm &f) {
                       databaseShown = edit(f, "BaseDatos")->isVisible();
                       QTest::keyClicks(edit(f, "BaseDatos"), "gym");
                       QTest::keyClicks(edit(f, "Usuario"), "SYSDBA");
                       QTest::keyClicks(edit(f, "Contrasena"), "clave");
                       f.findChild<QCheckBox *>("Recordar")->setChecked(true);
                       button(f, c.press)->click();
                   });

        // Both calls block until a button closes the dialog, and the queued steps run inside them.
        const bool confirmed =
            c.withDatabase ? form.GetBaseDatos() : form.exec() == QDialog::Accepted;

        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_EQ(databaseShown, c.withDatabase);
        // The request for a database lasts for one call, so a later plain exec() on this form does
        // not inherit it.
        EXPECT_FALSE(form.pideBaseDatos());
        // What was typed stays readable after a cancel too, so only the result tells a caller
        // whether to use it.
        EXPECT_EQ(form.usuario(), QString("SYSDBA"));
        EXPECT_EQ(form.contrasena(), QString("clave"));
        EXPECT_TRUE(form.recordar());
        // The next case types into this same form and needs its fields empty.
        form.Clear();
        EXPECT_TRUE(form.baseDatos().isEmpty() && form.usuario().isEmpty() &&
                    form.contrasena().isEmpty());
        EXPECT_FALSE(form.recordar());
    }
}

TEST_F(BDDataFormTest, OkRefusesAMissingDatabaseAndWhatWindows1252CannotCarry)
{
    TBDDataForm form;
    bool okWithoutDatabase = true;
    bool openAfterRefusal = false;
    whileShown([&form] { return &form; },
               [&](TBDDataForm &f) {
                   okWithoutDatabase = button(f, "Aceptar")->isEnabled();
                   // The database comes first because OK is disabled without it, and clicking a
                   // disabled button does nothing.
                   QTest::keyClicks(edit(f, "BaseDatos"), "gym");
                   // Ŝ has no Windows-1252 code, so OK must leave the dialog open. The later text
                   // with í and € fits the code page and is accepted.
                   edit(f, "Usuario")->setText(QString::fromUtf8("Ŝofía"));
                   button(f, "Aceptar")->click();
                   openAfterRefusal = f.isVisible();
                   edit(f, "Usuario")->setText(QString::fromUtf8("Sofía €"));
                   button(f, "Aceptar")->click();
               });

    EXPECT_TRUE(form.GetBaseDatos());
    EXPECT_FALSE(okWithoutDatabase);
    EXPECT_TRUE(openAfterRefusal);
    // Only the refused click produces a message, and it names the offending character.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8("Ŝ"))) << messages[0].toStdString();
    EXPECT_EQ(form.usuario(), QString::fromUtf8("Sofía €"));
}

class PlainDataBase : public TEntityDataBase
{
public:
    void DataBaseNotFound() override {}
};

// The shared dialog can be created by the module or registered beforehand by the shell. Both cases
// must behave alike, except for who frees it.
TEST_F(BDDataFormTest, TheConnectionModuleAsksThroughTheSharedDialogAndLeavesItEmpty)
{
    struct Case
    {
        const char *what;
        bool shellMadeIt;
    };
    for (const Case &c : {Case{"made by the module", false}, Case{"made by the shell", true}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBDDataForm> shellForm;
        if (c.shellMadeIt) {
            shellForm = std::make_unique<TBDDataForm>();
            SetBDDataForm(shellForm.get());
        }
        auto module = std::make_unique<PlainDataBase>();
        // The marker survives if the dialog never opens or does not ask for a database, which
        // tells that apart from an empty database field.
        QString shownDatabase = "not shown";
        whileShown(&BDDataForm, [&](TBDDataForm &f) {
            shownDatabase = f.pideBaseDatos() ? f.baseDatos() : shownDatabase;
            edit(f, "BaseDatos")->setText("gym");
            edit(f, "Usuario")->setText("SYSDBA");
            edit(f, "Contrasena")->setText("clave");
            button(f, "Aceptar")->click();
        });

        ASSERT_TRUE(module->GetDBData(true));

        EXPECT_EQ(shownDatabase, QString());
        EXPECT_EQ(module->DatabaseName(), QString("gym"));
        EXPECT_EQ(module->MainDatabase()->parameters().user, QString("SYSDBA"));
        // The dialog outlives the call, but the user name and password are cleared once the module
        // has taken them.
        ASSERT_NE(BDDataForm(), nullptr);
        EXPECT_TRUE(BDDataForm()->usuario().isEmpty() && BDDataForm()->contrasena().isEmpty());
        // With no shell form the right side is null while the dialog exists, so the comparison
        // gives false as expected.
        EXPECT_EQ(BDDataForm() == shellForm.get(), c.shellMadeIt);

        // Destroying the module frees the dialog only if the module made it; one made by the shell
        // stays registered.
        module.reset();
        EXPECT_EQ(BDDataForm() != nullptr, c.shellMadeIt)
            << "the module freed a dialog it did not make";
        // Destroying the shell's form also clears the shared pointer, so the next case starts
        // without a dialog.
        shellForm.reset();
        EXPECT_EQ(BDDataForm(), nullptr);
    }
}

} // namespace
