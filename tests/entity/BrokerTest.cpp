#include "tests/entity/EntityFixture.h"
#include "tests/entity/TestEntities.h"

using namespace tolvana;

namespace {

class BrokerTest : public test::EntityFixture
{
protected:
    void createTables()
    {
        for (const TDataEntityClass *c : {&TEntidadPrueba::classRef(), &TEntidadOtra::classRef()}) {
            QStringList lines;
            c->getCreateSQL(lines);
            TableDefinition::runSection(database(), transaction(), lines, 0);
            TableDefinition::runSection(database(), transaction(), lines, 1);
        }
        transaction().commitRetaining();
    }
    int instances(const QString &clase)
    {
        int n = 0;
        for (int i = 0; i < broker->ClassCount(); ++i)
            if (broker->GetClass(i)->Clase() == clase)
                n = 1;
        return n;
    }
};

TEST_F(BrokerTest, TheRegistryKeepsTheHighestVersionPerName)
{
    broker->addClass(TEntidadPrueba::classRef());
    broker->addClass(TEntidadPruebaCopia::classRef()); // equal version: the first stays
    EXPECT_EQ(broker->GetClass(0), &TEntidadPrueba::classRef());
    broker->addClass(TEntidadPruebaExtendida::classRef()); // higher: replaces
    EXPECT_EQ(broker->GetClass(0), &TEntidadPruebaExtendida::classRef());
    broker->addClass(TEntidadPrueba::classRef()); // lower: ignored
    EXPECT_EQ(broker->GetClass(0), &TEntidadPruebaExtendida::classRef());
    broker->removeClass(TEntidadPrueba::classRef()); // another version: the name stays
    EXPECT_TRUE(broker->EntityExists("Prueba"));
    EXPECT_EQ(broker->ClassCount(), 1);

    broker->addClass(TEntidadAbstracta::classRef());
    broker->addClass(TEntidadAbstracta::classRef());
    EXPECT_EQ(broker->ClassCount(), 1);
    EXPECT_EQ(broker->abstractClasses().size(), 1);
    EXPECT_EQ(broker->getEntity("Abstracta", etMain), nullptr);
    EXPECT_EQ(broker->getEntity("Nadie", etMain), nullptr);
    EXPECT_EQ(broker->GetClass(-1), nullptr);
    EXPECT_EQ(broker->GetClass(1), nullptr);

    createTables();
    connectBroker();
    TDataEntity *e = broker->getEntity("Prueba", etMain);
    EXPECT_TRUE(broker->isEntity(e, "Prueba"));
    EXPECT_FALSE(broker->isEntity(e, "Otra"));
    broker->removeClass(TEntidadPruebaExtendida::classRef()); // same version: gone, instances too
    EXPECT_FALSE(broker->EntityExists("Prueba"));
    EXPECT_EQ(broker->findRecord(e), nullptr);
}

TEST_F(BrokerTest, ThePoolSharesReusesAndMakesInstancesByRole)
{
    broker->addClass(TEntidadPrueba::classRef());
    broker->addClass(TEntidadOtra::classRef());
    createTables();
    connectBroker();

    TDataEntity *m1 = broker->getEntity("Prueba", etMain);
    TDataEntity *m2 = broker->getEntity("Prueba", etMain);
    ASSERT_TRUE(m1 && m2);
    EXPECT_NE(m1, m2); // main instances are never shared
    broker->releaseEntity(m1);
    broker->releaseEntity(m1); // twice: moves once
    EXPECT_EQ(broker->getEntity("Prueba", etMain), m1);

    TDataEntity *l1 = broker->getEntity("Otra", etLookup);
    EXPECT_EQ(broker->getEntity("Otra", etLookup), l1); // shared while in use
    TDataEntity *l2 = broker->getEntity("Otra", etLookup, m1, nullptr);
    EXPECT_EQ(l2, l1); // a record without parents passes for any parent
    TDataEntity *l3 = broker->getEntity("Otra", etLookup, m2, nullptr);
    EXPECT_EQ(l3, l1);
    // A requester that is already the parent of the in-use instance gets another one.
    TDataEntity *own = broker->getEntity("Otra", etLookup, m1, l1);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, l1);
    TDataEntity *again = broker->getEntity("Otra", etLookup, m1, nullptr);
    EXPECT_NE(again, own); // m1 is already its parent
    // After set to the only in-use instance gives a new one, even with free ones about.
    TDataEntity *o1 = broker->getEntity("Otra", etOther);
    broker->releaseEntity(o1);
    TDataEntity *child = broker->getEntity("Otra", etChild, m2, nullptr);
    TDataEntity *child2 = broker->getEntity("Otra", etChild, m2, child);
    EXPECT_NE(child2, child);
    EXPECT_TRUE(child->calcCleaned());
    EXPECT_FALSE(l1->calcCleaned());
}

