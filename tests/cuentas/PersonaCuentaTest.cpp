/*
 * Checks that opening the Persona entity leaves the database with the active flag on persons and
 * the Calculo table, whether the tables are new or were made earlier by the base persons class.
 * The results are read from Firebird's system tables and with plain SQL, not through the entity
 * under test. The stored-database test rebuilds the old schema for each case, opens the entity so
 * that the alteration runs, then compares columns, tables, rows and log with what the case
 * expects.
 */
#include "modules/cuentas/EntidadPersonaCuenta.h"
#include "platform/data/Dataset.h"
#include "tests/cuentas/CuentasFixture.h"

using namespace tolvana;

namespace {

class PersonaCuentaTest : public test::CuentasFixture
{
protected:
    // Firebird stores unquoted names in upper case, so both arguments must be given that way, as
    // in "PERSONA" and "ACTIVA". A missing column counts 0 and gives false.
    bool columna(const QString &Tabla, const QString &Columna)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE "
                                     "RDB$RELATION_NAME='%1' AND RDB$FIELD_NAME='%2'")
                          .arg(Tabla, Columna))
                   .toInt() > 0;
    }
    bool tabla(const QString &Tabla)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                     "RDB$RELATION_NAME='%1'")
                          .arg(Tabla))
                   .toInt() > 0;
    }
};

} // namespace

TEST_F(PersonaCuentaTest, ANewDatabaseHasCalculoAndNewPersonsAreActive)
{
    createTables({"Persona"});
    EXPECT_TRUE(tabla("CALCULO"));
    EXPECT_TRUE(columna("PERSONA", "ACTIVA"));
    connectBroker();
    TDataEntity *p = broker->getEntity("Persona", etMain);
    ASSERT_TRUE(p->inherits("TEntidadPersonaCuenta"));
    p->Open();
    p->Query->append();
    p->Query->fieldByName("dni")->setValue(30111222);
    p->Query->fieldByName("apellido")->setValue("García");
    p->Query->post();
    ASSERT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    // The test never sets activa, so the 1 read here was supplied while the row was being
    // inserted.
    EXPECT_EQ(scalar("SELECT activa FROM Persona WHERE dni = 30111222").toInt(), 1);
    broker->releaseEntity(p);
}

// A database the persons module made, with its persons, gains the active flag (on for every
// stored person) and the table of computed months; a change the database refuses halfway leaves
// the persons table as it was, and says why in the log.
TEST_F(PersonaCuentaTest, TheAlterationOfAStoredDatabaseKeepsItsPersons)
{
    struct Case
    {
        const char *name;
        bool refuseUpdates;
        bool altered;
    };
    // With updates allowed, column and table must appear and the log stay empty; with updates
    // refused, neither may remain and the log must have lines.
    const Case cases[] = {{"altered", false, true}, {"refused", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger goes before the exception it raises, since Firebird refuses to drop an
        // object still in use. Dropping something absent throws, and the rollback lets the loop
        // carry on with the next statement.
        for (const char *drop :
             {"DROP TRIGGER tgNoCambios", "DROP EXCEPTION exNoCambios", "DROP TABLE Calculo",
              "DROP TABLE Persona", "DROP SEQUENCE scPersona"})
            try {
                exec(QString::fromLatin1(drop));
            } catch (const std::exception &) {
                transaction().rollbackRetaining();
            }
        QStringList lines;
        // The SQL comes from the base class, so the table is created as the persons module makes
        // it, without the active flag.
        TEntidadPersona::classRef().getCreateSQL(lines);
        TableDefinition::runSection(database(), transaction(), lines, 0);
        transaction().commitRetaining();
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (1, 1001, 'García', "
             "'Ana')");
        exec("INSERT INTO Persona (numero, dni, apellido, nombre) VALUES (2, 1002, 'López', "
             "'Juan')");
        if (c.refuseUpdates) {
            exec("CREATE EXCEPTION exNoCambios 'sin cambios'");
            transaction().commitRetaining();
            // Inserts still pass, but any UPDATE of Persona raises the exception, so filling the
            // flag on the two stored rows fails.
            exec("CREATE TRIGGER tgNoCambios FOR Persona BEFORE UPDATE AS BEGIN EXCEPTION "
                 "exNoCambios; END");
        }
        transaction().commit();
        transaction().start();
        // Lines logged during the setup are dropped, so the log check below sees only what opening
        // the entity writes.
        logged.clear();
        connectBroker();
        TDataEntity *p = broker->getEntity("Persona", etMain);
        p->Open();
        EXPECT_EQ(columna("PERSONA", "ACTIVA"), c.altered);
        EXPECT_EQ(tabla("CALCULO"), c.altered);
        EXPECT_EQ(log().isEmpty(), c.altered) << log().join("\n").toStdString();
        EXPECT_EQ(scalar("SELECT apellido || ', ' || nombre FROM Persona WHERE numero = 2"),
                  QVariant("López, Juan"));
        if (c.altered) {
            EXPECT_TRUE(p->Active());
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM Persona WHERE activa = 1").toInt(), 2);
        }
        broker->releaseEntity(p);
        registrar(false);
        // The assignment destroys the previous broker, so the new one is set as current straight
        // after, before the next case asks for an entity.
        broker = std::make_unique<TEntityBroker>();
        SetEntityBroker(broker.get());
        registrar();
        transaction().commit();
        transaction().start();
    }
}
