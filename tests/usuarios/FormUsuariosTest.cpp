// The users window: the password typed twice, kept in its stored form only when it changed.
#include "modules/usuarios/FormUsuarios.h"

#include "frames/DEFrames.h"
#include "modules/usuarios/Clave.h"
#include "platform/data/DataError.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "tests/usuarios/UsuariosFixture.h"
#include "visual/window/FormBroker.h"

using namespace tolvana;

namespace {

// Keeps a users entity and a window bound to it. The tests change fields through the entity's
// query rather than by typing in the window, and the post then makes the bound window ask for the
// confirmation, which a scripted keyboard answers.
class FormUsuariosTest : public test::UsuariosFixture
{
protected:
    void SetUp() override
    {
        UsuariosFixture::SetUp();
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        persona(3, "Sosa", "Eva");
        transaction().commitRetaining();
        usuario(1, "ana", usuarios::claveMd5("uno"), TEntidadUsuarios::kAdministrador);
        usuario(2, "juan", usuarios::claveMd5("dos"));
        identificado(1, true);
        u = entity<TEntidadUsuarios>();
        TDEBaseForm *form = FormBroker()->getForm("Usuario", etMain);
        // The class is checked by name first, because static_cast itself checks nothing.
        ASSERT_TRUE(form->inherits("TFormUsuarios"));
        f = static_cast<TFormUsuarios *>(form);
        f->SetDataEntity(u);
        u->Open();
    }
    void TearDown() override
    {
        // The window is unbound and deleted while the entity still exists, and the entity goes
        // back to its broker before the base fixture closes down.
        f->SetDataEntity(nullptr);
        delete f;
        broker->releaseEntity(u);
        UsuariosFixture::TearDown();
    }
    // Posts (the dialogs answered by the keyboard of the test); true when the row was kept.
    bool aceptar()
    {
        // Only Abort counts as a refusal; another exception would escape and fail the test. After
        // a refusal the row is left as it is, so the caller decides whether to retry or cancel.
        try {
            u->Query->post();
        } catch (const data::Abort &) {
            return false;
        }
        EXPECT_FALSE(u->lastChangeFailed()) << u->lastChangeError().toStdString();
        return true;
    }
    TEntidadUsuarios *u = nullptr;
    TFormUsuarios *f = nullptr;
};

TEST_F(FormUsuariosTest, ARefusedPostKeepsTheTypedPasswordForTheNextTry)
{
    data::Query &d = *u->Query;
    d.append();
    d.fieldByName("persona")->setValue(3);
    d.fieldByName("clave")->setValue("tres");
    test::Teclado teclado;
    // The answers are queued beforehand because the dialog runs inside post. Two are needed: the
    // refused post already asks once.
    teclado.confirmar("tres").confirmar("tres");
    EXPECT_FALSE(aceptar()); // no login name
    EXPECT_EQ(questions, QStringList{"Debe especificar un contenido para Nombre de Usuario"});
    // The field must still hold the typed text. Had the refused post left the derived form there,
    // the second one would confirm and store that instead of the password.
    EXPECT_EQ(d.fieldByName("clave")->asString(), "tres");
    d.fieldByName("nombre")->setValue("eva");
    EXPECT_TRUE(aceptar());
    EXPECT_EQ(teclado.vistos, QStringList(2, "Confirmar Clave"));
    EXPECT_TRUE(usuarios::claveCorresponde(guardada(3), "tres")) << guardada(3).toStdString();
    EXPECT_FALSE(teclado.sobrantes());
}

TEST_F(FormUsuariosTest, ThePasswordIsConfirmedAndKeptOnlyWhenItChanged)
{
    const QString confirmacion = TFormUsuarios::RS_CONFIRMACION;
    const QString vacia = TEntidadUsuarios::RS_CLAVE_VACIA;
    struct Case
    {
        const char *name;
        int usuario; // who is at the keyboard, editing his own row
        bool administrador;
        QString clave; // typed; empty QString(): left untouched
        std::function<void(test::Teclado &)> teclas;
        QStringList dialogos;
        QString refusal;
        QString vale; // the password the stored text is made from afterwards
    };
    const QStringList confirmar{"Confirmar Clave"};
    // The order matters for row 2: the untouched case expects "dos" and the next one replaces it
    // with "nueva". Row 1 keeps "uno" throughout, since its three cases are refused.
    const Case cases[] = {
        {"untouched", 2, false, QString(), [](test::Teclado &) {}, {}, "", "dos"},
        {"changed by its owner", 2, false, "nueva", [](test::Teclado &t) { t.confirmar("nueva"); },
         confirmar, "", "nueva"},
        {"a different confirmation", 1, true, "nueva",
         [](test::Teclado &t) { t.confirmar("Nueva"); }, confirmar, confirmacion, "uno"},
        {"a cancelled confirmation", 1, true, "nueva", [](test::Teclado &t) { t.cancelar(); },
         confirmar, confirmacion, "uno"},
        {"an empty password", 1, true, "", [](test::Teclado &) {}, {}, vacia, "uno"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        identificado(c.usuario, c.administrador);
        const QString antes = guardada(c.usuario);
        questions.clear();
        data::Query &d = *u->Query;
        ASSERT_TRUE(d.locate("persona", c.usuario));
        d.edit();
        // The name changes in every case, so there is something to post even when the password is
        // untouched.
        d.fieldByName("nombre")->setValue(QString("nombre %1").arg(c.usuario));
        // A null string means that nothing was typed, while an empty one is an empty password and
        // is assigned, so that its refusal can be seen.
        if (!c.clave.isNull())
            d.fieldByName("clave")->setValue(c.clave);
        test::Teclado teclado;
        c.teclas(teclado);
        const bool kept = aceptar();
        // A refused row is still being edited and is cancelled, so the next case can move to its
        // own row.
        if (d.isEditing())
            d.cancel();
        EXPECT_EQ(kept, c.refusal.isEmpty());
        EXPECT_EQ(teclado.vistos, c.dialogos);
        EXPECT_EQ(questions, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        const QString ahora = guardada(c.usuario);
        EXPECT_TRUE(usuarios::claveCorresponde(ahora, c.vale)) << ahora.toStdString();
        // Row 2 starts with an old digest. Saving another field must not convert it; only a
        // changed password is written in the new form.
        if (c.clave.isNull() || !kept)
            EXPECT_EQ(ahora, antes); // byte for byte
        else
            EXPECT_TRUE(ahora.startsWith("pbkdf2-sha256$"));
    }
}

TEST_F(FormUsuariosTest, AWindowFreedWhileBoundLeavesTheEntityItsOwnChecks)
{
    // The fixture's window is unbound but kept for TearDown, so the second window is the one bound
    // when it is deleted.
    f->SetDataEntity(nullptr);
    auto *otra = static_cast<TFormUsuarios *>(FormBroker()->getForm("Usuario", etMain));
    otra->SetDataEntity(u);
    delete otra;
    u->Open();
    data::Query &d = *u->Query;
    ASSERT_TRUE(d.locate("persona", 2));
    d.edit();
    d.fieldByName("clave")->setValue("nueva");
    test::Teclado teclado;
    // No answer is queued. The post must not reach the deleted window, yet the entity still has to
    // derive the stored form by itself.
    EXPECT_TRUE(aceptar());
    EXPECT_TRUE(teclado.vistos.isEmpty()); // no window asks any more
    EXPECT_TRUE(guardada(2).startsWith("pbkdf2-sha256$")) << guardada(2).toStdString();
    EXPECT_TRUE(usuarios::claveCorresponde(guardada(2), "nueva"));
}

TEST_F(FormUsuariosTest, TheWindowAsAPersonSeesIt)
{
    EXPECT_EQ(f->windowTitle(), "Usuarios");
    EXPECT_EQ(f->DEDBEditFrame1->DBEdit1->echoMode(), QLineEdit::Password);
    TDEDBCheckBox *administrador = f->DECheckBoxFrame1->DBCheckBox1;
    EXPECT_EQ(administrador->text(), "Administrador");
    ASSERT_TRUE(u->Query->locate("persona", 2));
    f->resize(800, 500);
    f->show();
    // Pending events are handled first, so that the box shows the row just located.
    QCoreApplication::processEvents();
    EXPECT_FALSE(administrador->isChecked());
    // The first click ticks Juan's box and stores 32, the second clears it and stores 0.
    for (int tipo : {32, 0}) {
        u->Query->edit();
        administrador->click();
        u->Query->post();
        EXPECT_EQ(scalar("SELECT tipo FROM Usuarios WHERE persona = 2").toInt(), tipo);
    }
    // An administrator is identified and the password was not changed, so neither a refusal nor a
    // message may appear.
    EXPECT_TRUE(questions.isEmpty()) << questions.join("|").toStdString();
    ASSERT_TRUE(u->Query->locate("persona", 1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(administrador->isChecked());
    EXPECT_TRUE(f->grab().save(test::screenshotPath("usuarios-ventana.png")));
}

} // namespace
