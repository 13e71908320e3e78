#pragma once

#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "entity/TableDefinition.h"
#include "tests/support/DatabaseFixture.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace tolvana::test {

// A broker of the test's own over a fresh embedded database, installed as the global one; message
// boxes are silenced and every question is recorded and answered from a queue (default: yes).
class EntityFixture : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        broker = std::make_unique<TEntityBroker>();
        SetEntityBroker(broker.get());
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            questions << msg;
            return answers.isEmpty() ? int(mrYes) : answers.takeFirst();
        });
        // The shell's creation handler: both sections of the class's definition.
        broker->setOnCreate([this](TDataEntity *entity) {
            QStringList lines;
            entity->entityClass().getCreateSQL(lines);
            TableDefinition::runSection(database(), transaction(), lines, 0);
            TableDefinition::runSection(database(), transaction(), lines, 1);
            transaction().commitRetaining();
        });
    }
    void TearDown() override
    {
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        broker.reset();
        SetEntityBroker(nullptr);
        DatabaseFixture::TearDown();
    }
    void connectBroker() { broker->SetDataBase(&database(), &transaction()); }

    // Runs Job on a worker thread; meanwhile this thread, the GUI thread, runs Meanwhile and
    // handles its events, as it does while a worker runs. The worker's last queued calls are
    // handled too, and what the job threw is thrown here.
    static void runWorker(const std::function<void()> &Job,
                          const std::function<void()> &Meanwhile = {})
    {
        std::atomic<bool> done{false};
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                Job();
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        });
        while (!done) {
            if (Meanwhile)
                Meanwhile();
            QCoreApplication::processEvents();
        }
        worker.join();
        QCoreApplication::processEvents();
        if (failure)
            std::rethrow_exception(failure);
    }

    std::unique_ptr<TEntityBroker> broker;
    QStringList questions;
    QList<int> answers;
};

} // namespace tolvana::test
