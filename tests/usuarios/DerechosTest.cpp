// What each kind of user may do with the users, and with a person who is a user.
#include "modules/usuarios/Clave.h"
#include "platform/data/DataError.h"
#include "tests/usuarios/UsuariosFixture.h"

using namespace tolvana;

namespace {

// Sets up three persons of whom two are users, Ana an administrator and Juan not. Eva has no user
// row, which leaves her free to be added as a user in one test and to be deleted as an ordinary
// person in the other.
class DerechosTest : public test::UsuariosFixture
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
    }
};

TEST_F(DerechosTest, UsersTable)
{
    const QString solo = TEntidadUsuarios::RS_SOLO_ADMINISTRADOR;
    enum Accion { PropiaFila, OtraFila, Agregar, Borrar, PropioAdministrador };
    struct Quien
    {
        const char *name;
        int usuario;
        bool administrador;
    };
    const Quien quienes[] = {{"juan, not an administrator", 2, false},
                             {"ana, administrator", 1, true},
                             {"no users", kSinUsuarios, false}};
    for (const Quien &q : quienes) {
        for (Accion a : {PropiaFila, OtraFila, Agregar, Borrar, PropioAdministrador}) {
            SCOPED_TRACE(std::string(q.name) + " / action " + std::to_string(a));
            // The identity is set before the entity opens, so the rules are tried without going
            // through the login dialog.
            identificado(q.usuario, q.administrador);
            questions.clear();
            auto *u = entity<TEntidadUsuarios>();
            u->Open();
            data::Query &d = *u->Query;
            // With no users in force there is no own row, so Juan's stands in for it.
            const int propia = q.usuario > 0 ? q.usuario : 2;
            // The other row is the remaining one of the two users: 2 for Ana, 1 for Juan.
            ASSERT_TRUE(d.locate("persona", a == OtraFila ? (propia == 1 ? 2 : 1) : propia));
            // Read with SQL from the table, so that the later comparison does not depend on what
            // the dataset holds after a cancel.
            const QString tipoAntes =
                scalar("SELECT tipo FROM Usuarios WHERE persona = 2").toString();
            bool rehusada = false;
            try {
                switch (a) {
                case PropiaFila:
                case OtraFila:
                    d.edit();
                    d.fieldByName("nombre")->setValue("otro nombre");
                    d.post();
                    break;
                case Agregar:
                    d.append();
                    d.fieldByName("persona")->setValue(3);
                    d.fieldByName("nombre")->setValue("eva");
                    d.fieldByName("clave")->setValue("tres");
                    d.post();
                    break;
                case Borrar:
                    d.deleteRecord();
                    break;
                case PropioAdministrador:
                    d.edit();
                    // Flips the administrator bit and leaves the others alone: a type of 0 becomes
                    // 32, and 32 becomes 0.
                    d.fieldByName("tipo")->setValue(d.fieldByName("tipo")->asInteger() ^ 32);
                    d.post();
                    break;
                }
            } catch (const data::Abort &) {
                // A refusal arrives as Abort. A refused post can leave the row in edit, which is
                // cancelled here, while a refused delete may have no edit to cancel.
                rehusada = true;
                if (d.isEditing())
                    d.cancel();
            }
            // Only an identified user without the administrator flag is restricted. Juan is
            // therefore refused everything but the change to his own row, while Ana may even
            // delete her own row or drop her own flag.
            const bool restringido = q.usuario > 0 && !q.administrador;
            const bool esperada = restringido && a != PropiaFila;
            EXPECT_EQ(rehusada, esperada);
            EXPECT_EQ(questions.contains(solo), esperada) << questions.join("|").toStdString();
            // A refusal by rule is not a failed change, so the entity must report no error in
            // either outcome.
            EXPECT_FALSE(u->lastChangeFailed()) << u->lastChangeError().toStdString();
            if (esperada && a == PropioAdministrador) {
                EXPECT_EQ(scalar("SELECT tipo FROM Usuarios WHERE persona = 2").toString(),
                          tipoAntes);
            }
            // The entity is let go before its rows are replaced by SQL. Each action then starts
            // from the same two users, whatever the previous one deleted or altered.
            broker->releaseEntity(u);
            // Back to the two users as they were.
            exec("DELETE FROM Usuarios");
            transaction().commitRetaining();
            usuario(1, "ana", usuarios::claveMd5("uno"), TEntidadUsuarios::kAdministrador);
            usuario(2, "juan", usuarios::claveMd5("dos"));
        }
    }
}

TEST_F(DerechosTest, APersonWhoIsAUserIsDeletedOnlyByAnAdministrator)
{
    const QString solo = TEntidadUsuarios::RS_SOLO_ADMINISTRADOR;
    struct Case
    {
        const char *name;
        int usuario;
        bool administrador;
        int borrada;
        bool rehusada;
    };
    // Nothing is restored between cases, so each one names a different person: the first survives
    // its refusal, and the other two are gone afterwards.
    const Case cases[] = {
        {"not an administrator, a user", 2, false, 1, true},
        {"not an administrator, not a user", 2, false, 3, false},
        {"administrator, a user", 1, true, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        identificado(c.usuario, c.administrador);
        questions.clear();
        auto *p = entity<TEntidadPersona>();
        p->Open();
        ASSERT_TRUE(p->Query->locate("numero", c.borrada));
        bool rehusada = false;
        try {
            p->Query->deleteRecord();
        } catch (const data::Abort &) {
            rehusada = true;
        }
        EXPECT_EQ(rehusada, c.rehusada);
        // The explanation must be shown when the deletion is refused and must stay away when it is
        // allowed.
        EXPECT_EQ(questions.contains(solo), c.rehusada);
        const QString numero = QString::number(c.borrada);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Persona WHERE numero = " + numero).toInt() > 0,
                  c.rehusada);
        // The user row goes with its person.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Usuarios WHERE persona = " + numero).toInt() > 0,
                  c.rehusada);
        broker->releaseEntity(p);
    }
}

} // namespace