TEST_F(BrokerTest, AParentGoingFreesWhatWasMadeForItUnlessOthersHoldIt)
{
    broker->addClass(TEntidadPrueba::classRef());
    broker->addClass(TEntidadOtra::classRef());
    createTables();
    connectBroker();
    TDataEntity *parent = broker->getEntity("Prueba", etMain);
    TDataEntity *made = broker->getEntity("Otra", etChild, parent, nullptr);
    TDataEntity *given = broker->getEntity("Otra", etChild, parent, made);
    broker->releaseEntity(given); // given back: stays in the pool
    TDataEntity *shared = broker->getEntity("Otra", etLookup, parent, nullptr);
    TDataEntity *sharer =
        broker->getEntity("Otra", etLookup); // another holder of the same instance
    ASSERT_EQ(sharer, shared);
    QPointer<TDataEntity> madeAlive(made), givenAlive(given), sharedAlive(shared);

    broker->removeClass(
        TEntidadPrueba::classRef()); // the parent's class goes, and the parent with it
    EXPECT_TRUE(madeAlive.isNull());
    EXPECT_FALSE(givenAlive.isNull());
    EXPECT_FALSE(sharedAlive.isNull()); // still held by the second requester
    const TEntityUseData *r = broker->findRecord(shared);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->FParents.isEmpty());
    EXPECT_EQ(broker->findRecord(given)->FParents.size(), 0);
    broker->releaseEntity(sharer);
    EXPECT_EQ(broker->findRecord(shared)->FUses, 0);
}

// A holder that shares an instance made for a parent keeps it when the first holder gave it back
// and the parent then goes (its class removed): the parent took its hold back with the give-back.
TEST_F(BrokerTest, AParentGoingNeverFreesAnInstanceAnotherHolderStillUses)
{
    createTables();
    connectBroker();
    for (const TEntityType role : {etLookup, etChild}) {
        SCOPED_TRACE(role == etLookup ? "lookup" : "child");
        broker->addClass(TEntidadPrueba::classRef());
        broker->addClass(TEntidadOtra::classRef());
        TDataEntity *parent = broker->getEntity("Prueba", etMain);
        TDataEntity *first = broker->getEntity("Otra", role, parent, nullptr);
        TDataEntity *sharer = broker->getEntity("Otra", role);
        ASSERT_TRUE(parent && first);
        ASSERT_EQ(sharer, first);
        QPointer<TDataEntity> alive(first);

        broker->releaseEntity(first);
        broker->removeClass(TEntidadPrueba::classRef());
        ASSERT_FALSE(alive.isNull());
        sharer->Open(); // the sharer goes on using it
        EXPECT_TRUE(sharer->Active());
        sharer->Close();
        // Still the pool's: once the sharer gives it back it is handed out again.
        broker->releaseEntity(sharer);
        EXPECT_EQ(broker->getEntity("Otra", role), alive.data());
        broker->removeClass(TEntidadOtra::classRef());
    }
}

TEST_F(BrokerTest, AnInstanceFreedByOtherHandsLeavesNoTrace)
{
    broker->addClass(TEntidadPrueba::classRef());
    broker->addClass(TEntidadOtra::classRef());
    createTables();
    connectBroker();
    TDataEntity *parent = broker->getEntity("Prueba", etMain);
    TDataEntity *child = broker->getEntity("Otra", etChild, parent, nullptr);
    delete child;
    EXPECT_TRUE(broker->findRecord(parent)->FChilds.isEmpty());
    EXPECT_NE(broker->getEntity("Otra", etChild, parent, nullptr), nullptr);
}

TEST_F(BrokerTest, PromptsRememberTheirAnswersUntilReset)
{
    broker->addClass(TEntidadPrueba::classRef());
    std::unique_ptr<TDataEntity> e(TEntidadPrueba::classRef().Create(nullptr));
    int created = 0, altered = 0;
    e->OnCreateTable = [&](TDataEntity *) { ++created; };
    e->OnAlterTable = [&](TDataEntity *) { ++altered; };
    answers << mrYesToAll;
    broker->CreateTable(e.get());
    broker->CreateTable(e.get());
    EXPECT_EQ(created, 2);
    EXPECT_EQ(questions.size(), 1);
    answers << mrNo;
    broker->AlterTable(e.get()); // the other kind still asks
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(altered, 0);
    EXPECT_EQ(questions.last(), "La base de datos posee una estructura diferente de la requerida "
                                "por Pruebas. ¿Desea modificar la "
                                "estructura?");
    answers << mrNoToAll;
    broker->AlterTable(e.get());
    broker->AlterTable(e.get());
    EXPECT_EQ(questions.size(), 3);
    broker->resetAnswers();
    answers << mrYes << mrYes;
    broker->CreateTable(e.get());
    broker->AlterTable(e.get());
    EXPECT_EQ(questions.size(), 5);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(altered, 1);
}

TEST_F(BrokerTest, ValidationRemovesAClassThatCannotOpenAfterOneQuestion)
{
    broker->addClass(TEntidadPrueba::classRef()); // table missing, creation declined
    broker->addClass(TEntidadOtra::classRef());   // its table is there
    QStringList lines;
    TEntidadOtra::getCreateSQL(lines);
    TableDefinition::runSection(database(), transaction(), lines, 0);
    transaction().commitRetaining();
    answers << mrNo;
    connectBroker();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(broker->EntityExists("Prueba"));
    EXPECT_TRUE(broker->EntityExists("Otra"));
    // Every valid class keeps one free main instance.
    TDataEntity *o = broker->getEntity("Otra", etMain);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->hasDataBase());
}

TEST_F(BrokerTest, WorkersGetUnpooledInstancesOnTheirOwnAttachment)
{
    broker->addClass(TEntidadPrueba::classRef());
    createTables();
    connectBroker();
    db::Database worker(databasePath(), test::embeddedParameters());
    worker.open();
    db::Transaction tr(worker);
    auto e = broker->newUnpooledEntity("Prueba", &worker, &tr);
    ASSERT_TRUE(e);
    EXPECT_EQ(broker->findRecord(e.get()), nullptr);
    EXPECT_TRUE(e->calcCleaned());
    e->Open();
    EXPECT_TRUE(e->Active());
    e.reset();
    worker.close();
}

} // namespace
