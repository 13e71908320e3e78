// The movements stamped with who entered them, and who may change or delete them.
#include "modules/usuarios/FMovimientoCuentaUsuario.h"
#include "platform/data/DataError.h"
#include "platform/ui/DataControls.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/UsuariosFixture.h"
#include "visual/window/FormBroker.h"

#include <QLabel>

using namespace tolvana;

namespace {

using Movimientos = TEntidadMovimientoCuentaUsuario;

// The accounts module's automatic entries, as a subclass makes them: no user's change.
class MovimientosDelSistema : public Movimientos
{
public:
    using Movimientos::Movimientos;
    // The guard lives until this function returns or Cambio throws, so the exemption covers
    // exactly what runs inside the callback. Work meant to count as the system's must happen
    // within it, not be prepared there and posted later.
    void cambiar(const std::function<void()> &Cambio)
    {
        CambioDelSistema sistema(*this);
        Cambio();
    }
};

class MovimientoCuentaUsuarioTest : public test::UsuariosFixture
{
protected:
    // The base leaves MovimientoCuenta without its usuario column, so a test that needs authors
    // calls conColumnaUsuario() first and tresMovimientos() after it. The two persons double as
    // the users 1 and 2, and their names are what the window test expects to read.
    void SetUp() override
    {
        UsuariosFixture::SetUp();
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        transaction().commitRetaining();
    }
    // Movements entered by 1, by 2 and before users were kept (null).
    void tresMovimientos()
    {
        // Each movement is inserted first and stamped afterwards by plain SQL, so the entity's own
        // rules play no part and the author can be anyone. The highest numero is taken to be the
        // row just inserted.
        for (const QVariant &u : {QVariant(1), QVariant(2), QVariant()}) {
            movimiento(1, 0.0, 0.0, 10.0);
            db::Statement st(database(), transaction());
            st.prepare("UPDATE MovimientoCuenta SET usuario = :u WHERE numero = "
                       "(SELECT MAX(numero) FROM MovimientoCuenta)");
            st.setParameter("u", u);
            st.execute();
        }
        transaction().commitRetaining();
    }
    // A null author needs its own query because in SQL "usuario = NULL" matches no row. The result
    // is a single number, so it identifies a movement only while each author has one; with no such
    // row it comes out as 0.
    int numeroDe(const QVariant &Usuario)
    {
        return scalar(Usuario.isValid()
                          ? "SELECT numero FROM MovimientoCuenta WHERE usuario = " +
                                Usuario.toString()
                          : QString("SELECT numero FROM MovimientoCuenta WHERE usuario IS NULL"))
            .toInt();
    }
};

TEST_F(MovimientoCuentaUsuarioTest, TheColumnIsAddedToAnExistingTableOnce)
{
    movimiento(1, 0.0, 0.0, 10.0); // stored before the column existed
    transaction().commitRetaining();
    identificado(kSinUsuarios, false);
    auto *m = entity<Movimientos>();
    m->Open();
    ASSERT_TRUE(m->Active());
    EXPECT_EQ(questions.size(), 1); // the user was asked to change the table
    EXPECT_FALSE(m->TableDifferent());
    // The row stored before the change gets null, which is how a movement without a known author
    // is told apart from then on.
    EXPECT_TRUE(m->Query->fieldByName("usuario")->isNull());
    // A second time changes nothing and tells nobody.
    questions.clear();
    m->AlterTable();
    EXPECT_TRUE(questions.isEmpty());
    // Firebird keeps unquoted names in upper case in its system tables, hence the capitals in the
    // literals.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                     "'MOVIMIENTOCUENTA' AND RDB$FIELD_NAME = 'USUARIO'")
                  .toInt(),
              1);
    m->Open();
    EXPECT_TRUE(m->Active());
    broker->releaseEntity(m);

    QStringList lines;
    Movimientos::getCreateSQL(lines);
    const qsizetype at = lines.indexOf("usuario INTEGER,");
    // indexOf gives -1 when the line is missing, so this must stop the test before lines[at + 1]
    // is read. The column has to stand before the table's PRIMARY KEY clause.
    ASSERT_GT(at, 0);
    EXPECT_TRUE(lines[at + 1].startsWith("PRIMARY"));
    EXPECT_EQ(lines.count("usuario INTEGER,"), 1);
}

