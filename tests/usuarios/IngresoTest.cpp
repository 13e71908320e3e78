// The login at the first open of the users: who is let in, who is asked again, what ends the
// program, and what the identified user is.
#include "modules/usuarios/Ingreso.h"

#include "modules/usuarios/Clave.h"
#include "platform/crypto/Pbkdf2.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Application.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "tests/usuarios/UsuariosFixture.h"

using namespace tolvana;

namespace {

// Holds one user of each stored form: Ana, an administrator with a new salted text, and Juan with
// an old digest of a password outside ASCII. Each test scripts what is typed and then looks at the
// identity, the dialogs seen and the messages shown.
class IngresoTest : public test::UsuariosFixture
{
protected:
    void SetUp() override
    {
        UsuariosFixture::SetUp();
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        transaction().commitRetaining();
        usuario(1, "ana", usuarios::guardarClave("secreto"), 32);
        usuario(2, "juan", usuarios::claveMd5(QString::fromUtf8("añil")));
    }
    // The first open of the users in the process, with the person at the keyboard.
    void abrir(test::Teclado &T)
    {
        auto *u = entity<TEntidadUsuarios>();
        u->Open();
        broker->releaseEntity(u);
        // Leftover answers would mean that fewer dialogs appeared than the test expected.
        EXPECT_FALSE(T.sobrantes());
    }
};

TEST_F(IngresoTest, WhoIsLetInAndWhoIsAskedAgain)
{
    const QString otraVez = usuarios::RS_DATOS_INCORRECTOS;
    struct Case
    {
        const char *name;
        std::function<void(test::Teclado &)> teclas;
        int usuario;
        bool administrador;
        int dialogos;
        QStringList mensajes;
    };
    // Blanks around the name are dropped, but letter case counts in both name and password, and
    // "anil" does not pass for "añil". Each wrong attempt adds one message and one more dialog;
    // cancelling adds no message.
    const Case cases[] = {
        {"blanks around the name",
         [](test::Teclado &t) { t.ingresar("  ana  ", "secreto"); },
         1,
         true,
         1,
         {}},
        {"the name in another case",
         [](test::Teclado &t) { t.ingresar("Ana", "secreto").cancelar(); },
         0,
         false,
         2,
         {otraVez}},
        {"a wrong password, then the right one",
         [](test::Teclado &t) { t.ingresar("ana", "Secreto").ingresar("ana", "secreto"); },
         1,
         true,
         2,
         {otraVez}},
        {"cancelled at the third attempt",
         [](test::Teclado &t) { t.ingresar("ana", "x").ingresar("juan", "anil").cancelar(); },
         0,
         false,
         3,
         {otraVez, otraVez}},
        {"a name longer than any user's, then the right one",
         [](test::Teclado &t) {
             // An overlong name must be turned down like any wrong one and leave the login able to
             // go on.
             t.ingresar(QString(61, u'a'), "secreto").ingresar("ana", "secreto");
         },
         1,
         true,
         2,
         {otraVez}},
        {"a very long name, then cancelled",
         [](test::Teclado &t) { t.ingresar(QString(5000, u'x'), "secreto").cancelar(); },
         0,
         false,
         2,
         {otraVez}},
        {"an old password, not an administrator",
         [](test::Teclado &t) { t.ingresar("juan", QString::fromUtf8("añil")); },
         2,
         false,
         1,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The identity, the terminating flag and the title outlive a case. Without the resets the
        // next open would not ask, and a cancelled case would leave the program marked as ending.
        nadie();
        ui::Application::setTerminating(false);
        tolvana::ui::Application::setTitle("Tolvana 1.0");
        questions.clear();
        test::Teclado teclado;
        c.teclas(teclado);
        abrir(teclado);
        EXPECT_EQ(usuarioActual(), c.usuario);
        EXPECT_EQ(esAdministrador(), c.administrador);
        EXPECT_EQ(teclado.vistos, QStringList(c.dialogos, "Identificarse"));
        EXPECT_EQ(questions, c.mensajes);
        // The program ends exactly when nobody was let in, which is user 0 here.
        EXPECT_EQ(ui::Application::isTerminating(), c.usuario == 0);
        const QString titulo = c.usuario == 1   ? "Tolvana 1.0 [García, Ana]"
                               : c.usuario == 2 ? "Tolvana 1.0 [López, Juan]"
                                                : "Tolvana 1.0";
        EXPECT_EQ(tolvana::ui::Application::title(), titulo);
    }
}

TEST_F(IngresoTest, AnOldPasswordIsReplacedAtTheLoginItLetsIn)
{
    const QString antes = guardada(2);
    ASSERT_TRUE(usuarios::esClaveAntigua(antes));
    // The first round logs in against the old digest and has it replaced. The second shows that
    // the replacement accepts the same password.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        nadie();
        test::Teclado teclado;
        teclado.ingresar("juan", QString::fromUtf8("añil"));
        abrir(teclado);
        EXPECT_EQ(usuarioActual(), 2);
        const QString ahora = guardada(2);
        EXPECT_TRUE(ahora.startsWith("pbkdf2-sha256$")) << ahora.toStdString();
        EXPECT_TRUE(usuarios::claveCorresponde(ahora, QString::fromUtf8("añil")));
    }
    // Ana's, already of the new form, is left as it was.
    const QString ana = guardada(1);
    nadie();
    test::Teclado teclado;
    teclado.ingresar("ana", "secreto");
    abrir(teclado);
    // Equality is enough to show that nothing was rewritten: deriving the same password again
    // would take another salt and give a different text.
    EXPECT_EQ(guardada(1), ana);
}

TEST_F(IngresoTest, WithoutUsersNobodyIsAskedAndNoRuleApplies)
{
    exec("DELETE FROM Usuarios");
    transaction().commitRetaining();
    test::Teclado teclado;
    abrir(teclado);
    EXPECT_TRUE(teclado.vistos.isEmpty());
    // Having no users at all is a state of its own, distinct from the 0 of a cancelled login, and
    // it leaves the program running without restrictions.
    EXPECT_EQ(usuarioActual(), kSinUsuarios);
    EXPECT_FALSE(usuarioRestringido());
    EXPECT_FALSE(ui::Application::isTerminating());
}

TEST_F(IngresoTest, OnlyTheFirstOpenChecks)
{
    test::Teclado teclado;
    // One login is queued for two opens, so a second dialog would find no answer waiting.
    teclado.ingresar("juan", QString::fromUtf8("añil"));
    abrir(teclado);
    abrir(teclado);
    EXPECT_EQ(teclado.vistos, QStringList{"Identificarse"});
    EXPECT_EQ(usuarioActual(), 2);
}

TEST_F(IngresoTest, AFailedCheckEndsTheProgramWithAnEntryInTheLog)
{
    QStringList log;
    // The hook holds a reference to the local list, so it is removed again before the list goes
    // out of scope.
    sys::setLogHook([&log](const QString &, const QString &Message) { log << Message; });
    // The identified user's person cannot be read.
    exec("DROP TABLE Persona");
    transaction().commitRetaining();
    test::Teclado teclado;
    // The name and password are right, so the failure comes after them, when the person's name is
    // looked up.
    teclado.ingresar("ana", "secreto");
    usuarios::identificarUsuario(&database(), &transaction());
    sys::setLogHook({});
    // A failed check has its own value, different from a cancelled login, though both end the
    // program.
    EXPECT_EQ(usuarioActual(), kFalloUsuarios);
    EXPECT_FALSE(esAdministrador());
    EXPECT_TRUE(ui::Application::isTerminating());
    EXPECT_FALSE(log.isEmpty());
    EXPECT_EQ(tolvana::ui::Application::title(), "Tolvana 1.0");
}

// The login does not tell which users exist: every refusal does the work of checking one password
// of ours, whoever the name is, and says the same. Judged by the work done, not by a clock, so no
// other program on the machine can sway it.
TEST_F(IngresoTest, EveryRefusalDoesTheSameWorkAndSaysTheSame)
{
    // This stored text has neither of the two known forms, so no password can match it.
    usuario(3, "rota", "no es una clave de este programa");
    struct Case
    {
        const char *name;
        QString nombre;
    };
    const Case cases[] = {
        {"a wrong password", "ana"},
        {"a wrong password against an old digest", "juan"},
        {"a stored text this program did not write", "rota"},
        {"a name that is nobody's", "nadie"},
        {"a name longer than any", QString(80, u'n')},
        {"a name the column cannot hold", QString::fromUtf8("名前")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::Teclado teclado;
        // The cancel ends the second dialog, so one refusal is measured for each case.
        teclado.ingresar(c.nombre, "equivocada").cancelar();
        questions.clear();
        // The counter keeps growing and belongs to this thread, so the difference is taken, and
        // the derivation must run on the calling thread to be counted.
        const qint64 desde = crypto::pbkdf2RoundsOnThisThread();
        EXPECT_EQ(usuarios::solicitarIngreso(database(), transaction()), 0);
        // The total must be exact, neither less nor more. Checking Juan's old digest takes no such
        // rounds by itself, and an unknown name has no stored text to check, so the login has to
        // make up the work in those cases.
        EXPECT_EQ(crypto::pbkdf2RoundsOnThisThread() - desde, usuarios::kRondasClave);
        EXPECT_EQ(teclado.vistos, (QStringList{"Identificarse", "Identificarse"}));
        EXPECT_EQ(questions, QStringList{usuarios::RS_DATOS_INCORRECTOS});
    }
}

TEST_F(IngresoTest, TheDialogAsAPersonSeesIt)
{
    test::Teclado teclado;
    // This step works on the dialog itself instead of using the ready-made login answer, so the
    // Enter key and the masked password can be tried.
    teclado.paso([](QWidget &D) {
        D.findChild<QLineEdit *>("LabeledEdit1")->setText("ana");
        auto *clave = D.findChild<QLineEdit *>("LabeledEdit2");
        clave->setText("secreto");
        EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
        // Enter in the name goes on to the password; it does not accept.
        QTest::keyClick(D.findChild<QLineEdit *>("LabeledEdit1"), Qt::Key_Return);
        EXPECT_TRUE(D.isVisible());
        EXPECT_TRUE(D.grab().save(test::screenshotPath("usuarios-identificarse.png")));
        // Enter in the password field is what accepts, and the identity checked after the open
        // shows that it did.
        QTest::keyClick(clave, Qt::Key_Return);
    });
    abrir(teclado);
    EXPECT_EQ(usuarioActual(), 1);
}

} // namespace
