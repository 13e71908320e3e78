/*
 * Tests the basic entity class against a real database, from its class functions and standard
 * actions to posting, reloading of pooled copies and creation of a missing table. The fixture
 * registers entity classes with the broker; most database tests then build PRUEBA with three
 * committed rows, connect the broker and ask it for entities. Changes go in through an entity's
 * Query, and stored() reads back what was committed through a separate transaction. The order of
 * the set-up matters, because connecting before the table exists makes validation offer to create
 * it. Messages put to the user end up in questions, and answers holds queued replies.
 */
#include "platform/data/DataError.h"
#include "platform/db/DatabaseError.h"
#include "tests/entity/EntityFixture.h"
#include "tests/entity/TestEntities.h"

#include <QSignalSpy>

using namespace tolvana;

namespace {

class EntityTest : public test::EntityFixture
{
protected:
    // Classes are registered here but the broker is not connected, so a test can still decide
    // whether the table exists when validation runs.
    void SetUp() override
    {
        EntityFixture::SetUp();
        broker->addClass(TEntidadPrueba::classRef());
        broker->addClass(TEntidadSoloLectura::classRef());
    }
    // Runs section 0 of the lines the entity class itself supplies, so the tests use the structure
    // the entity expects. The commit before the inserts is needed because Firebird lets statements
    // use a new table only once its creation is committed. The second commit makes the rows
    // visible to other transactions, stored() among them.
    void createTable()
    {
        QStringList lines;
        TEntidadPrueba::getCreateSQL(lines);
        TableDefinition::runSection(database(), transaction(), lines, 0);
        transaction().commitRetaining();
        // arg() replaces both places marked %1, so i = 2 gives VALUES (2, 'Fila 2').
        for (int i = 1; i <= 3; ++i)
            exec(QString("INSERT INTO PRUEBA VALUES (%1, 'Fila %1')").arg(i));
        transaction().commitRetaining();
    }
    QString stored(int numero)
    {
        db::Transaction other(database());
        other.start();
        db::Statement st(database(), other);
        st.prepare("SELECT NOMBRE FROM PRUEBA WHERE NUMERO = :n");
        st.setParameter("n", numero);
        st.execute();
        return st.fetch() ? st.value(0).toString() : QStringLiteral("<none>");
    }
    // Two calls in one test give two different copies from the broker's pool; the tests on pooled
    // copies depend on that.
    TDataEntity *main() { return broker->getEntity("Prueba", etMain); }
};

TEST_F(EntityTest, ClassFunctionsComeFromTheMostDerivedClass)
{
    EXPECT_EQ(TDataEntity::classRef().Clase(), "Entidad");
    EXPECT_EQ(TDataEntity::classRef().Nombre(true), "Entidad de Datos");
    EXPECT_TRUE(TDataEntity::classRef().Abstracta());
    EXPECT_EQ(TEntidadPrueba::classRef().Nombre(true), "&Pruebas");
    // Versions are compared as whole tenths, so 11 stands for 1.1 and no floating-point comparison
    // is involved.
    EXPECT_EQ(TDataEntityClass::versionTenths(TEntidadPruebaExtendida::classRef().Version()), 11);
    EXPECT_EQ(TEntidadPruebaExtendida::classRef().Clase(), "Prueba");
    // Created without an owner, so the unique_ptr is the one that frees it.
    std::unique_ptr<TDataEntity> e(TEntidadSoloLectura::classRef().Create(nullptr));
    EXPECT_EQ(e->clase(), "SoloLectura");
    EXPECT_TRUE(e->isInitialized());
    EXPECT_EQ(e->objectName(), "EntidadSoloLectura"); // the class's own, for every instance
    EXPECT_TRUE(safeIs(e.get(), &TEntidadPrueba::staticMetaObject));
    EXPECT_TRUE(safeIs(e.get(), "TDataEntity"));
    EXPECT_FALSE(safeIs(e.get(), &TEntidadOtra::staticMetaObject));
    // A null entity counts as being of the asked class, so a true result does not prove that there
    // is an object to use.
    EXPECT_TRUE(safeIs(nullptr, &TEntidadOtra::staticMetaObject));
}

TEST_F(EntityTest, StandardActionsCarryTheirCaptionsAndKeys)
{
    std::unique_ptr<TDataEntity> e(TEntidadPrueba::classRef().Create(nullptr));
    struct Case
    {
        ui::Action *action;
        const char *caption, *hint, *shortcut;
        int image;
    } cases[] = {
        {e->ABorrar, "&Borrar", "Eliminar el elemento actual", "Ctrl+B", 2},
        {e->AModificar, "&Modificar", "Modificar el elemento actual", "Ctrl+M", 1},
        {e->AAgregar, "&Agregar", "Agregar un nuevo elemento", "Ctrl+A", 0},
        {e->AAceptar, "&Aceptar", "Confirmar los cambios", "Ctrl+F4", 3},
        {e->ACancelar, "&Cancelar", "Deshacer los cambios", "Ctrl+F5", 4},
        {e->AOrdenar, "&Ordenar", "Campos por los cuales pueden ordenarse los datos", "Ctrl+F6", 5},
        {e->AImprimir, "&Imprimir", "", "Ctrl+F9", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.action->caption(), c.caption);
        EXPECT_EQ(c.action->hint(), c.hint);
        EXPECT_EQ(c.action->shortcut(), QKeySequence(c.shortcut));
        EXPECT_EQ(c.action->imageIndex(), c.image);
    }
    // List equality includes the order, so swapping the two secondary keys would fail here.
    EXPECT_EQ(e->AAceptar->secondaryShortcuts(),
              (QList<QKeySequence>{QKeySequence("Alt+A"), QKeySequence("Ctrl+A")}));
    EXPECT_EQ(e->ACancelar->secondaryShortcuts(),
              (QList<QKeySequence>{QKeySequence("Alt+C"), QKeySequence("Ctrl+C")}));
    EXPECT_FALSE(e->AImprimir->isVisible());
    EXPECT_EQ(e->ABorrar->category(), "Dataset");
}

// All three scripts must come down to their own marker for the entity to be read only. Blanks,
// line ends and empty lines around a marker are ignored, but case is not: "noinsert" counts as an
// ordinary statement, and one ordinary statement among the three is enough to make the result
// false.
TEST_F(EntityTest, readOnlyRule)
{
    struct Case
    {
        QStringList insert, modify, remove;
        bool readOnly;
    } cases[] = {
        {{"NOINSERT"}, {"NOUPDATE"}, {"NODELETE"}, true},
        {{" NOINSERT ", ""}, {"", "NOUPDATE"}, {"NODELETE\n"}, true},
        {{"NOINSERT"}, {"UPDATE X SET A = 1"}, {"NODELETE"}, false},
        {{"INSERT INTO X VALUES (1)"}, {"NOUPDATE"}, {"NODELETE"}, false},
        {{"NOINSERT"}, {"NOUPDATE"}, {"DELETE FROM X"}, false},
        {{"noinsert"}, {"NOUPDATE"}, {"NODELETE"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.insert.join('|').toStdString());
        std::unique_ptr<TDataEntity> e(TEntidadPrueba::classRef().Create(nullptr));
        e->ABMObject->setInsertSql(c.insert);
        e->ABMObject->setModifySql(c.modify);
        e->ABMObject->setDeleteSql(c.remove);
        EXPECT_EQ(e->readOnlyRule(), c.readOnly);
    }
}

TEST_F(EntityTest, AReadOnlyEntityKeepsPostedRowsInItsCacheOnly)
{
    createTable();
    connectBroker();
    TDataEntity *e = broker->getEntity("SoloLectura", etMain);
    ASSERT_NE(e, nullptr);
    e->Open();
    EXPECT_TRUE(e->ReadOnly());
    e->Query->append();
    e->Query->fieldByName("NUMERO")->setValue(9);
    e->Query->fieldByName("NOMBRE")->setValue("Sólo en memoria");
    e->Query->post();
    // The three stored rows plus the new one: the post succeeds in the cache although stored(9)
    // finds nothing in the database.
    EXPECT_EQ(e->Query->recordCount(), 4);
    EXPECT_EQ(stored(9), "<none>");
    EXPECT_FALSE(e->lastChangeFailed());
}

TEST_F(EntityTest, PostsAndDeletesAreAppliedAndCommittedAtOnce)
{
    createTable();
    connectBroker();
    TDataEntity *e = main();
    e->Open();
    e->Query->append();
    e->Query->fieldByName("NUMERO")->setValue(4);
    e->Query->fieldByName("NOMBRE")->setValue("Nueva");
    e->Query->post();
    EXPECT_EQ(stored(4), "Nueva");
    EXPECT_FALSE(e->Query->updatesPending());
    e->Query->locate("NUMERO", 2);
    e->Query->deleteRecord();
    EXPECT_EQ(stored(2), "<none>");
    // The insert asked nothing and the delete asked once. With no reply queued, the delete went
    // ahead.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), "¿Desea eliminar permanentemente el elemento?");
    answers << mrNo;
    e->Query->locate("NUMERO", 3);
    // A refused deletion leaves through data::Abort rather than returning, and the row stays in
    // the table.
    EXPECT_THROW(e->Query->deleteRecord(), data::Abort);
    EXPECT_EQ(stored(3), "Fila 3");
}

TEST_F(EntityTest, AFailedApplyIsShownRolledBackAndToldToTheCaller)
{
    createTable();
    connectBroker();
    TDataEntity *e = main();
    TDataEntity *other = main(); // a second pooled copy still hears of the change
    other->Open();
    // Counting starts before the first entity is opened, so the later check for exactly 1 covers
    // everything announced in between.
    int changes = 0;
    other->OnEntityChanged = [&](TDataEntity *) { ++changes; };
    e->Open();
    QSignalSpy failed(e, &TDataEntity::changeFailed);
    e->Query->locate("NUMERO", 1);
    e->Query->edit();
    e->Query->fieldByName("NUMERO")->setValue(2); // the key is taken
    e->Query->post();
    // Shown once, with its cause: the key is taken.
    const QStringList shown = questions.filter("No se pudo realizar el cambio");
    // questions is filtered because it may hold other messages; printing the whole list helps when
    // the count is wrong.
    ASSERT_EQ(shown.size(), 1) << questions.join('|').toStdString();
    EXPECT_EQ(shown.first(), "No se pudo realizar el cambio\n" + e->lastChangeError());
    EXPECT_TRUE(e->lastChangeError().contains("PRIMARY or UNIQUE KEY"))
        << e->lastChangeError().toStdString();
    EXPECT_TRUE(e->lastChangeFailed());
    EXPECT_EQ(failed.count(), 1);
    // The failed change is dropped from the cache. If it stayed pending, the next post would try
    // the taken key again.
    EXPECT_FALSE(e->Query->updatesPending());
    EXPECT_EQ(stored(1), "Fila 1");
    EXPECT_TRUE(e->Query->locate("NUMERO", 1));
    // The notice goes out once even though the change was rolled back and nothing new was stored.
    EXPECT_EQ(changes, 1);
    // The next change goes through, on a transaction that was rolled back to its retained state.
    e->Query->edit();
    e->Query->fieldByName("NOMBRE")->setValue("Bien");
    e->Query->post();
    EXPECT_FALSE(e->lastChangeFailed());
    EXPECT_EQ(stored(1), "Bien");
}

TEST_F(EntityTest, RequiredFieldsAreCheckedBeforeThePost)
{
    createTable();
    connectBroker();
    TDataEntity *e = main();
    e->Open();
    data::Field *nombre = e->Query->fieldByName("NOMBRE");
    nombre->setRequired(true);
    nombre->setDisplayLabel("Nombre");
    e->Query->append();
    e->Query->fieldByName("NUMERO")->setValue(5);
    // Checking the field also records the result: InvalidCount() rises to 1 here and falls back to
    // 0 once the same check passes.
    EXPECT_FALSE(e->ValidFieldContent(nombre, false));
    EXPECT_EQ(e->InvalidCount(), 1);
    EXPECT_THROW(e->Query->post(), data::Abort);
    EXPECT_EQ(questions.last(), "Debe especificar un contenido para Nombre");
    // The refused post leaves the new row in Insert state, so its values survive and can be
    // completed and posted again.
    EXPECT_EQ(e->Query->state(), data::DatasetState::Insert);
    nombre->setValue("   "); // blanks are content
    EXPECT_TRUE(e->ValidFieldContent(nombre, false));
    EXPECT_EQ(e->InvalidCount(), 0);
    e->Query->post();
    EXPECT_EQ(stored(5), "   ");
}

TEST_F(EntityTest, PooledCopiesReloadAndKeepTheirPosition)
{
    createTable();
    connectBroker();
    TDataEntity *writer = main();
    TDataEntity *reader = main();
    ASSERT_NE(writer, reader);
    writer->Open();
    reader->Open();
    // Row 3 is chosen because a reload that lost the position would probably land on the first row
    // and be noticed.
    reader->Query->locate("NUMERO", 3);
    writer->Query->locate("NUMERO", 3);
    writer->Query->edit();
    writer->Query->fieldByName("NOMBRE")->setValue("Cambiada");
    writer->Query->post();
    EXPECT_EQ(reader->Query->fieldByName("NUMERO")->asInteger(), 3);
    EXPECT_EQ(reader->Query->fieldByName("NOMBRE")->asString(), "Cambiada");
    // A copy being edited is left alone.
    reader->Query->edit();
    writer->Query->edit();
    writer->Query->fieldByName("NOMBRE")->setValue("Otra vez");
    writer->Query->post();
    EXPECT_EQ(reader->Query->state(), data::DatasetState::Edit);
    // Background mode hears nothing.
    reader->Query->cancel();
    reader->setSegundoPlano(true);
    writer->Query->edit();
    writer->Query->fieldByName("NOMBRE")->setValue("Tercera");
    writer->Query->post();
    // "Cambiada" dates from the first reload. Neither "Otra vez", written during the edit, nor
    // "Tercera", written in background mode, has reached this copy.
    EXPECT_EQ(reader->Query->fieldByName("NOMBRE")->asString(), "Cambiada"); // never reloaded
}

TEST_F(EntityTest, APooledCopyReloadsOnlyAsFarAsItsPosition)
{
    createTable();
    for (int i = 4; i <= 40; ++i)
        exec(QString("INSERT INTO PRUEBA VALUES (%1, 'Fila %1')").arg(i));
    transaction().commitRetaining();
    connectBroker();
    TDataEntity *writer = main();
    TDataEntity *reader = main();
    for (TDataEntity *e : {writer, reader}) {
        // A batch of 5 keeps most of the 40 rows unread at first. Reaching number 23 takes five
        // batches, 25 rows, which leaves 15 for canFetchMore() to report.
        e->Query->setFetchBatch(5);
        e->Open();
    }
    ASSERT_TRUE(reader->Query->locate("NUMERO", 23)); // beyond the first batch
    ASSERT_TRUE(writer->Query->locate("NUMERO", 23));
    writer->Query->edit();
    writer->Query->fieldByName("NOMBRE")->setValue("Cambiada");
    writer->Query->post();
    EXPECT_EQ(reader->Query->fieldByName("NUMERO")->asInteger(), 23);
    EXPECT_EQ(reader->Query->fieldByName("NOMBRE")->asString(), "Cambiada");
    EXPECT_TRUE(reader->Query->canFetchMore()); // the rest is read only when reached
    reader->Query->last();
    EXPECT_EQ(reader->Query->fieldByName("NUMERO")->asInteger(), 40);
    // The writer goes on reading its own result past the change it committed.
    int count = 0;
    for (writer->Query->first(); !writer->Query->eof(); writer->Query->next())
        ++count;
    EXPECT_EQ(count, 40);
}

TEST_F(EntityTest, OpeningAMissingTableAsksThenCreatesIt)
{
    connectBroker(); // PRUEBA does not exist yet: validation asks once and creates it
    ASSERT_EQ(questions.size(), 1);
    // The question names the entity "Pruebas", without the "&" that Nombre(true) returns in its
    // caption.
    EXPECT_EQ(questions.first(), "La base de datos no posee la estructura requerida por Pruebas. "
                                 "¿Desea modificar la estructura?");
    EXPECT_TRUE(broker->EntityExists("Prueba"));
    TDataEntity *e = main();
    e->Open();
    EXPECT_TRUE(e->Active());
    // The index is looked up in Firebird's system table to show that creation went beyond the
    // table itself.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IXPRUEBA_NOMBRE'").toInt(),
        1);
}

TEST_F(EntityTest, ATableThatIsThereReraisesTheFirstError)
{
    createTable();
    connectBroker();
    TDataEntity *e = main();
    e->Query->setSqlText("SELECT NUMERO, NO_SUCH_COLUMN FROM PRUEBA");
    // Clears whatever connecting may have asked, so the last check is about Open() alone. The
    // table exists, so the bad column is reported as an error and no offer to change the structure
    // is made.
    questions.clear();
    EXPECT_THROW(e->Open(), db::DatabaseError);
    EXPECT_TRUE(questions.isEmpty());
}

TEST(TableDefinitionLines, SectionsAndStatements)
{
    const QStringList lines = {"CREATE TABLE A (",
                               "X INTEGER);",
                               "CREATE GENERATOR G;",
                               "left over",
                               "",
                               "   ",
                               "CREATE INDEX I ON A (X);",
                               "",
                               "never read;"};
    // An empty line ends section 0. "left over" has no closing semicolon, so it forms no statement
    // and is dropped.
    EXPECT_EQ(TableDefinition::statements(TableDefinition::section(lines, 0)),
              (QStringList{"CREATE TABLE A (\nX INTEGER);", "CREATE GENERATOR G;"}));
    // A line of blanks is not an empty line: it does not end the section and stays at the start of
    // the next statement.
    EXPECT_EQ(TableDefinition::statements(TableDefinition::section(lines, 1)),
              (QStringList{"   \nCREATE INDEX I ON A (X);"}));
    // A section number past the last one gives an empty list, not an error.
    EXPECT_TRUE(TableDefinition::section({"A;"}, 1).isEmpty());
}

} // namespace