TEST_F(MovimientoCuentaUsuarioTest, NewMovementsCarryTheCurrentUser)
{
    conColumnaUsuario();
    for (const auto &[usuario, administrador] :
         {std::pair{kSinUsuarios, false}, std::pair{2, false}, std::pair{1, true}}) {
        // The same identity value is both the trace of a failing round and the number expected in
        // the new row's usuario column.
        SCOPED_TRACE(usuario);
        identificado(usuario, administrador);
        auto *m = entity<Movimientos>();
        m->Open();
        m->Query->append();
        m->Query->fieldByName("persona")->setValue(1);
        m->Query->fieldByName("debito")->setValue(5.0);
        m->Query->post();
        EXPECT_FALSE(m->lastChangeFailed()) << m->lastChangeError().toStdString();
        EXPECT_EQ(scalar("SELECT usuario FROM MovimientoCuenta WHERE numero = "
                         "(SELECT MAX(numero) FROM MovimientoCuenta)")
                      .toInt(),
                  usuario);
        broker->releaseEntity(m);
    }
}

TEST_F(MovimientoCuentaUsuarioTest, WhoMayChangeAndDelete)
{
    conColumnaUsuario();
    tresMovimientos();
    const QString cambiar = Movimientos::RS_CAMBIAR_SOLO_ADMINISTRADOR;
    const QString borrar = Movimientos::RS_BORRAR_SOLO_ADMINISTRADOR;
    struct Case
    {
        const char *name;
        int usuario;
        bool administrador;
        QVariant autor;  // of the movement
        bool borrar;     // else change its amount
        QString refusal; // empty: done
    };
    const Case cases[] = {
        {"own movement", 2, false, 2, false, ""},
        {"another's movement", 2, false, 1, false, cambiar},
        {"a movement of before the users", 2, false, QVariant(), false, cambiar},
        {"deleting an own movement", 2, false, 2, true, borrar},
        {"administrator, another's", 1, true, 2, false, ""},
        {"administrator, of before the users", 1, true, QVariant(), false, ""},
        {"no users, of before the users", kSinUsuarios, false, QVariant(), false, ""},
        {"administrator deletes", 1, true, 2, true, ""},
        {"no users delete", kSinUsuarios, false, 1, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        identificado(c.usuario, c.administrador);
        // Cleared for each case, so a refusal found below was shown by this case and not left over
        // from an earlier one.
        questions.clear();
        auto *m = entity<Movimientos>();
        m->Open();
        // Looked up again in each case because the rows may have been made anew since the last
        // one. It is kept in a variable because after a deletion the author no longer leads to the
        // row.
        const int numero = numeroDe(c.autor);
        ASSERT_TRUE(m->Query->locate("numero", numero));
        bool rehusado = false;
        // A refusal arrives as data::Abort from either deleteRecord() or the edit and post; any
        // other exception escapes and fails the test.
        try {
            if (c.borrar) {
                m->Query->deleteRecord();
            } else {
                m->Query->edit();
                m->Query->fieldByName("debito")->setValue(12.5);
                m->Query->post();
            }
        } catch (const data::Abort &) {
            rehusado = true;
        }
        EXPECT_EQ(rehusado, !c.refusal.isEmpty());
        EXPECT_EQ(questions.contains(c.refusal), !c.refusal.isEmpty());
        EXPECT_FALSE(m->lastChangeFailed()) << m->lastChangeError().toStdString();
        const QVariant debito =
            scalar("SELECT debito FROM MovimientoCuenta WHERE numero = " + QString::number(numero));
        if (c.borrar) {
            // The query gives an invalid value once the row is gone, so a valid one must coincide
            // with a refusal: user 2 deleting an own movement is refused and still finds it there.
            EXPECT_EQ(debito.isValid(), rehusado);
        } else {
            // 10.0 is the amount tresMovimientos() stored and 12.5 the one set above. The author
            // check that follows would catch a restamp: if administrator 1 changing 2's movement
            // became its author, numeroDe(2) would find nothing and return 0.
            EXPECT_DOUBLE_EQ(debito.toDouble(), rehusado ? 10.0 : 12.5);
            // The one who entered it stays whoever it was.
            EXPECT_EQ(numeroDe(c.autor), numero);
        }
        broker->releaseEntity(m);
        // Puts the amounts back to 10, which the next case expects after a refusal.
        exec("UPDATE MovimientoCuenta SET debito = 10");
        // A deletion that went through leaves one author without a movement. The table is emptied
        // before the three are made again, since adding them to the remaining two would give some
        // authors two rows and make numeroDe() ambiguous.
        if (c.borrar && !rehusado) {
            exec("DELETE FROM MovimientoCuenta");
            transaction().commitRetaining();
            tresMovimientos();
        }
        transaction().commitRetaining();
    }
}

TEST_F(MovimientoCuentaUsuarioTest, ChangesOfTheSystemAreNoUsersChanges)
{
    conColumnaUsuario();
    tresMovimientos();
    identificado(2, false);
    // This subclass object is made here and not by the broker, so it has to be initialized and
    // given its database and transaction by hand before it is opened.
    MovimientosDelSistema m;
    m.initialize();
    m.SetDataBase(&database(), &transaction());
    m.Open();
    ASSERT_TRUE(m.Query->locate("numero", numeroDe(1)));
    // One and the same change is tried twice, first as user 2 on a movement of user 1, then inside
    // cambiar(), so only the guard can explain the different outcome.
    const auto aumentar = [&m] {
        m.Query->edit();
        m.Query->fieldByName("debito")->setValue(20.0);
        m.Query->post();
    };
    EXPECT_THROW(aumentar(), data::Abort);
    EXPECT_EQ(questions, QStringList{Movimientos::RS_CAMBIAR_SOLO_ADMINISTRADOR});
    questions.clear();
    m.cambiar(aumentar);
    EXPECT_FALSE(m.lastChangeFailed()) << m.lastChangeError().toStdString();
    EXPECT_DOUBLE_EQ(scalar("SELECT debito FROM MovimientoCuenta WHERE usuario = 1").toDouble(),
                     20.0);
    m.cambiar([&m] { m.Query->deleteRecord(); });
    EXPECT_FALSE(questions.contains(Movimientos::RS_BORRAR_SOLO_ADMINISTRADOR));
    EXPECT_FALSE(scalar("SELECT debito FROM MovimientoCuenta WHERE usuario = 1").isValid());
    // Outside the change of the system the rules are back.
    EXPECT_THROW(m.Query->deleteRecord(), data::Abort);
    // The row under the cursor after the deletion doesn't matter for this refusal: user 2 is no
    // administrator and may not delete even an own movement.
    EXPECT_TRUE(questions.contains(Movimientos::RS_BORRAR_SOLO_ADMINISTRADOR));
}

TEST_F(MovimientoCuentaUsuarioTest, TheWindowShowsWhoEnteredTheMovement)
{
    conColumnaUsuario();
    tresMovimientos();
    identificado(1, true);
    auto *m = entity<Movimientos>();
    m->setShowLookups(true);
    TDEBaseForm *form = FormBroker()->getForm("MovimientoCuenta", etMain);
    // The form is asked for by the entity's name, and this confirms that the users module's window
    // answers; the static_cast below relies on it.
    ASSERT_TRUE(form->inherits("TFMovimientoCuentaUsuario"));
    auto *f = static_cast<TFMovimientoCuentaUsuario *>(form);
    f->SetDataEntity(m);
    m->Open();
    EXPECT_EQ(f->Label4->text(), "Registró:");
    EXPECT_EQ(f->windowTitle(), "Cuentas");
    struct Case
    {
        QVariant autor;
        QString nombre;
    };
    for (const Case &c : {Case{1, "García, Ana"}, Case{2, "López, Juan"}, Case{QVariant(), ""}}) {
        SCOPED_TRACE(c.nombre.toStdString());
        ASSERT_TRUE(m->Query->locate("numero", numeroDe(c.autor)));
        // Only the cursor has moved since the last round, so the label must follow the current row
        // by itself, and go empty for a movement without an author.
        EXPECT_EQ(f->DBText2->text(), c.nombre);
    }
    // Back to a movement with an author, so the picture shows a name.
    ASSERT_TRUE(m->Query->locate("numero", numeroDe(2)));
    f->resize(900, 600);
    f->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->grab().save(test::screenshotPath("usuarios-movimientos-registro.png")));
    // The form lets go of the entity and is deleted before the entity is released, so it never
    // holds one already given back to the broker.
    f->SetDataEntity(nullptr);
    delete f;
    broker->releaseEntity(m);
}

} // namespace
