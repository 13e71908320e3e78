/*
 * Checks how rows written on a worker thread reach an entity opened on the GUI thread. The fixture
 * fills PRUEBA, opens a pooled window on it and notes its change calls; a test then gives
 * runWorker a job that uses unpooled entities on an attachment of its own, and in two tests a
 * second function for the GUI side to run meanwhile. Since the two sides use separate attachments,
 * the window can read a new row only after the worker's commit.
 */
#include "entity/WorkerEntities.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/Application.h"
#include "tests/entity/EntityFixture.h"
#include "tests/entity/TestEntities.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace tolvana;

namespace {

// A window's pooled copy of PRUEBA on the GUI thread (this one), and a worker thread that writes
// through unpooled instances on an attachment of its own.
class WorkerEntityTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        broker->addClass(TEntidadPrueba::classRef());
        QStringList lines;
        TEntidadPrueba::getCreateSQL(lines);
        TableDefinition::runSection(database(), transaction(), lines, 0);
        TableDefinition::runSection(database(), transaction(), lines, 1);
        transaction().commitRetaining();
        for (int i = 1; i <= 30; ++i)
            exec(QStringLiteral("INSERT INTO PRUEBA (NUMERO, NOMBRE) VALUES (%1, 'Fila %1')")
                     .arg(i));
        // The worker's attachment sees committed data only, so the table and its 30 rows must be
        // committed before a job starts.
        transaction().commitRetaining();
        connectBroker();
        window = broker->getEntity("Prueba", etMain);
        ASSERT_NE(window, nullptr);
        window->Open();
        // Hooked up after Open, so whatever opening itself triggers is not counted.
        window->OnEntityChanged = [this](TDataEntity *) {
            ++reloads;
            if (!ui::Application::isGuiThread())
                reloadedOffGui = true;
        };
    }

    // What a window does while it waits: it reads every row it shows.
    void readRows()
    {
        // The total is never checked. What matters is that each value is touched while the worker
        // writes, so rows changed from the other thread would be met here.
        data::Query *q = window->Query;
        for (q->first(); !q->eof(); q->next()) {
            rowsRead += q->fieldByName("NUMERO")->value().toInt();
            rowsRead += q->fieldByName("NOMBRE")->value().toString().size();
        }
    }

    static void append(TDataEntity &e, int numero)
    {
        e.Query->append();
        e.Query->fieldByName("NUMERO")->setValue(numero);
        e.Query->fieldByName("NOMBRE")->setValue(QStringLiteral("Trabajo %1").arg(numero));
        e.Query->post();
    }

    // Also moves the window's cursor to the row found, and the NOMBRE checks that follow a call
    // rely on it.
    bool shows(int numero) const { return window->Query->locate("NUMERO", numero); }

    TDataEntity *window = nullptr;
    int reloads = 0;
    bool reloadedOffGui = false;
    qint64 rowsRead = 0;
};

TEST_F(WorkerEntityTest, AWorkersChangesReachTheWindowOnlyThroughTheGuiThread)
{
    runWorker(
        [this] {
            db::Database attachment(databasePath(), test::embeddedParameters());
            attachment.open();
            db::Transaction tr(attachment);
            // Round r uses the numbers 101 + 10r to 104 + 10r: it renames the first and deletes
            // the second. The last round, r = 7, thus leaves 171 as "Cambiada", no 172, and 173
            // and 174 as added.
            for (int round = 0; round < 8; ++round) {
                std::unique_ptr<TDataEntity> e =
                    broker->newUnpooledEntity("Prueba", &attachment, &tr);
                if (!e)
                    throw std::runtime_error("no instance for the worker");
                e->Open();
                for (int k = 1; k <= 4; ++k)
                    append(*e, 100 + round * 10 + k);
                e->Query->locate("NUMERO", 100 + round * 10 + 1);
                e->Query->edit();
                e->Query->fieldByName("NOMBRE")->setValue(QStringLiteral("Cambiada"));
                e->Query->post();
                e->Query->locate("NUMERO", 100 + round * 10 + 2);
                e->Query->deleteRecord();
            }
            tr.commit();
            attachment.close();
        },
        [this] {
            readRows();
            // The pool keeps moving on the GUI thread meanwhile.
            broker->releaseEntity(broker->getEntity("Prueba", etOther));
        });

    EXPECT_FALSE(reloadedOffGui);
    EXPECT_TRUE(shows(174));
    // The search for the deleted row must fail and leave the cursor on 174, because the next line
    // reads the name there.
    EXPECT_FALSE(shows(172));
    EXPECT_EQ(window->Query->fieldByName("NOMBRE")->value(), "Trabajo 174");
    EXPECT_TRUE(shows(171));
    EXPECT_EQ(window->Query->fieldByName("NOMBRE")->value(), "Cambiada");
}

// A job that commits at its end: the window hears of it once, after the commit, so it reloads when
// the rows can be read.
TEST_F(WorkerEntityTest, AJobsChangesReachTheWindowOnceAfterItsCommit)
{
    // A handshake: posted says that the rows are written but not committed, looked that the GUI
    // side has counted its reloads at that point.
    std::atomic<bool> posted{false}, looked{false};
    int reloadsBeforeCommit = -1;
    runWorker(
        [&] {
            db::Database attachment(databasePath(), test::embeddedParameters());
            attachment.open();
            {
                // Declared first, so destroyed last: the job ends when the entity and the
                // transaction are gone and the commit is done.
                TWorkerJob job;
                db::Transaction tr(attachment);
                std::unique_ptr<TDataEntity> e =
                    broker->newUnpooledEntity("Prueba", &attachment, &tr);
                if (!e)
                    throw std::runtime_error("no instance for the worker");
                // With this off, the five posts stay uncommitted until tr.commit() below.
                e->setCommitUpdates(false);
                e->Open();
                for (int numero = 201; numero <= 205; ++numero)
                    append(*e, numero);
                posted = true;
                // Holds the commit back until the GUI side has looked. If looked were never set,
                // the worker would wait here for ever.
                while (!looked)
                    std::this_thread::yield();
                tr.commit();
            }
            attachment.close();
        },
        [&] {
            // Does its work once: calls before the rows are posted, or after the look, return at
            // once.
            if (!posted || looked)
                return;
            // Lets a notice that was queued too early arrive now, so that it shows in the count
            // taken next.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            reloadsBeforeCommit = reloads;
            looked = true;
        });

    // The start value of -1 means that a look that never happened cannot pass for 0 reloads.
    EXPECT_EQ(reloadsBeforeCommit, 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(reloadedOffGui);
    EXPECT_TRUE(shows(201));
    EXPECT_TRUE(shows(205));
}

// The worker's instance gets the database's error: asking to create a table is the GUI thread's
// business, done for every class before any worker runs.
TEST_F(WorkerEntityTest, AWorkersInstanceAsksForNoMissingTable)
{
    const QString empty = folder() + "/vacia.fdb";
    bool failed = false;
    runWorker([&] {
        db::Database attachment(empty, test::embeddedParameters());
        // A new database has no PRUEBA, so Open has to fail with the database's own error.
        attachment.create();
        {
            // The block ends the entity and the transaction before the database is dropped.
            db::Transaction tr(attachment);
            std::unique_ptr<TDataEntity> e = broker->newUnpooledEntity("Prueba", &attachment, &tr);
            if (!e)
                throw std::runtime_error("no instance for the worker");
            try {
                e->Open();
            } catch (const db::DatabaseError &) {
                failed = true;
            }
        }
        attachment.drop();
    });

    EXPECT_TRUE(failed);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(broker->lastCreateTableAnswer(), 0);
}

} // namespace
